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

// What the other applications of the list claim, made once per search: an item that another
// application claims as closely, or that the rules give this application only through what another one
// carries too, is not this application's to take unasked.
class OtherApplicationClaims {
public:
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
    // application's place in the list; those that do not claim it are left out.
    QHash<int, Closeness> rivals(const QString& name, const TextForms& forms, FileType type) const;
    // The other applications that carry one of this application's texts set aside for them, one the
    // name holds; all that carry any when the name holds none.
    QList<int> carriers(const TextForms& name) const;
    const QString& nameOf(int index) const { return m_names.at(index); }

private:
    struct Index;
    QSet<QString> m_ownBundleIdentifiers; // distinctive ones, lowercased
    QStringList m_otherBundlePaths;       // lowercased, sorted
    QString m_ownBundlePath;
    QStringList m_names;
    std::unique_ptr<const Index> m_index;
    std::shared_ptr<const PreparedMatchIdentifiers> m_ownTextsOnly;
};

// The footprint less what the others carry too: the match tokens another has; the names and executable
// names that are another's identifier, a word of one, or its name; the identifiers another has as well.
// The application's items found through those alone may be another's.
AppRemovalFootprint withoutSharedTexts(AppRemovalFootprint footprint, const OtherApplications& others);
