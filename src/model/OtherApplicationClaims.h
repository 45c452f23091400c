#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/FileType.h"
#include "model/LeftoverRules.h"
#include "model/MatchIdentifiers.h"
#include "model/OtherApplication.h"
#include "model/TextRules.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The texts of a list of applications by the rule they take part in, each with the applications that
// have it: one look at an entry's name tells which of thousands of applications claim it, and how
// closely. Made once per list (it takes a good part of a second of work for thousands of applications)
// and shared by every search until the list changes; each search leaves out the application it is for.
class OtherApplicationsIndex {
public:
    explicit OtherApplicationsIndex(const OtherApplications& applications);
    ~OtherApplicationsIndex();
    OtherApplicationsIndex(const OtherApplicationsIndex&) = delete;
    OtherApplicationsIndex& operator=(const OtherApplicationsIndex&) = delete;

    qsizetype size() const;

    struct Texts;

private:
    friend class OtherApplicationClaims;
    friend AppRemovalFootprint withoutSharedTexts(AppRemovalFootprint, const OtherApplicationsIndex&);
    std::unique_ptr<const Texts> m_texts;
};

// What the other applications of the list claim of one application's items: an item that another
// application claims as closely, or that the rules give this application only through what another one
// carries too, is not this application's to take unasked. Made once per search, from the shared index.
class OtherApplicationClaims {
public:
    // The applications of the index at the bundle path of own are own's and claim nothing.
    OtherApplicationClaims(const AppRemovalFootprint& own, std::shared_ptr<const OtherApplicationsIndex> others);
    // With an index of its own, for a list searched once.
    OtherApplicationClaims(const AppRemovalFootprint& own, const OtherApplications& others);
    ~OtherApplicationClaims();

    // This application's identifiers less what another application carries too (a vendor's word, a
    // word of another's identifier, another's name).
    const std::shared_ptr<const PreparedMatchIdentifiers>& ownTextsOnly() const { return m_ownTextsOnly; }
    // Whether a name holds another application's bundle identifier and none of this one's but inside it
    // ("org.pqrs.karabiner-elements.settings.plist"; "com.example.tool.pro.plist" when
    // com.example.Tool.Pro is listed beside com.example.Tool).
    bool nameBelongsToAnother(const TextForms& name) const;
    // Whether a program path lies inside another application's bundle rather than this one's.
    bool programBelongsToAnother(const QString& program) const;
    // How closely each other application's rules claim an entry of a folder of the kind type, by the
    // application's place in the list; those that do not claim it are left out. Costs in proportion to
    // the applications that have one of the texts the name holds.
    QHash<int, Closeness> rivals(const QString& name, const TextForms& forms, FileType type) const;
    // The other applications that carry one of this application's texts set aside for them, one the
    // name holds; all that carry any when the name holds none.
    QList<int> carriers(const TextForms& name) const;
    const QString& nameOf(int index) const;

private:
    bool isOwn(int index) const;

    std::shared_ptr<const OtherApplicationsIndex> m_others;
    std::vector<int> m_own;               // the places of this application in the list, ascending
    QSet<QString> m_ownBundleIdentifiers; // distinctive ones, lowercased
    QString m_ownBundlePath;              // lowercased
    QList<std::pair<QString, QList<int>>> m_setAsideTexts; // this application's, with their carriers
    std::shared_ptr<const PreparedMatchIdentifiers> m_ownTextsOnly;
};

// The footprint less what the others carry too: the match tokens another has; the names and executable
// names that are another's identifier, a word of one, or its name; the identifiers another has as well.
// The application's items found through those alone may be another's. The applications at the
// footprint's own bundle path are left out.
AppRemovalFootprint withoutSharedTexts(AppRemovalFootprint footprint, const OtherApplicationsIndex& others);
AppRemovalFootprint withoutSharedTexts(AppRemovalFootprint footprint, const OtherApplications& others);
