#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/FileType.h"
#include "model/TextRules.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <initializer_list>
#include <cstring>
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
// folders: sets as short lists behind a filter by length, texts to be found indexed by the pair of
// characters they begin with, so that a name is read once for all of them.
class PreparedMatchIdentifiers {
public:
    explicit PreparedMatchIdentifiers(MatchIdentifiers identifiers);
    const MatchIdentifiers& identifiers() const { return m_identifiers; }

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

    // The non-empty texts of a few sets, searched for inside others, each text once with a bit for
    // every set that holds it. Each text of two or more characters is filed under the pair it begins
    // with, so one pass over a haystack looks up each place once and compares only the texts filed under
    // the pair found there.
    class Needles {
    public:
        explicit Needles(std::initializer_list<const QSet<QString>*> sets);

        // Calls found(text, sets) for every place where a text occurs in haystack, until found returns
        // true; returns whether it did.
        template <typename Found>
        bool find(QStringView haystack, Found&& found) const {
            const QChar* begin = haystack.data();
            const qsizetype size = haystack.size();
            for (qsizetype index : m_single) {
                if (haystack.contains(m_texts.at(index).front()) && found(m_texts.at(index), m_sets.at(index)))
                    return true;
            }
            for (qsizetype at = 0; at + 1 < size; ++at) {
                const quint16 pair = slot(begin[at], begin[at + 1]);
                for (int filed = m_filedFrom[pair]; filed < m_filedFrom[pair + 1]; ++filed) {
                    const qsizetype index = m_filed[filed];
                    const QString& text = m_texts.at(index);
                    if (text.size() <= size - at &&
                        std::memcmp(begin + at, text.constData(), size_t(text.size()) * sizeof(QChar)) == 0 &&
                        found(text, m_sets.at(index)))
                        return true;
                }
            }
            return false;
        }
        bool anyFoundIn(QStringView haystack) const {
            return find(haystack, [](const QString&, unsigned) { return true; });
        }

    private:
        static constexpr int slotCount = 1024;
        static quint16 slot(QChar first, QChar second) {
            return quint16((first.unicode() * 31u + second.unicode()) & (slotCount - 1));
        }

        QStringList m_texts;
        QList<unsigned> m_sets;                    // of each text, bit n: set n holds it
        QList<qsizetype> m_single;                 // texts of one character
        QList<qsizetype> m_filed;                  // the other texts, by slot of their first pair
        std::array<int, slotCount + 1> m_filedFrom{}; // where each slot's texts begin in m_filed
    };
    // The sets of nameNeedles and compactNeedles, by their bits.
    static constexpr unsigned bundleIdentifierSet = 1, matchTokenSet = 2;

    StringSet applicationScriptIdentifiers, containerIdentifiers, appNameVariants, normalizedExactIdentifiers,
        lowercasedExactIdentifiers, matchTokens;
    // Searched in lowercased names: lowercasedBundleIdentifiers and matchTokens; in compact names:
    // normalizedBundleIdentifiers and matchTokens; in lowercased strings of registration files:
    // lowercasedExactIdentifiers.
    Needles nameNeedles, compactNeedles, lowercasedExactNeedles;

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
