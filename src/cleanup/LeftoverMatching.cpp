#include "LeftoverMatching.h"

#include "model/TextRules.h"
#include "platform/BackgroundPool.h"
#include "platform/CaseInsensitiveCollator.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

namespace {

// Lowercased and composed, so that "contains" and "holds" treat canonically equivalent text alike.
QString lowercased(const QString& text) {
    return canonicalForm(text.toLower());
}

void insertNonEmpty(QSet<QString>& set, const QString& text) {
    if (!text.isEmpty())
        set.insert(text);
}

// At least two distinct tokens of the set are match tokens.
bool sharesTwoTokens(const QSet<QString>& tokens, const QSet<QString>& matchTokens) {
    int shared = 0;
    for (const QString& token : tokens) {
        if (matchTokens.contains(token) && ++shared > 1)
            return true;
    }
    return false;
}

// The runs of letters and digits of a lowercased text ("protonmail" of "com.protonmail.bridge").
template <typename Visit> void forEachSeparatedWord(const QString& lowercasedIdentifier, Visit&& visit) {
    const QStringView text(lowercasedIdentifier);
    for (qsizetype start = 0, end = 0; start < text.size(); start = end + 1) {
        end = start;
        while (end < text.size() && text.at(end).isLetterOrNumber())
            ++end;
        if (end > start)
            visit(text.sliced(start, end - start));
    }
}

// Adds the match tokens among the leftover tokens of a lowercased string to shared, by position; true once
// two distinct ones are there.
bool addSharedTokens(const QString& lowercasedString, TextForms& forms,
                     const PreparedMatchIdentifiers::StringSet& matchTokens, QSet<qsizetype>& shared) {
    const auto add = [&](QStringView token) {
        const qsizetype index = matchTokens.indexOf(token);
        if (index >= 0)
            shared.insert(index);
        return shared.size() > 1;
    };
    forms.assign(lowercasedString);
    if (!forms.isAscii()) {
        for (const QString& token : leftoverTokens(lowercasedString)) {
            if (add(token))
                return true;
        }
        return false;
    }
    // Lowercased ASCII has no camel case to split: its words are its runs of letters and digits.
    bool two = false;
    forEachSeparatedWord(lowercasedString,
                         [&](QStringView word) { two = two || (word.size() >= 4 && add(word)); });
    return two || (forms.compact().size() >= 6 && add(forms.compact()));
}

// A registration that names no program is judged by its label as the content rules judge a string:
// the bundle's path or an identifier in it, or two match tokens.
bool labelMatches(const QString& label, const PreparedMatchIdentifiers& prepared) {
    if (label.isEmpty())
        return false;
    TextForms forms, lowercasedForms;
    forms.assign(label);
    if (forms.containsAtWordEdges(prepared.identifiers().bundlePathPrefix) ||
        prepared.lowercasedExactNeedles.anyFoundAtWordEdges(forms))
        return true;
    QSet<qsizetype> shared;
    return addSharedTokens(forms.lowercased(), lowercasedForms, prepared.matchTokens, shared);
}

// Reads a launch agent or a manifest into registration. Its program decides by itself when it lies in
// the bundle (the application's) or is another's under a name that is not the application's (not its);
// otherwise none, and the other tests decide.
std::optional<bool> decideByProgram(const QString& path, const QString& name, bool manifest,
                                    const PreparedMatchIdentifiers& prepared,
                                    std::optional<Registration>& registration) {
    registration = readRegistration(path, manifest);
    if (!registration)
        return std::nullopt;
    const MatchIdentifiers& ids = prepared.identifiers();
    switch (registration->owner(name, ids.bundlePathPrefix, ids.lowercasedBundleIdentifiers.values())) {
    case Registration::Owner::application:
        return true;
    case Registration::Owner::elsewhere:
        return false;
    case Registration::Owner::namedAfter:
    case Registration::Owner::unnamed:
        break;
    }
    return std::nullopt;
}

// A manifest named after the application: its stem holds one of the identifiers.
bool stemNamesApplication(const QString& name, const PreparedMatchIdentifiers& prepared) {
    TextForms stem;
    stem.assign(QFileInfo(name).completeBaseName());
    return prepared.lowercasedExactNeedles.anyFoundAtWordEdges(stem);
}

// A compact name less the version that follows it ("rider20261", "anytype2"); empty when no digit ends
// it or nothing else is left.
QStringView withoutVersion(const QString& compactName) {
    qsizetype end = compactName.size();
    while (end > 0 && compactName.at(end - 1).isDigit())
        --end;
    return end < compactName.size() && end > 0 ? QStringView(compactName).first(end) : QStringView();
}

// The vendor's word of an identifier in reverse domain order ("openemu" of "org.openemu.atari800.plist"):
// the second of at least three dot-separated parts; empty for anything else.
QStringView domainWord(const QString& lowercasedName) {
    const qsizetype first = lowercasedName.indexOf(QLatin1Char('.'));
    const qsizetype second = first > 0 ? lowercasedName.indexOf(QLatin1Char('.'), first + 1) : -1;
    if (second <= first + 1 || second + 1 >= lowercasedName.size())
        return {};
    return QStringView(lowercasedName).sliced(first + 1, second - first - 1);
}

// A crash report names the process it tells of, then "_" or "-" and the date: whether the name goes on
// that way after its first length characters.
bool continuesAsReport(const QString& lowercasedName, qsizetype length) {
    if (length < 1 || length + 1 >= lowercasedName.size())
        return false;
    const QChar c = lowercasedName.at(length);
    return (c == QLatin1Char('_') || c == QLatin1Char('-')) && lowercasedName.at(length + 1).isDigit();
}

bool namesProcess(const QString& lowercasedName, const QSet<QString>& processNames) {
    for (qsizetype at = 1; at + 1 < lowercasedName.size(); ++at) {
        if (continuesAsReport(lowercasedName, at) && processNames.contains(lowercasedName.left(at)))
            return true;
    }
    return false;
}

// The tests after the names': a crash report's process, a manifest named after the application, the
// label of a registration that names no program.
bool laterTestsHold(const QString& name, FileType type, bool manifest, const TextForms& forms,
                    const std::optional<Registration>& registration, const PreparedMatchIdentifiers& ids) {
    if (type == FileType::crashReports && namesProcess(forms.lowercased(), ids.identifiers().processNames))
        return true;
    if (manifest && stemNamesApplication(name, ids))
        return true;
    return registration && labelMatches(registration->label, ids);
}

// The content test of a launch agent (manifest false) or a manifest: its program, else its name and label.
bool registrationMatches(const QString& path, bool manifest, const PreparedMatchIdentifiers& ids) {
    const QString name = QFileInfo(path).fileName();
    std::optional<Registration> registration;
    if (const std::optional<bool> decided = decideByProgram(path, name, manifest, ids, registration))
        return *decided;
    return (manifest && stemNamesApplication(name, ids)) ||
           (registration && labelMatches(registration->label, ids));
}

// The part of path below the search folder; the name when path does not lie below it.
QString pathBelow(const QString& name, const QString& path, const QString& searchFolder) {
    QString folder = searchFolder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty())
        return name;
    const qsizetype start = folder == QLatin1String("/") ? 1 : folder.size() + 1;
    if (path.size() <= start || !path.startsWith(folder) || path.at(start - 1) != QLatin1Char('/'))
        return name;
    return path.mid(start);
}

