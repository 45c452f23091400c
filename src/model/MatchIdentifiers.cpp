/*
 * Turns an application's removal footprint into the sets of identifiers, names and tokens that
 * leftover names are tested against, then freezes them for fast lookup. makeMatchIdentifiers fills
 * a MatchIdentifiers, and PreparedMatchIdentifiers takes it by value. Its StringSets keep sorted
 * copies for binary search, and its Needles build a multi-pattern trie with failure links, so that
 * every listed text inside a name is found in one pass. Needles::next is the step function that
 * such a pass calls once per code unit.
 */
#include "MatchIdentifiers.h"

#include <QFileInfo>

#include <algorithm>

namespace {

void insertNonEmpty(QSet<QString>& set, const QString& text) {
    if (!text.isEmpty())
        set.insert(text);
}

} // namespace

// Five lowercased spellings of a name, of which only spaces are rewritten. For example, "Visual
// Studio" gives "visual studio", its compactForm, "visualstudio", "visual-studio" and
// "visual_studio". Other separators are kept as written.
std::array<QString, 5> nameVariants(const QString& name) {
    QString withoutSpaces = name;
    withoutSpaces.remove(QLatin1Char(' '));
    QString hyphenated = name;
    hyphenated.replace(QLatin1Char(' '), QLatin1Char('-'));
    QString underscored = name;
    underscored.replace(QLatin1Char(' '), QLatin1Char('_'));
    return {name.toLower(), compactForm(name), withoutSpaces.toLower(), hyphenated.toLower(),
            underscored.toLower()};
}

// Distinctive when splitCamelCaseWords yields at least two words that each hold a letter. It is
// also distinctive when its non-empty compact form equals that of the bundle's file name less its
// extension, as for "Foo" inside "/Applications/Foo.app".
bool isDistinctiveProcessName(const QString& executable, const QString& bundlePath) {
    const QStringList words = splitCamelCaseWords(executable);
    const auto hasLetter = [](const QString& word) {
        return std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLetter(); });
    };
    if (std::count_if(words.cbegin(), words.cend(), hasLetter) >= 2)
        return true;
    const QString compact = compactForm(executable);
    return !compact.isEmpty() && compact == compactForm(QFileInfo(bundlePath).completeBaseName());
}

bool isSinglePartIdentifier(const QString& identifier) {
    return !identifier.contains(QLatin1Char('.')) && isDistinctiveName(identifier);
}

// Collects the inner dot-separated parts of the bundle and app group identifiers, lowercased. A
// leading "group" is dropped, and a leading team prefix is taken as well. For example,
// "group.ABCDE12345.com.acme.shared" yields "abcde12345" and "acme", and "com.acme.tool.helper"
// yields "acme" and "tool". A two-part identifier yields nothing unless it starts with a team.
QSet<QString> vendorParts(const AppRemovalFootprint& footprint) {
    // A team is ten capitals and digits.
    const auto isTeam = [](const QString& part) {
        return part.size() == 10 && std::all_of(part.cbegin(), part.cend(), [](QChar c) {
                   return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c.isDigit();
               });
    };
    QSet<QString> parts;
    for (const QStringList* list : {&footprint.bundleIdentifiers, &footprint.appGroupIdentifiers}) {
        for (const QString& identifier : *list) {
            QStringList split = identifier.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            if (!split.isEmpty() && split.constFirst() == QLatin1String("group"))
                split.removeFirst();
            // The team test runs on the part as written, before lowercasing, so only capitals and
            // digits qualify.
            if (!split.isEmpty() && isTeam(split.constFirst()))
                parts.insert(composedLowercase(split.takeFirst()));
            // Skips the first and last remaining parts, which are the domain and the product.
            for (qsizetype at = 1; at + 1 < split.size(); ++at)
                parts.insert(composedLowercase(split.at(at)));
        }
    }
    return parts;
}

