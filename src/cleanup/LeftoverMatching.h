#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/FileType.h"
#include "model/TextRules.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <memory>

// An application's footprint prepared once per search folder for the leftover rules. The lowercased
// sets hold composed (NFC) text so that canonically equivalent names compare equal.
struct MatchIdentifiers {
    QSet<QString> normalizedBundleIdentifiers;
    QSet<QString> lowercasedBundleIdentifiers;
    QSet<QString> normalizedExactIdentifiers;
    QSet<QString> lowercasedExactIdentifiers;
    QSet<QString> applicationScriptIdentifiers;
    QSet<QString> containerIdentifiers;
    QSet<QString> appNameVariants;
    QSet<QString> matchTokens;
    QString bundlePathPrefix;
};

MatchIdentifiers makeMatchIdentifiers(const AppRemovalFootprint& footprint);

// Lowercased; compact; without spaces; spaces as "-"; spaces as "_".
std::array<QString, 5> nameVariants(const QString& name);

// Whether an entry of a Library search folder belongs to the application. name is the entry's last
// path component, path its full path as formed from the search folder, searchFolder the path of that
// folder. Only the part of path below searchFolder may count as evidence of ownership by token or
// identifier: the folder's own path (the home folder, "Google/Chrome" above NativeMessagingHosts …)
// would otherwise vouch for every entry in it. When path does not lie below searchFolder, the name
// alone is that part. identifiers may be null; it is then built from footprint.
bool matchesLeftover(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                     const AppRemovalFootprint& footprint, const MatchIdentifiers* identifiers = nullptr);

// The identifiers in the forms that the tests of one name walk, made once per search and shared by its
// folders: sets as short lists behind a filter by length, texts to be found with the pairs of adjacent
// characters they hold, so that a name lacking one of those pairs is passed over without a search.
class PreparedMatchIdentifiers {
public:
    explicit PreparedMatchIdentifiers(MatchIdentifiers identifiers);
    const MatchIdentifiers& identifiers() const { return m_identifiers; }

    // Which pairs of adjacent characters a text holds, hashed into 1024 bits.
    class CharacterPairs {
    public:
        void assign(QStringView text);
        bool holds(quint16 slot) const { return m_bits[slot >> 6] >> (slot & 63) & 1; }
        static quint16 slot(QChar first, QChar second) {
            return quint16((first.unicode() * 31u + second.unicode()) & 1023u);
        }

    private:
        std::array<quint64, 16> m_bits{};
    };

    // A set of strings looked up by a view; a string's position is its index.
    class StringSet {
    public:
        explicit StringSet(const QSet<QString>& set);
        qsizetype indexOf(QStringView text) const;
        bool contains(QStringView text) const { return indexOf(text) >= 0; }

    private:
        QStringList m_strings;
        quint64 m_lengths = 0; // bit n: a string whose length modulo 64 is n
    };

    // Non-empty texts searched for inside others.
    class Needles {
    public:
        explicit Needles(const QSet<QString>& set);
        // pairs are those of haystack.
        bool foundIn(QStringView haystack, const CharacterPairs& pairs, qsizetype index) const;
        bool anyFoundIn(QStringView haystack, const CharacterPairs& pairs) const;
        qsizetype size() const { return m_texts.size(); }
        const QString& text(qsizetype index) const { return m_texts.at(index); }

    private:
        QStringList m_texts;
        QList<QList<quint16>> m_pairs;
    };

    StringSet applicationScriptIdentifiers, containerIdentifiers, appNameVariants, normalizedExactIdentifiers,
        lowercasedExactIdentifiers, matchTokens;
    Needles lowercasedBundleIdentifiers, normalizedBundleIdentifiers, containedMatchTokens,
        lowercasedExactNeedles;

private:
    MatchIdentifiers m_identifiers;
};

// The rules for the entries of one search folder: what they ask of the folder's own path is worked out
// once, and each entry is then judged by its name alone, exactly as matchesLeftover judges it. A plain
// ASCII name is judged without Unicode tables and without allocating. Keeps buffers between names: one
// matcher per folder and thread.
class LeftoverFolderMatcher {
public:
    LeftoverFolderMatcher(const QString& folder, FileType type, const AppRemovalFootprint& footprint,
                          std::shared_ptr<const PreparedMatchIdentifiers> identifiers);

    // name is an entry of the folder (no "/" in it).
    bool matches(const QString& name);

private:
    QString entryPath(const QString& name) const;

    QString m_folder;
    FileType m_type;
    const AppRemovalFootprint& m_footprint;
    std::shared_ptr<const PreparedMatchIdentifiers> m_prepared;
    bool m_nameIsPathBelow; // the part of an entry's path below the folder is its name
    bool m_applicationScripts, m_containers, m_launchAgents, m_nativeMessagingHosts;
    TextForms m_forms;
};

bool isLaunchAgentPath(const QString& path, FileType type);
bool isNativeMessagingManifestPath(const QString& path, FileType type);
bool isContainerPath(const QString& path);

bool launchAgentContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers);
bool manifestContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers);
// The same with the identifiers prepared once for many files.
bool launchAgentContentMatches(const QUrl& fileURL, const PreparedMatchIdentifiers& identifiers);
bool manifestContentMatches(const QUrl& fileURL, const PreparedMatchIdentifiers& identifiers);

// Registration files larger than this are not read: real ones are a few kilobytes, and a search must
// not load an arbitrary file into memory.
inline constexpr qint64 maximumRegistrationFileSize = 4 * 1024 * 1024;