bool isLowercasedContainerPath(const QString& lowercasedPath) {
    return lowercasedPath.contains(QLatin1String("/library/containers/")) ||
           lowercasedPath.contains(QLatin1String("/library/group containers/"));
}

bool isLowercasedApplicationScriptsPath(const QString& lowercasedPath) {
    return lowercasedPath.contains(QLatin1String("/application scripts/"));
}

bool isLowercasedLaunchAgentsPath(const QString& lowercasedPath) {
    return lowercasedPath.contains(QLatin1String("/launchagents/"));
}

bool isLowercasedNativeMessagingHostsPath(const QString& lowercasedPath) {
    return lowercasedPath.contains(QLatin1String("/nativemessaginghosts/"));
}

bool hasJsonExtension(const QString& path) {
    return QFileInfo(path).suffix().toLower() == QLatin1String("json");
}

} // namespace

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

MatchIdentifiers makeMatchIdentifiers(const AppRemovalFootprint& footprint) {
    MatchIdentifiers identifiers;
    // A text that is both an identifier and a name is looked for inside others only when it is
    // distinctive in both roles.
    QSet<QString> tooShort;
    for (const QString& identifier : footprint.bundleIdentifiers) {
        const QString lower = lowercased(identifier);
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
    for (const QString& identifier : footprint.appGroupIdentifiers) {
        const QString lower = lowercased(identifier);
        insertNonEmpty(identifiers.applicationScriptIdentifiers, lower);
        insertNonEmpty(identifiers.containerIdentifiers, lower);
        if (!isDistinctiveIdentifier(identifier))
            tooShort.insert(lower);
    }
    for (const QStringList* list : {&footprint.knownNames, &footprint.executableNames}) {
        for (const QString& name : *list) {
            if (!isDistinctiveName(name))
                tooShort.insert(lowercased(name));
        }
    }
    for (const QString& identifier : footprint.allIdentifiers()) {
        const QString lower = lowercased(identifier);
        insertNonEmpty(identifiers.normalizedExactIdentifiers, compactForm(identifier));
        insertNonEmpty(identifiers.lowercasedExactIdentifiers, lower);
        if (!tooShort.contains(lower))
            insertNonEmpty(identifiers.containedExactIdentifiers, lower);
    }
    for (const QString& name : footprint.knownNames) {
        for (const QString& variant : nameVariants(name))
            insertNonEmpty(identifiers.appNameVariants, canonicalForm(variant));
    }
    for (const QString& token : footprint.matchTokens) {
        if (graphemeLength(token) >= 4)
            identifiers.matchTokens.insert(token);
    }
    for (const QString& executable : footprint.executableNames)
        insertNonEmpty(identifiers.processNames, lowercased(executable));
    for (const QString& name : footprint.knownNames) {
        const QString compact = compactForm(name);
        if (graphemeLength(compact) >= 4)
            identifiers.compactNames.insert(compact);
    }
    identifiers.bundlePathPrefix = lowercased(footprint.appBundlePath);
    return identifiers;
}

bool isLaunchAgentPath(const QString& path, FileType type) {
    return type == FileType::helper && isLowercasedLaunchAgentsPath(lowercased(path));
}

bool isNativeMessagingManifestPath(const QString& path, FileType type) {
    return type == FileType::helper && isLowercasedNativeMessagingHostsPath(lowercased(path)) &&
           hasJsonExtension(path);
}

bool isContainerPath(const QString& path) {
    return isLowercasedContainerPath(lowercased(path));
}

bool launchAgentContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers) {
    return launchAgentContentMatches(fileURL, PreparedMatchIdentifiers(identifiers));
}

bool manifestContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers) {
    return manifestContentMatches(fileURL, PreparedMatchIdentifiers(identifiers));
}