MatchIdentifiers makeMatchIdentifiers(const AppRemovalFootprint& footprint) {
    MatchIdentifiers identifiers;
    // A text that is both an identifier and a name is looked for inside others only when it is
    // distinctive in both roles.
    QSet<QString> tooShort;
    // Every bundle identifier goes into the exact sets, compact and lowercased. Only a distinctive
    // one is also looked for inside longer names.
    for (const QString& identifier : footprint.bundleIdentifiers) {
        const QString lower = composedLowercase(identifier);
        const QString compact = compactForm(identifier);
        insertNonEmpty(identifiers.normalizedBundleIdentifiers, compact);
        insertNonEmpty(identifiers.lowercasedBundleIdentifiers, lower);
        insertNonEmpty(identifiers.applicationScriptIdentifiers, lower);
        insertNonEmpty(identifiers.containerIdentifiers, lower);
        if (isDistinctiveIdentifier(identifier)) {
            insertNonEmpty(identifiers.containedNormalizedBundleIdentifiers, compact);
            insertNonEmpty(identifiers.containedBundleIdentifiers, lower);
        } else {
            tooShort.insert(lower);
        }
    }
    // App group identifiers feed only the script and container sets here. They never join the
    // bundle-identifier sets.
    for (const QString& identifier : footprint.appGroupIdentifiers) {
        const QString lower = composedLowercase(identifier);
        insertNonEmpty(identifiers.applicationScriptIdentifiers, lower);
        insertNonEmpty(identifiers.containerIdentifiers, lower);
        if (!isDistinctiveIdentifier(identifier))
            tooShort.insert(lower);
    }
    for (const QStringList* list : {&footprint.knownNames, &footprint.executableNames}) {
        for (const QString& name : *list) {
            if (!isDistinctiveName(name))
                tooShort.insert(composedLowercase(name));
        }
    }
    // Exact matching uses every identifier. Containment excludes any text that tooShort marked,
    // whether it was marked as an identifier or as a name.
    for (const QString& identifier : footprint.allIdentifiers()) {
        const QString lower = composedLowercase(identifier);
        insertNonEmpty(identifiers.normalizedExactIdentifiers, compactForm(identifier));
        insertNonEmpty(identifiers.lowercasedExactIdentifiers, lower);
        if (!tooShort.contains(lower))
            insertNonEmpty(identifiers.containedExactIdentifiers, lower);
    }
    for (const QString& name : footprint.knownNames) {
        for (const QString& variant : nameVariants(name))
            insertNonEmpty(identifiers.appNameVariants, canonicalForm(variant));
    }
    // Tokens shorter than four graphemes are dropped. The rest are kept as given, not lowercased.
    for (const QString& token : footprint.matchTokens) {
        if (graphemeLength(token) >= 4)
            identifiers.matchTokens.insert(token);
    }
    for (const QString& executable : footprint.executableNames) {
        if (isDistinctiveProcessName(executable, footprint.appBundlePath))
            insertNonEmpty(identifiers.processNames, composedLowercase(executable));
    }
    identifiers.vendorParts = vendorParts(footprint);
    // Compact names need at least four graphemes. A compact name that appears inside some vendor
    // part is also recorded as a vendor name, so a vendor folder named like the application can be
    // told apart.
    for (const QString& name : footprint.knownNames) {
        const QString compact = compactForm(name);
        if (graphemeLength(compact) >= 4) {
            identifiers.compactNames.insert(compact);
            if (std::any_of(identifiers.vendorParts.cbegin(), identifiers.vendorParts.cend(),
                            [&compact](const QString& vendor) { return vendor.contains(compact); }))
                identifiers.vendorNames.insert(compact);
        }
    }
    for (const QString& identifier : footprint.bundleIdentifiers) {
        if (isSinglePartIdentifier(identifier))
            identifiers.singlePartIdentifiers.insert(composedLowercase(identifier));
    }
    identifiers.bundlePathPrefix = composedLowercase(footprint.appBundlePath);
    return identifiers;
}

// Sorted once so that indexOf can search by bisection. Indices stay valid because the list is
// never changed afterwards.
PreparedMatchIdentifiers::StringSet::StringSet(const QSet<QString>& set)
    : m_strings(set.values()) {
    std::sort(m_strings.begin(), m_strings.end());
}

// Compares by code unit, and returns the position of an equal string or -1.
qsizetype PreparedMatchIdentifiers::StringSet::indexOf(QStringView text) const {
    const auto found = std::lower_bound(m_strings.cbegin(), m_strings.cend(), text,
                                        [](const QString& string, QStringView key) { return string < key; });
    return found != m_strings.cend() && *found == text ? found - m_strings.cbegin() : -1;
}

