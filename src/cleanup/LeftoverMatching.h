#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/FileType.h"
#include "model/TextRules.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <initializer_list>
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
    // The entries of the two bundle-identifier sets and of lowercasedExactIdentifiers that are
    // distinctive enough to be looked for inside longer texts; the others only match whole.
    QSet<QString> containedBundleIdentifiers;
    QSet<QString> containedNormalizedBundleIdentifiers;
    QSet<QString> containedExactIdentifiers;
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

    // A set of strings looked up by a view, sorted; a string's position is its index.
    class StringSet {
    public:
        explicit StringSet(const QSet<QString>& set);
        qsizetype indexOf(QStringView text) const;
        bool contains(QStringView text) const { return indexOf(text) >= 0; }

    private:
        QStringList m_strings;
    };

    // The non-empty texts of a few sets, searched for inside others, each text once with a bit for
    // every set that holds it. Kept sorted, so that from each place of a haystack the texts that begin
    // there are narrowed down one character at a time: a place costs a few binary searches however many
    // texts there are (a bundle with thousands of extensions has thousands of identifiers).
    class Needles {
    public:
        explicit Needles(std::initializer_list<const QSet<QString>*> sets);

        // Calls found(text, sets) for every place where a text occurs in haystack beginning where
        // startsAt(position) holds and ending where endsAt(position) does, until found returns true;
        // returns whether it did.
        template <typename Starts, typename Ends, typename Found>
        bool find(QStringView haystack, Starts&& startsAt, Ends&& endsAt, Found&& found) const {
            const qsizetype size = haystack.size();
            for (qsizetype at = 0; at < size; ++at) {
                if (!(m_firstUnits >> (haystack.at(at).unicode() & 63) & 1) || !startsAt(at))
                    continue;
                qsizetype low = 0, high = m_texts.size();
                for (qsizetype length = 0; low < high; ++length) {
                    // The texts in [low, high) all begin with the length characters from at; one
                    // that has no more sorts first.
                    if (m_texts.at(low).size() == length) {
                        if (endsAt(at + length) && found(m_texts.at(low), m_sets.at(low)))
                            return true;
                        ++low;
                    }
                    if (at + length == size)
                        break;
                    const QChar next = haystack.at(at + length);
                    const auto begin = m_texts.cbegin();
                    low = std::partition_point(begin + low, begin + high,
                                               [&](const QString& text) { return text.at(length) < next; }) -
                          begin;
                    high = std::partition_point(begin + low, begin + high,
                                                [&](const QString& text) { return text.at(length) == next; }) -
                           begin;
                }
            }
            return false;
        }
        // At word edges of a lowercased text.
        template <typename Found>
        bool findAtWordEdges(QStringView haystack, Found&& found) const {
            const auto edge = [haystack](qsizetype at) { return isWordEdge(haystack, at); };
            return find(haystack, edge, edge, std::forward<Found>(found));
        }
        bool anyFoundAtWordEdges(QStringView haystack) const {
            return findAtWordEdges(haystack, [](const QString&, unsigned) { return true; });
        }

    private:
        QStringList m_texts;     // sorted
        QList<unsigned> m_sets;  // of each text, bit n: set n holds it
        quint64 m_firstUnits = 0; // bit n: a text whose first code unit modulo 64 is n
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

// What the other applications of the list claim, made once per search: an item that the rules give this
// application only through what another one has too is not its own to take.
class OtherApplicationClaims {
public:
    OtherApplicationClaims(const AppRemovalFootprint& own, const SharedFootprints& others);

    // This application's identifiers less the match tokens that another application carries as well
    // (a vendor's name, a word of a shared name).
    const std::shared_ptr<const PreparedMatchIdentifiers>& ownTokensOnly() const { return m_ownTokensOnly; }
    // Whether a lowercased name holds another application's bundle identifier and none of this one's
    // but inside it ("org.pqrs.karabiner-elements.settings.plist"; "com.example.tool.pro.plist" when
    // com.example.Tool.Pro is listed beside com.example.Tool).
    bool nameBelongsToAnother(QStringView lowercasedName) const;
    // Whether a lowercased program path lies inside another application's bundle rather than this one's.
    bool programBelongsToAnother(QStringView lowercasedProgram) const;

private:
    static constexpr unsigned ownSet = 1, otherSet = 2;
    PreparedMatchIdentifiers::Needles m_bundleIdentifiers;
    QStringList m_otherBundlePaths; // lowercased, sorted
    QString m_ownBundlePath;
    std::shared_ptr<const PreparedMatchIdentifiers> m_ownTokensOnly;
};

// The footprint less the match tokens that one of the others carries too.
AppRemovalFootprint withoutSharedTokens(AppRemovalFootprint footprint, const SharedFootprints& others);

// How the search takes an entry: not at all, listed for the user to decide, or selected for removal.
enum class LeftoverVerdict { rejected, proposed, selected };

// The rules for the entries of one search folder: what they ask of the folder's own path is worked out
// once, and each entry is then judged by its name alone, exactly as matchesLeftover judges it. A plain
// ASCII name is judged without Unicode tables and without allocating. Keeps buffers between names: one
// matcher per folder and thread.
class LeftoverFolderMatcher {
public:
    // claims, when given, must outlive the matcher.
    LeftoverFolderMatcher(const QString& folder, FileType type, const AppRemovalFootprint& footprint,
                          std::shared_ptr<const PreparedMatchIdentifiers> identifiers,
                          const OtherApplicationClaims* claims = nullptr);
    ~LeftoverFolderMatcher();

    // name is an entry of the folder (no "/" in it).
    bool matches(const QString& name);
    // The rules, then what the other applications claim.
    LeftoverVerdict verdict(const QString& name);

private:
    QString entryPath(const QString& name) const;

    QString m_folder;
    FileType m_type;
    const AppRemovalFootprint& m_footprint;
    std::shared_ptr<const PreparedMatchIdentifiers> m_prepared;
    const OtherApplicationClaims* m_claims;
    std::unique_ptr<LeftoverFolderMatcher> m_ownTokensOnly; // judges with the tokens no one else has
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
// The program a launch agent starts ("Program", else the first of "ProgramArguments") or a manifest
// names ("path"), lowercased; empty when the file cannot be read or names none.
QString registeredProgram(const QString& path, bool manifest);

// Registration files larger than this are not read: real ones are a few kilobytes, and a search must
// not load an arbitrary file into memory.
inline constexpr qint64 maximumRegistrationFileSize = 4 * 1024 * 1024;