bool launchAgentContentMatches(const QUrl& fileURL, const PreparedMatchIdentifiers& identifiers) {
    return registrationMatches(fileURL.toLocalFile(), false, identifiers);
}

bool manifestContentMatches(const QUrl& fileURL, const PreparedMatchIdentifiers& identifiers) {
    return registrationMatches(fileURL.toLocalFile(), true, identifiers);
}

PreparedMatchIdentifiers::StringSet::StringSet(const QSet<QString>& set)
    : m_strings(set.values()) {
    std::sort(m_strings.begin(), m_strings.end());
}

qsizetype PreparedMatchIdentifiers::StringSet::indexOf(QStringView text) const {
    const auto found = std::lower_bound(m_strings.cbegin(), m_strings.cend(), text,
                                        [](const QString& string, QStringView key) { return string < key; });
    return found != m_strings.cend() && *found == text ? found - m_strings.cbegin() : -1;
}

PreparedMatchIdentifiers::Needles::Needles(std::initializer_list<const QSet<QString>*> sets) {
    // Sorted by code unit; a text in several sets once, with all their bits.
    std::vector<std::pair<QString, unsigned>> texts;
    unsigned bit = 1;
    for (const QSet<QString>* set : sets) {
        for (const QString& text : *set) {
            if (!text.isEmpty())
                texts.emplace_back(text, bit);
        }
        bit <<= 1;
    }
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
        while (common < previous.size() && common < text.size() && previous.at(common) == text.at(common))
            ++common;
        path.resize(size_t(common) + 1);
        for (qsizetype depth = common; depth < text.size(); ++depth) {
            const qint32 child = qint32(m_nodes.size());
            m_nodes.emplace_back();
            edges.push_back({path.back(), child, text.at(depth).unicode()});
            path.push_back(child);
        }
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
    for (const Edge& edge : edges) {
        const qint32 at = place[size_t(edge.parent)]++;
        m_edgeUnits[size_t(at)] = edge.unit;
        m_edgeTargets[size_t(at)] = edge.child;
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
            target.fail = node == 0 ? 0 : next(parent.fail, m_edgeUnits[size_t(edge)]);
            const Node& suffix = m_nodes[size_t(target.fail)];
            target.shorter = suffix.text >= 0 ? target.fail : suffix.shorter;
        }
    }
}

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

PreparedMatchIdentifiers::PreparedMatchIdentifiers(MatchIdentifiers identifiers)
    : applicationScriptIdentifiers(identifiers.applicationScriptIdentifiers)
    , containerIdentifiers(identifiers.containerIdentifiers)
    , appNameVariants(identifiers.appNameVariants)
    , normalizedExactIdentifiers(identifiers.normalizedExactIdentifiers)
    , lowercasedExactIdentifiers(identifiers.lowercasedExactIdentifiers)
    , matchTokens(identifiers.matchTokens)
    , compactNames(identifiers.compactNames)
    , nameNeedles{&identifiers.containedBundleIdentifiers, &identifiers.matchTokens}
    , compactNeedles{&identifiers.containedNormalizedBundleIdentifiers, &identifiers.matchTokens}
    , lowercasedExactNeedles{&identifiers.containedExactIdentifiers}
    , m_identifiers(std::move(identifiers)) {}

namespace {

// Tests 3 to 8 and 10, cheapest first; the folder's kind is given. below is the part of the
// entry's path below the search folder when that is more than the name, else null. Every text is looked
// for at word edges; in the compact name those are the edges of the name it was made from.
bool nameTestsHold(const PreparedMatchIdentifiers& ids, bool applicationScripts, bool containers,
                   const TextForms& name, const TextForms* below) {
    const QString& lowercasedName = name.lowercased();
    const QString& compactName = name.compact();
    if (applicationScripts && ids.applicationScriptIdentifiers.contains(lowercasedName))
        return true;
    if (containers && ids.containerIdentifiers.contains(lowercasedName))
        return true;
    if (ids.appNameVariants.contains(compactName) || ids.appNameVariants.contains(lowercasedName))
        return true;
    if (ids.normalizedExactIdentifiers.contains(compactName) ||
        ids.lowercasedExactIdentifiers.contains(lowercasedName))
        return true;
    if (ids.compactNames.contains(withoutVersion(compactName)) ||
        ids.compactNames.contains(domainWord(lowercasedName)))
        return true;

    // Tests 5, 6 and 10 in one pass over each text: a bundle identifier where it counts, or a second
    // distinct match token in any of them.
    const QString* firstToken = nullptr;
    const auto tests = [&firstToken](bool bundleIdentifierCounts) {
        return [&firstToken, bundleIdentifierCounts](const QString& text, unsigned sets) {
            if (bundleIdentifierCounts && (sets & PreparedMatchIdentifiers::bundleIdentifierSet))
                return true;
            if (!(sets & PreparedMatchIdentifiers::matchTokenSet))
                return false;
            if (!firstToken)
                firstToken = &text;
            return text != *firstToken;
        };
    };
    const auto compactEdge = [&name](qsizetype at) { return name.isCompactEdge(at); };
    if (!below)
        return ids.nameNeedles.findAtWordEdges(name, tests(true)) ||
               ids.compactNeedles.find(compactName, compactEdge, compactEdge, tests(true));
    // The name begins with a bundle identifier, or the part below the folder contains one.
    for (const QString& identifier : ids.identifiers().containedBundleIdentifiers) {
        if (name.beginsAtWordEdge(identifier))
            return true;
    }
    return ids.nameNeedles.findAtWordEdges(*below, tests(true)) ||
           ids.compactNeedles.find(compactName, compactEdge, compactEdge, tests(true)) ||
           ids.nameNeedles.findAtWordEdges(name, tests(false));
}

// Test 9 for a name whose other tests failed. Every token of a name lies inside its compact form from
// the start of one of its words, so unless two distinct match tokens occur there, the tokens need not be
// made.
bool nameSharesTwoTokens(const PreparedMatchIdentifiers& ids, const QString& name, const TextForms& forms) {
    const QString* first = nullptr;
    const bool twoInside = ids.compactNeedles.find(
        forms.compact(), [&forms](qsizetype at) { return forms.mayStartWord(at); },
        [](qsizetype) { return true; },
        [&first](const QString& text, unsigned sets) {
            if (!(sets & PreparedMatchIdentifiers::matchTokenSet))
                return false;
            if (!first)
                first = &text;
            return text != *first;
        });
    return twoInside && sharesTwoTokens(leftoverTokens(name), ids.identifiers().matchTokens);
}

} // namespace