// Each set gets its own bit in argument order: 1 for the first, 2 for the second, and so on.
PreparedMatchIdentifiers::Needles::Needles(std::initializer_list<const QSet<QString>*> sets) {
    // Sorted by code unit; a text in several sets once, with all their bits.
    std::vector<std::pair<QString, unsigned>> texts;
    unsigned bit = 1;
    for (const QSet<QString>* set : sets) {
        for (const QString& text : *set) {
            // Empty texts are skipped. Otherwise one would end at the root and match at every
            // position.
            if (!text.isEmpty())
                texts.emplace_back(text, bit);
        }
        bit <<= 1;
    }
    // Sorting puts equal texts next to each other, so the loop merges duplicates by OR-ing their
    // bits.
    std::sort(texts.begin(), texts.end());
    for (const auto& [text, set] : texts) {
        if (!m_texts.isEmpty() && m_texts.constLast() == text) {
            m_sets.last() |= set;
            continue;
        }
        m_texts.append(text);
        m_sets.append(set);
    }
    if (m_texts.isEmpty())
        return;

    // The trie. The texts are sorted, so a text shares with the one before it the whole of the path it
    // shares with any: only the rest of it is new, and no edge needs to be looked up.
    struct Edge {
        qint32 parent, child;
        char16_t unit;
    };
    std::vector<Edge> edges;
    // Each text adds at most its own length in nodes and edges. Reserving that bound, plus one for
    // the root, avoids reallocation while building.
    qsizetype units = 0;
    for (const QString& text : std::as_const(m_texts))
        units += text.size();
    edges.reserve(size_t(units));
    m_nodes.reserve(size_t(units) + 1);
    m_nodes.resize(1);
    std::vector<qint32> path{0}; // the nodes along the text before, by depth
    QStringView previous;
    for (qint32 index = 0; index < m_texts.size(); ++index) {
        const QStringView text(m_texts.at(index));
        qsizetype common = 0;
        // The prefix shared with the previous text is already in the trie. For example, after
        // "acme", the text "acmetool" has common = 4, keeps root plus four nodes on path, and adds
        // only "t", "o", "o", "l".
        while (common < previous.size() && common < text.size() && previous.at(common) == text.at(common))
            ++common;
        path.resize(size_t(common) + 1);
        for (qsizetype depth = common; depth < text.size(); ++depth) {
            const qint32 child = qint32(m_nodes.size());
            m_nodes.emplace_back();
            edges.push_back({path.back(), child, text.at(depth).unicode()});
            path.push_back(child);
        }
        // After the merge no two texts are equal, and a prefix sorts before its extensions, so
        // each node ends at most one text.
        m_nodes[size_t(path.back())].text = index;
        previous = text;
    }
    // Laid out by node, each node's edges sorted by unit (as they were made), by counting.
    std::vector<qint32> place(m_nodes.size() + 1, 0);
    for (const Edge& edge : edges)
        ++place[size_t(edge.parent) + 1];
    for (size_t node = 0; node < m_nodes.size(); ++node) {
        m_nodes[node].firstEdge = place[node];
        m_nodes[node].edgeCount = place[node + 1];
        place[node + 1] += place[node];
    }
    m_edgeUnits.resize(edges.size());
    m_edgeTargets.resize(edges.size());
    // place[parent]++ hands out consecutive slots. A node's children were created in increasing
    // unit order, so each node's edge units stay sorted, which the lower_bound in next relies on.
    for (const Edge& edge : edges) {
        const qint32 at = place[size_t(edge.parent)]++;
        m_edgeUnits[size_t(at)] = edge.unit;
        m_edgeTargets[size_t(at)] = edge.child;
        // Root edges whose unit fits m_rootAscii are also stored directly, so next needs no search
        // at the root for such units.
        if (edge.parent == 0 && edge.unit < m_rootAscii.size())
            m_rootAscii[edge.unit] = edge.child;
    }
    // Failure links breadth first: a node's suffixes are shorter, so theirs are known.
    std::vector<qint32> queue;
    queue.reserve(m_nodes.size());
    queue.push_back(0);
    for (size_t head = 0; head < queue.size(); ++head) {
        const qint32 node = queue[head];
        const Node& parent = m_nodes[size_t(node)];
        for (qint32 edge = parent.firstEdge; edge < parent.firstEdge + parent.edgeCount; ++edge) {
            const qint32 child = m_edgeTargets[size_t(edge)];
            queue.push_back(child);
            Node& target = m_nodes[size_t(child)];
            // A child of the root falls back to the root. Any deeper node falls back to where its
            // parent's failure state goes on the same unit. That state is shallower, so it is
            // already final.
            target.fail = node == 0 ? 0 : next(parent.fail, m_edgeUnits[size_t(edge)]);
            const Node& suffix = m_nodes[size_t(target.fail)];
            // shorter points to the nearest suffix node that ends a text. Following it from any
            // state lists every text that ends at the current position.
            target.shorter = suffix.text >= 0 ? target.fail : suffix.shorter;
        }
    }
}

// Follows the edge for unit, found by bisection in the node's sorted edges. Without one it moves
// along failure links, and at the root with no edge it stays at the root.
qint32 PreparedMatchIdentifiers::Needles::next(qint32 state, char16_t unit) const {
    for (;;) {
        if (state == 0 && unit < m_rootAscii.size())
            return m_rootAscii[unit];
        const Node& node = m_nodes[size_t(state)];
        const auto begin = m_edgeUnits.begin() + node.firstEdge, end = begin + node.edgeCount;
        const auto found = std::lower_bound(begin, end, unit);
        if (found != end && *found == unit)
            return m_edgeTargets[size_t(found - m_edgeUnits.begin())];
        if (state == 0)
            return 0;
        state = node.fail;
    }
}

// nameNeedles and compactNeedles mark contained bundle identifiers with bit 1 and match tokens
// with bit 2. lowercasedExactNeedles has the single bit 1.
PreparedMatchIdentifiers::PreparedMatchIdentifiers(MatchIdentifiers identifiers)
    : appNameVariants(identifiers.appNameVariants)
    , normalizedExactIdentifiers(identifiers.normalizedExactIdentifiers)
    , lowercasedExactIdentifiers(identifiers.lowercasedExactIdentifiers)
    , matchTokens(identifiers.matchTokens)
    , compactNames(identifiers.compactNames)
    , vendorNames(identifiers.vendorNames)
    , vendorParts(identifiers.vendorParts)
    , singlePartIdentifiers(identifiers.singlePartIdentifiers)
    , nameNeedles{&identifiers.containedBundleIdentifiers, &identifiers.matchTokens}
    , compactNeedles{&identifiers.containedNormalizedBundleIdentifiers, &identifiers.matchTokens}
    , lowercasedExactNeedles{&identifiers.containedExactIdentifiers}
    , m_identifiers(std::move(identifiers)) {}
