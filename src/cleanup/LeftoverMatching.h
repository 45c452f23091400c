#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/FileType.h"
#include "model/OtherApplication.h"
#include "model/Registration.h"
#include "model/TextRules.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>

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
    // The lowercased executable names: a crash report is named after the process it tells of.
    QSet<QString> processNames;
    // The compact names of at least four characters: an entry named like one followed by a version
    // ("Rider2026.1"), or an identifier of a vendor named like one ("org.openemu.Atari800.plist").
    QSet<QString> compactNames;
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
    // every set that holds it. An automaton of their code units (Aho and Corasick) reads a haystack once,
    // one step a code unit, however many texts there are and however long they are: a bundle with
    // thousands of extensions has thousands of identifiers, and a hostile one may have a name of
    // thousands of characters.
    class Needles {
    public:
        Needles() = default;
        explicit Needles(std::initializer_list<const QSet<QString>*> sets);

        // Calls found(text, sets) for every place where a text occurs in haystack beginning where
        // startsAt(position) holds and ending where endsAt(position) does, until found returns true;
        // returns whether it did. Places are taken in the order they end.
        template <typename Starts, typename Ends, typename Found>
        bool find(QStringView haystack, Starts&& startsAt, Ends&& endsAt, Found&& found) const {
            return findEnding(
                haystack, startsAt, endsAt,
                [&found](const QString& text, unsigned sets, qsizetype) { return found(text, sets); });
        }
        // The same, found(text, sets, end) told where the place ends.
        template <typename Starts, typename Ends, typename Found>
        bool findEnding(QStringView haystack, Starts&& startsAt, Ends&& endsAt, Found&& found) const {
            if (m_texts.isEmpty())
                return false;
            qint32 state = 0;
            for (qsizetype at = 0; at < haystack.size(); ++at) {
                state = next(state, haystack.at(at).unicode());
                const Node& reached = m_nodes[size_t(state)];
                for (qint32 node = reached.text >= 0 ? state : reached.shorter; node > 0;
                     node = m_nodes[size_t(node)].shorter) {
                    const qint32 text = m_nodes[size_t(node)].text;
                    const qsizetype end = at + 1;
                    if (startsAt(end - m_texts.at(text).size()) && endsAt(end) &&
                        found(m_texts.at(text), m_sets.at(text), end))
                        return true;
                }
            }
            return false;
        }
        // At word edges of a text as written, in its lowercased form.
        template <typename Found> bool findAtWordEdges(const TextForms& forms, Found&& found) const {
            const auto edge = [&forms](qsizetype at) { return forms.isLowercasedEdge(at); };
            return find(forms.lowercased(), edge, edge, std::forward<Found>(found));
        }
        bool anyFoundAtWordEdges(const TextForms& forms) const {
            return findAtWordEdges(forms, [](const QString&, unsigned) { return true; });
        }
        // At word edges of a text as written, in its compact form.
        template <typename Found> bool findInCompact(const TextForms& forms, Found&& found) const {
            const auto edge = [&forms](qsizetype at) { return forms.isCompactEdge(at); };
            return find(forms.compact(), edge, edge, std::forward<Found>(found));
        }

    private:
        struct Node {
            qint32 fail = 0;    // the longest proper suffix of this node's text that is a node too
            qint32 shorter = 0; // the longest proper suffix that ends a text; 0 for none
            qint32 text = -1;   // the text that ends here
            qint32 firstEdge = 0, edgeCount = 0;
        };
        qint32 next(qint32 state, char16_t unit) const;

        QStringList m_texts;    // sorted
        QList<unsigned> m_sets; // of each text, bit n: set n holds it
        std::vector<Node> m_nodes;
        std::vector<char16_t> m_edgeUnits; // of each node, its edges sorted by unit
        std::vector<qint32> m_edgeTargets;
        std::array<qint32, 128> m_rootAscii{}; // the root's edges for ASCII, 0 for none
    };
    // The sets of nameNeedles and compactNeedles, by their bits.
    static constexpr unsigned bundleIdentifierSet = 1, matchTokenSet = 2;

    StringSet applicationScriptIdentifiers, containerIdentifiers, appNameVariants, normalizedExactIdentifiers,
        lowercasedExactIdentifiers, matchTokens, compactNames;
    // Searched in lowercased names: lowercasedBundleIdentifiers and matchTokens; in compact names:
    // normalizedBundleIdentifiers and matchTokens; in lowercased strings of registration files:
    // lowercasedExactIdentifiers.
    Needles nameNeedles, compactNeedles, lowercasedExactNeedles;

private:
    MatchIdentifiers m_identifiers;
};

// How closely an application's rules claim an entry, as a rank: by tokens, the more distinct ones the
// closer; by an identifier, a program inside the bundle or a process name, the longer the closer;
// exactly, the entry being named after the application. Zero when they do not claim it.
using Closeness = int;
inline constexpr Closeness byIdentifier = 1000, exactly = 1 << 30;
inline Closeness byTokens(qsizetype count) {
    return Closeness(std::clamp<qsizetype>(count, 1, byIdentifier - 1));
}
inline Closeness byIdentifierOfLength(qsizetype length) {
    return byIdentifier + Closeness(std::min<qsizetype>(length, exactly - byIdentifier - 1));
}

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

// How the search takes an entry: not at all, listed for the user to decide, or selected for removal.
enum class LeftoverVerdict { rejected, proposed, selected };

struct LeftoverJudgement {
    LeftoverVerdict verdict = LeftoverVerdict::rejected;
    // Listed unselected because these other applications may own it too; sorted.
    QStringList alsoMatches;
};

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
    LeftoverJudgement judge(const QString& name);

private:
    QString entryPath(const QString& name) const;
    // How closely this application claims a name that matches() has just accepted.
    Closeness closeness(const QString& name) const;
    // Whether the name holds a match token that no other application carries.
    bool holdsOwnToken(const TextForms& forms) const;

    QString m_folder;
    FileType m_type;
    const AppRemovalFootprint& m_footprint;
    std::shared_ptr<const PreparedMatchIdentifiers> m_prepared;
    const OtherApplicationClaims* m_claims;
    std::unique_ptr<LeftoverFolderMatcher> m_ownTextsOnly; // judges with the texts no one else has
    bool m_nameIsPathBelow; // the part of an entry's path below the folder is its name
    bool m_applicationScripts, m_containers, m_launchAgents, m_nativeMessagingHosts;
    TextForms m_forms;
    std::optional<Registration> m_registration; // of the last name, when it is a registration file read
};

bool isLaunchAgentPath(const QString& path, FileType type);
bool isNativeMessagingManifestPath(const QString& path, FileType type);
bool isContainerPath(const QString& path);

bool launchAgentContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers);
bool manifestContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers);
// The same with the identifiers prepared once for many files.
bool launchAgentContentMatches(const QUrl& fileURL, const PreparedMatchIdentifiers& identifiers);
bool manifestContentMatches(const QUrl& fileURL, const PreparedMatchIdentifiers& identifiers);
// The registration of a launch agent (manifest false) or a native-messaging manifest; none when the
// file cannot be read or parsed.
std::optional<Registration> readRegistration(const QString& path, bool manifest);

// Registration files larger than this are not read: real ones are a few kilobytes, and a search must
// not load an arbitrary file into memory.
inline constexpr qint64 maximumRegistrationFileSize = 4 * 1024 * 1024;