namespace {

// The rules for one entry, with its name's forms and its registration (when it is a registration file)
// left behind for the caller.
bool judgeByRules(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                  const PreparedMatchIdentifiers& ids, TextForms& forms,
                  std::optional<Registration>& registration) {
    const bool agent = isLaunchAgentPath(path, type);
    const bool manifest = isNativeMessagingManifestPath(path, type);
    forms.assign(name);
    registration.reset();
    if (agent || manifest) {
        if (const std::optional<bool> decided = decideByProgram(path, name, manifest, ids, registration))
            return *decided;
    }
    const QString lowercasedPath = lowercased(path);
    // Which kind of folder holds the entry (application scripts, containers) needs the whole path;
    // every test of ownership looks only below the search folder.
    const QString below = pathBelow(name, path, searchFolder);
    TextForms belowForms;
    belowForms.assign(below);

    // The tests are independent, so the cheap ones run first.
    if (nameTestsHold(ids, isLowercasedApplicationScriptsPath(lowercasedPath),
                      isLowercasedContainerPath(lowercasedPath), forms,
                      below == name ? nullptr : &belowForms))
        return true;

    QSet<QString> entryTokens = leftoverTokens(name);
    if (below != name)
        entryTokens.unite(leftoverTokens(below));
    return sharesTwoTokens(entryTokens, ids.identifiers().matchTokens) ||
           laterTestsHold(name, type, manifest, forms, registration, ids);
}

} // namespace

bool matchesLeftover(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                     const AppRemovalFootprint& footprint, const MatchIdentifiers* identifiers) {
    const PreparedMatchIdentifiers ids(identifiers ? *identifiers : makeMatchIdentifiers(footprint));
    TextForms forms;
    std::optional<Registration> registration;
    return judgeByRules(name, path, searchFolder, type, ids, forms, registration);
}

LeftoverFolderMatcher::LeftoverFolderMatcher(const QString& folder, FileType type,
                                             const AppRemovalFootprint& footprint,
                                             std::shared_ptr<const PreparedMatchIdentifiers> identifiers,
                                             const OtherApplicationClaims* claims)
    : m_folder(folder)
    , m_type(type)
    , m_footprint(footprint)
    , m_prepared(std::move(identifiers))
    , m_claims(claims) {
    if (m_claims)
        m_ownTextsOnly =
            std::make_unique<LeftoverFolderMatcher>(folder, type, footprint, m_claims->ownTextsOnly());
    const QString probe = QStringLiteral("x");
    m_nameIsPathBelow = pathBelow(probe, entryPath(probe), m_folder) == probe;
    // The kinds of folder are told by texts that begin and end with "/". A name holds no "/", so in an
    // entry's path such a text lies within the folder's path and the separator after it, and the
    // lowercased and composed path is that of the folder and separator followed by that of the name.
    const QString folderPath = lowercased(m_folder + QLatin1Char('/'));
    m_applicationScripts = isLowercasedApplicationScriptsPath(folderPath);
    m_containers = isLowercasedContainerPath(folderPath);
    m_launchAgents = m_type == FileType::helper && isLowercasedLaunchAgentsPath(folderPath);
    m_nativeMessagingHosts = m_type == FileType::helper && isLowercasedNativeMessagingHostsPath(folderPath);
}

LeftoverFolderMatcher::~LeftoverFolderMatcher() = default;

