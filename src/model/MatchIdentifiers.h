#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/TextRules.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <vector>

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
    // The lowercased executable names that tell whose process it is: a crash report is named after the
    // process it tells of, and "Launcher" or "Helper" could be anyone's.
    QSet<QString> processNames;
    // The compact names of at least four characters: an entry named like one followed by a version
    // ("Rider2026.1").
    QSet<QString> compactNames;
    // Those that are a vendor's part of the application's own identifiers, or inside one: the
    // application's vendor is named like it ("openemu" of org.openemu.OpenEmu, "dropbox" of
    // com.getdropbox.dropbox).
    QSet<QString> vendorNames;
    // The vendor's parts of the application's own identifiers, lowercased (vendorParts).
    QSet<QString> vendorParts;
    // The lowercased bundle identifiers of one part ("digikam"), distinctive as names are: a file named
    // after one with an extension ("digikam.plist") is the application's.
    QSet<QString> singlePartIdentifiers;
};

MatchIdentifiers makeMatchIdentifiers(const AppRemovalFootprint& footprint);

// Whether an executable's name tells whose process it is: it has two words or more ("SampleEditor",
// "Lumen Photo"), or it is the name of the bundle it belongs to ("mpv" of mpv.app). One word alone
// ("Launcher", "Helper", "Updater") is the name of many applications' helpers.
bool isDistinctiveProcessName(const QString& executable, const QString& bundlePath);

// Whether a bundle identifier is of one part and distinctive as a name is ("digikam", not "go").
bool isSinglePartIdentifier(const QString& identifier);

// The parts of a footprint's bundle and group identifiers that name their vendor, lowercased: those
// between the top-level domain and the last part ("example" of com.example.Tool and of
// group.com.example.Tool), and the team of a group identifier ("abcde12345" of ABCDE12345.com.x.y).
QSet<QString> vendorParts(const AppRemovalFootprint& footprint);

// Lowercased; compact; without spaces; spaces as "-"; spaces as "_".
std::array<QString, 5> nameVariants(const QString& name);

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

    StringSet appNameVariants, normalizedExactIdentifiers, lowercasedExactIdentifiers, matchTokens,
        compactNames, vendorNames, vendorParts, singlePartIdentifiers;
    // Searched in lowercased names: lowercasedBundleIdentifiers and matchTokens; in compact names:
    // normalizedBundleIdentifiers and matchTokens; in lowercased strings of registration files:
    // lowercasedExactIdentifiers.
    Needles nameNeedles, compactNeedles, lowercasedExactNeedles;

private:
    MatchIdentifiers m_identifiers;
};