LeftoverJudgement LeftoverFolderMatcher::judge(const QString& name) {
    if (!matches(name))
        return {};
    if (!m_claims)
        return {LeftoverVerdict::selected, {}};
    if (m_claims->nameBelongsToAnother(m_forms) ||
        (m_registration && m_claims->programBelongsToAnother(m_registration->program)))
        return {};
    const Closeness own = closeness(name);
    QList<int> contestants;
    const QHash<int, Closeness> rivals = m_claims->rivals(name, m_forms, m_type);
    for (auto it = rivals.cbegin(); it != rivals.cend(); ++it) {
        // Named after another application, found here by less.
        if (it.value() == exactly && own != exactly)
            return {};
        if (it.value() >= own)
            contestants.append(it.key());
    }
    // Found only through what others carry too: a token of this application's own that the name holds
    // says otherwise. The others named are those whose rules take it, else those that carry it.
    if (!m_ownTextsOnly->matches(name) && !holdsOwnToken(m_forms) && contestants.isEmpty())
        contestants = m_claims->carriers(m_forms);
    if (contestants.isEmpty())
        return {LeftoverVerdict::selected, {}};
    QStringList names;
    std::sort(contestants.begin(), contestants.end());
    contestants.erase(std::unique(contestants.begin(), contestants.end()), contestants.end());
    for (int index : contestants)
        names.append(m_claims->nameOf(index));
    const CaseInsensitiveCollator collator;
    std::sort(names.begin(), names.end(),
              [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return {LeftoverVerdict::proposed, names};
}

bool LeftoverFolderMatcher::holdsOwnToken(const TextForms& forms) const {
    // A token of its own counts where it is not part of one that others carry: "brains" in "JetBrains"
    // is the vendor's word still.
    const QSet<QString>& ownOnly = m_claims->ownTextsOnly()->identifiers().matchTokens;
    const auto holds = [&ownOnly](const PreparedMatchIdentifiers::Needles& needles, const auto& find) {
        QList<std::pair<qsizetype, qsizetype>> carried, own;
        find(needles, [&](const QString& text, unsigned sets, qsizetype end) {
            if (sets & PreparedMatchIdentifiers::matchTokenSet)
                (ownOnly.contains(text) ? own : carried).append({end - text.size(), end});
            return false;
        });
        return std::any_of(own.cbegin(), own.cend(), [&carried](const auto& span) {
            return std::none_of(carried.cbegin(), carried.cend(), [&span](const auto& outer) {
                return outer.first <= span.first && span.second <= outer.second;
            });
        });
    };
    const auto inLowercased = [&forms](const PreparedMatchIdentifiers::Needles& needles, const auto& found) {
        const auto edge = [&forms](qsizetype at) { return forms.isLowercasedEdge(at); };
        needles.findEnding(forms.lowercased(), edge, edge, found);
    };
    const auto inCompact = [&forms](const PreparedMatchIdentifiers::Needles& needles, const auto& found) {
        const auto edge = [&forms](qsizetype at) { return forms.isCompactEdge(at); };
        needles.findEnding(forms.compact(), edge, edge, found);
    };
    return holds(m_prepared->nameNeedles, inLowercased) || holds(m_prepared->compactNeedles, inCompact);
}

Closeness LeftoverFolderMatcher::closeness(const QString& name) const {
    const PreparedMatchIdentifiers& ids = *m_prepared;
    const QString& lowercasedName = m_forms.lowercased();
    const QString& compactName = m_forms.compact();
    const PreparedMatchIdentifiers::StringSet& compactNames = ids.compactNames;
    if (ids.appNameVariants.contains(compactName) || ids.appNameVariants.contains(lowercasedName) ||
        ids.normalizedExactIdentifiers.contains(compactName) ||
        ids.lowercasedExactIdentifiers.contains(lowercasedName) ||
        compactNames.contains(withoutVersion(compactName)))
        return exactly;
    qsizetype longest = -1;
    const QStringView vendor = domainWord(lowercasedName);
    if (compactNames.contains(vendor))
        longest = vendor.size();
    // One pass over the name for the bundle identifiers and the match tokens it holds.
    QSet<QString> tokens;
    const auto found = [&longest, &tokens](const QString& text, unsigned sets) {
        if (sets & PreparedMatchIdentifiers::bundleIdentifierSet)
            longest = std::max(longest, text.size());
        if (sets & PreparedMatchIdentifiers::matchTokenSet)
            tokens.insert(text);
        return false;
    };
    ids.nameNeedles.findAtWordEdges(m_forms, found);
    ids.compactNeedles.findInCompact(m_forms, found);
    if (m_registration &&
        m_registration->owner(ids.identifiers().bundlePathPrefix) == Registration::Owner::application)
        longest = std::max(longest, ids.identifiers().bundlePathPrefix.size());
    if (m_type == FileType::crashReports) {
        for (const QString& process : ids.identifiers().processNames) {
            if (lowercasedName.startsWith(process) && continuesAsReport(lowercasedName, process.size()))
                longest = std::max(longest, process.size());
        }
    }
    if (longest >= 0)
        return byIdentifierOfLength(longest);
    // The distinct match tokens the name holds, as the others' are counted.
    for (const QString& word : leftoverTokens(name)) {
        if (ids.identifiers().matchTokens.contains(word))
            tokens.insert(word);
    }
    return byTokens(tokens.size());
}

QString LeftoverFolderMatcher::entryPath(const QString& name) const {
    return m_folder + QLatin1Char('/') + name;
}

bool LeftoverFolderMatcher::matches(const QString& name) {
    if (!m_nameIsPathBelow)
        return judgeByRules(name, entryPath(name), m_folder, m_type, *m_prepared, m_forms, m_registration);
    const bool manifest = m_nativeMessagingHosts && hasJsonExtension(name);
    m_forms.assign(name);
    m_registration.reset();
    if (m_launchAgents || manifest) {
        if (const std::optional<bool> decided =
                decideByProgram(entryPath(name), name, manifest, *m_prepared, m_registration))
            return *decided;
    }
    return nameTestsHold(*m_prepared, m_applicationScripts, m_containers, m_forms, nullptr) ||
           nameSharesTwoTokens(*m_prepared, name, m_forms) ||
           laterTestsHold(name, m_type, manifest, m_forms, m_registration, *m_prepared);
}

std::optional<Registration> readRegistration(const QString& path, bool manifest) {
    const auto bytes = RegularFile::read(path, maximumRegistrationFileSize);
    if (!bytes)
        return std::nullopt;
    if (manifest)
        return Registration::ofManifest(*bytes);
    const auto value = PropertyList::read(*bytes);
    return value ? Registration::ofLaunchAgent(*value) : std::nullopt;
}

namespace {

QSet<QString> containedBundleIdentifiersOf(const AppRemovalFootprint& footprint) {
    QSet<QString> identifiers;
    for (const QString& identifier : footprint.bundleIdentifiers) {
        if (isDistinctiveIdentifier(identifier))
            identifiers.insert(lowercased(identifier));
    }
    return identifiers;
}

// Texts with the applications that have them, sorted once made: the texts of thousands of
// applications without a hash node and a list for each.
class TextIndex {
public:
    void add(const QString& text, int application) {
        if (!text.isEmpty())
            m_entries.push_back({qHash(text), application, text});
    }
    void absorb(TextIndex&& other) {
        m_entries.insert(m_entries.end(), std::make_move_iterator(other.m_entries.begin()),
                         std::make_move_iterator(other.m_entries.end()));
        other.m_entries.clear();
    }
    // Sorted by hash, which is cheaper to compare than the texts.
    void finish() {
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.application < b.application;
        });
        m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                    [](const Entry& a, const Entry& b) {
                                        return a.hash == b.hash && a.application == b.application &&
                                               a.text == b.text;
                                    }),
                        m_entries.end());
        for (const Entry& entry : m_entries)
            m_longest = std::max(m_longest, std::min<qsizetype>(entry.text.size(), longestLookedFor));
    }
    // Calls found(text, applications) for each text of the index between two places of haystack
    // where edge holds. Texts longer than the longest one looked for are not found: a hostile name
    // costs its length times that, not its length squared.
    template <typename Edge, typename Found>
    void findBetweenEdges(QStringView haystack, Edge&& edge, Found&& found) const {
        std::vector<qsizetype> edges;
        for (qsizetype at = 0; at <= haystack.size(); ++at) {
            if (edge(at))
                edges.push_back(at);
        }
        for (size_t first = 0; first < edges.size(); ++first) {
            for (size_t last = first + 1; last < edges.size() && edges[last] - edges[first] <= m_longest;
                 ++last) {
                const QStringView text = haystack.sliced(edges[first], edges[last] - edges[first]);
                const QList<int> applications = this->applications(text);
                if (!applications.isEmpty())
                    found(text, applications);
            }
        }
    }
    // The applications that have text, in order.
    QList<int> applications(QStringView text) const {
        QList<int> found;
        const size_t hash = qHash(text);
        auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), hash,
                                   [](const Entry& entry, size_t key) { return entry.hash < key; });
        for (; at != m_entries.cend() && at->hash == hash; ++at) {
            if (at->text == text && (found.isEmpty() || found.constLast() != at->application))
                found.append(at->application);
        }
        return found;
    }

private:
    static constexpr qsizetype longestLookedFor = 255; // a file name's length
    struct Entry {
        size_t hash;
        int application;
        QString text;
    };
    std::vector<Entry> m_entries;
    qsizetype m_longest = 0;
};

// This application's texts that another carries too, each with the applications that carry it, and
// the footprint without them.
struct SetAside {
    AppRemovalFootprint narrowed;
    QList<std::pair<QString, QList<int>>> texts; // lowercased text (compact for tokens), carriers
};

SetAside setAside(const AppRemovalFootprint& own, const OtherApplications& others) {
    // Of this application's names and identifiers, the forms another's texts are compared with.
    struct Text {
        QString lowercased, compact;
        QList<int> carriers;
        void carriedBy(int index) {
            if (carriers.isEmpty() || carriers.constLast() != index)
                carriers.append(index);
        }
    };
    QHash<QString, Text> names, identifiers, tokens;
    TextForms forms;
    for (const QStringList* list : {&own.knownNames, &own.executableNames}) {
        for (const QString& name : *list) {
            forms.assign(name);
            names.insert(name, {forms.lowercased(), forms.compact(), {}});
        }
    }
    for (const QStringList* list : {&own.bundleIdentifiers, &own.appGroupIdentifiers}) {
        for (const QString& identifier : *list) {
            forms.assign(identifier);
            identifiers.insert(identifier, {forms.lowercased(), {}, {}});
        }
    }
    for (const QString& token : own.matchTokens)
        tokens.insert(token, {token, {}, {}});
    // The names by their lowercased and compact forms, the identifiers by their lowercased form: a
    // few, looked up by view among thousands of other texts.
    std::vector<std::pair<QString, Text*>> nameForms, identifierForms;
    for (Text& name : names) {
        nameForms.emplace_back(name.lowercased, &name);
        if (name.compact != name.lowercased)
            nameForms.emplace_back(name.compact, &name);
    }
    for (Text& identifier : identifiers)
        identifierForms.emplace_back(identifier.lowercased, &identifier);
    const auto carry = [](const std::vector<std::pair<QString, Text*>>& byForm, QStringView form, int index) {
        for (const auto& [text, owner] : byForm) {
            if (text == form)
                owner->carriedBy(index);
        }
    };
    for (int index = 0; index < others.size(); ++index) {
        const AppRemovalFootprint& other = *others.at(index).footprint;
        if (other.appBundlePath == own.appBundlePath)
            continue;
        // Its identifiers and names as a whole, and the words of its identifiers, may stand for one of
        // this application's names; its identifiers for one of this one's identifiers.
        for (const QStringList* list : {&other.bundleIdentifiers, &other.appGroupIdentifiers,
                                        &other.executableNames, &other.knownNames}) {
            const bool identifierList =
                list == &other.bundleIdentifiers || list == &other.appGroupIdentifiers;
            for (const QString& text : *list) {
                forms.assign(text);
                carry(nameForms, forms.lowercased(), index);
                carry(nameForms, forms.compact(), index);
                carry(identifierForms, forms.lowercased(), index);
                if (identifierList)
                    forEachSeparatedWord(forms.lowercased(),
                                         [&](QStringView word) { carry(nameForms, word, index); });
            }
        }
        for (const QString& token : other.matchTokens) {
            const auto found = tokens.find(token);
            if (found != tokens.end())
                found->carriedBy(index);
        }
    }
    SetAside result{own, {}};
    const auto narrow = [&result](QStringList& list, const QHash<QString, Text>& texts) {
        list.removeIf([&](const QString& text) {
            const Text& found = texts[text];
            if (found.carriers.isEmpty())
                return false;
            result.texts.append({found.lowercased, found.carriers});
            if (!found.compact.isEmpty() && found.compact != found.lowercased)
                result.texts.append({found.compact, found.carriers});
            return true;
        });
    };
    narrow(result.narrowed.knownNames, names);
    narrow(result.narrowed.executableNames, names);
    narrow(result.narrowed.bundleIdentifiers, identifiers);
    narrow(result.narrowed.appGroupIdentifiers, identifiers);
    narrow(result.narrowed.matchTokens, tokens);
    return result;
}

} // namespace

AppRemovalFootprint withoutSharedTexts(AppRemovalFootprint footprint, const OtherApplications& others) {
    return setAside(footprint, others).narrowed;
}

// Every other application's texts by the rule they take part in, each with the applications that have
// it: one look at an entry's name tells which of thousands of applications claim it, and how closely.
struct OtherApplicationClaims::Index {
    TextIndex exact;             // names, name variants and identifiers, lowercased and compact
    TextIndex bundleIdentifiers; // distinctive ones, lowercased
    TextIndex compactBundleIdentifiers;
    TextIndex tokens;
    TextIndex processNames;                              // lowercased
    TextIndex compactNames;                              // of at least four characters
    QList<std::pair<QString, QList<int>>> setAsideTexts; // this application's, with their carriers

    // The other applications' texts, made in parts on the pool: thousands of applications' names and
    // identifiers would keep one thread busy for a good part of a second.
    void make(const AppRemovalFootprint& own, const OtherApplications& others) {
        const qsizetype parts = std::clamp<qsizetype>(others.size() / 256, 1, 8);
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        for (qsizetype part = 0; part < parts; ++part)
            ranges.emplace_back(others.size() * part / parts, others.size() * (part + 1) / parts);
        std::vector<Index> made(ranges.size());
        QtConcurrent::blockingMap(
            backgroundPool(), ranges, [&](const std::pair<qsizetype, qsizetype>& range) {
                made[size_t(&range - ranges.data())].add(own, others, range.first, range.second);
            });
        for (Index& part : made) {
            for (auto [into, from] : {std::pair{&exact, &part.exact},
                                      {&bundleIdentifiers, &part.bundleIdentifiers},
                                      {&compactBundleIdentifiers, &part.compactBundleIdentifiers},
                                      {&tokens, &part.tokens},
                                      {&processNames, &part.processNames},
                                      {&compactNames, &part.compactNames}})
                into->absorb(std::move(*from));
        }
        const QList<TextIndex*> indexes{&exact,  &bundleIdentifiers, &compactBundleIdentifiers,
                                        &tokens, &processNames,      &compactNames};
        QtConcurrent::blockingMap(backgroundPool(), indexes, [](TextIndex* index) { index->finish(); });
    }

    // The texts of the other applications from begin to end.
    void add(const AppRemovalFootprint& own, const OtherApplications& others, qsizetype begin,
             qsizetype end) {
        TextForms forms;
        for (qsizetype at = begin; at < end; ++at) {
            const int index = int(at);
            const AppRemovalFootprint& other = *others.at(at).footprint;
            if (other.appBundlePath == own.appBundlePath)
                continue;
            for (const QStringList* list : {&other.bundleIdentifiers, &other.appGroupIdentifiers,
                                            &other.executableNames, &other.knownNames}) {
                for (const QString& text : *list) {
                    forms.assign(text);
                    exact.add(forms.lowercased(), index);
                    exact.add(forms.compact(), index);
                    if (list == &other.executableNames)
                        processNames.add(forms.lowercased(), index);
                    if (list == &other.knownNames && graphemeLength(forms.compact()) >= 4)
                        compactNames.add(forms.compact(), index);
                    if (list == &other.bundleIdentifiers && isDistinctiveIdentifier(text)) {
                        bundleIdentifiers.add(forms.lowercased(), index);
                        compactBundleIdentifiers.add(forms.compact(), index);
                    }
                }
            }
            // The other ways of writing a spaced name.
            for (const QString& name : other.knownNames) {
                if (!name.contains(QLatin1Char(' ')))
                    continue;
                const std::array<QString, 5> variants = nameVariants(name);
                for (size_t variant = 2; variant < variants.size(); ++variant)
                    exact.add(canonicalForm(variants[variant]), index);
            }
            for (const QString& token : other.matchTokens) {
                if (graphemeLength(token) >= 4)
                    tokens.add(token, index);
            }
        }
    }

    template <typename Found>
    void findInLowercased(const TextIndex& texts, const TextForms& forms, Found&& found) const {
        texts.findBetweenEdges(
            forms.lowercased(), [&forms](qsizetype at) { return forms.isLowercasedEdge(at); },
            std::forward<Found>(found));
    }
    template <typename Found>
    void findInCompact(const TextIndex& texts, const TextForms& forms, Found&& found) const {
        texts.findBetweenEdges(
            forms.compact(), [&forms](qsizetype at) { return forms.isCompactEdge(at); },
            std::forward<Found>(found));
    }
};

OtherApplicationClaims::OtherApplicationClaims(const AppRemovalFootprint& own,
                                               const OtherApplications& others)
    : m_ownBundlePath(lowercased(own.appBundlePath)) {
    TextForms forms;
    for (const OtherApplication& other : others) {
        m_names.append(other.name);
        if (other.footprint->appBundlePath == own.appBundlePath)
            continue;
        forms.assign(other.footprint->appBundlePath);
        if (!forms.lowercased().isEmpty())
            m_otherBundlePaths.append(forms.lowercased());
    }
    m_ownBundleIdentifiers = containedBundleIdentifiersOf(own);
    std::sort(m_otherBundlePaths.begin(), m_otherBundlePaths.end());
    auto index = std::make_unique<Index>();
    index->make(own, others);
    SetAside aside = setAside(own, others);
    index->setAsideTexts = std::move(aside.texts);
    m_ownTextsOnly = std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(aside.narrowed));
    m_index = std::move(index);
}

OtherApplicationClaims::~OtherApplicationClaims() = default;

bool OtherApplicationClaims::nameBelongsToAnother(const TextForms& name) const {
    QSet<QString> own, other; // each identifier once, however often the name holds it
    m_index->findInLowercased(m_index->bundleIdentifiers, name,
                              [&](QStringView text, const QList<int>&) { other.insert(text.toString()); });
    for (const QString& mine : m_ownBundleIdentifiers) {
        if (name.containsAtWordEdges(mine))
            own.insert(mine);
    }
    // An identifier that this application has too is its own.
    other.subtract(own);
    if (other.isEmpty())
        return false;
    // Lowercased identifiers have lost their capitals, and with them the edge in "com.hnc.Discord|Canary":
    // one of this application's inside another's is taken as a part of it.
    return std::all_of(own.cbegin(), own.cend(), [&other](const QString& mine) {
        return std::any_of(other.cbegin(), other.cend(), [&mine](const QString& theirs) {
            return theirs.size() > mine.size() &&
                   forEachOccurrence(theirs, mine, [](qsizetype) { return true; });
        });
    });
}

bool OtherApplicationClaims::programBelongsToAnother(const QString& program) const {
    const QString lowercasedProgram = lowercased(QDir::cleanPath(program));
    // The longest bundle path that holds the program decides: this application's, or another's.
    for (qsizetype end = lowercasedProgram.lastIndexOf(QLatin1Char('/')); end > 0;
         end = lowercasedProgram.lastIndexOf(QLatin1Char('/'), end - 1)) {
        const QStringView folder = QStringView(lowercasedProgram).first(end);
        if (folder == m_ownBundlePath)
            return false;
        if (std::binary_search(m_otherBundlePaths.cbegin(), m_otherBundlePaths.cend(), folder,
                               [](const auto& a, const auto& b) { return QStringView(a) < QStringView(b); }))
            return true;
    }
    return false;
}

QHash<int, Closeness> OtherApplicationClaims::rivals(const QString& name, const TextForms& forms,
                                                     FileType type) const {
    QHash<int, Closeness> rivals;
    const auto claim = [&rivals](const QList<int>& applications, Closeness closeness) {
        for (int index : applications) {
            Closeness& best = rivals[index];
            best = std::max(best, closeness);
        }
    };
    const Index& index = *m_index;
    claim(index.exact.applications(forms.lowercased()), exactly);
    claim(index.exact.applications(forms.compact()), exactly);
    claim(index.compactNames.applications(withoutVersion(forms.compact())), exactly);
    const QStringView vendor = domainWord(forms.lowercased());
    claim(index.compactNames.applications(vendor), byIdentifierOfLength(vendor.size()));
    const auto byIdentifier = [&claim](QStringView text, const QList<int>& applications) {
        claim(applications, byIdentifierOfLength(text.size()));
    };
    index.findInLowercased(index.bundleIdentifiers, forms, byIdentifier);
    index.findInCompact(index.compactBundleIdentifiers, forms, byIdentifier);
    if (type == FileType::crashReports) {
        const QString& lowercasedName = forms.lowercased();
        for (qsizetype at = 1; at + 1 < lowercasedName.size(); ++at) {
            if (continuesAsReport(lowercasedName, at))
                claim(index.processNames.applications(QStringView(lowercasedName).first(at)),
                      byIdentifierOfLength(at));
        }
    }
    // Two tokens, shared with the name's tokens or found inside it.
    QHash<int, QSet<QString>> tokensOf;
    const auto addToken = [&](QStringView token, const QList<int>& applications) {
        for (int application : applications)
            tokensOf[application].insert(token.toString());
    };
    for (const QString& token : leftoverTokens(name))
        addToken(token, index.tokens.applications(token));
    index.findInLowercased(index.tokens, forms, addToken);
    index.findInCompact(index.tokens, forms, addToken);
    for (auto it = tokensOf.cbegin(); it != tokensOf.cend(); ++it) {
        if (it.value().size() > 1)
            claim({it.key()}, byTokens(it.value().size()));
    }
    return rivals;
}

QList<int> OtherApplicationClaims::carriers(const TextForms& name) const {
    QList<int> found, any;
    for (const auto& [text, carriers] : m_index->setAsideTexts) {
        any += carriers;
        if (name.containsAtWordEdges(text) || name.compactContainsAtWordEdges(text))
            found += carriers;
    }
    return found.isEmpty() ? any : found;
}
