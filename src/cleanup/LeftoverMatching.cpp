#include "LeftoverMatching.h"

#include "model/TextRules.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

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
    const QStringView text(lowercasedString);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        while (end < text.size() && text.at(end).isLetterOrNumber())
            ++end;
        if (end - i >= 4 && add(text.sliced(i, end - i)))
            return true;
        i = end + 1;
    }
    return forms.compact().size() >= 6 && add(forms.compact());
}

// The content rule shared by launch agents and manifests, on a dictionary already read. Every string is
// lowercased; the tests are independent, so one pass over the strings applies them all.
bool dictionaryMatches(const QVariant& dictionary, const PreparedMatchIdentifiers& prepared) {
    const MatchIdentifiers& ids = prepared.identifiers();
    TextForms forms, lowercasedForms;
    QSet<qsizetype> shared;
    for (const QString& string : collectStrings(dictionary)) {
        forms.assign(string);
        const QString& lowercasedString = forms.lowercased();
        if (containsAtWordEdges(lowercasedString, ids.bundlePathPrefix))
            return true;
        if (prepared.lowercasedExactNeedles.anyFoundAtWordEdges(lowercasedString))
            return true;
        if (addSharedTokens(lowercasedString, lowercasedForms, prepared.matchTokens, shared))
            return true;
    }
    return false;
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
    const auto bytes = RegularFile::read(fileURL.toLocalFile(), maximumRegistrationFileSize);
    if (!bytes)
        return false;
    const auto value = PropertyList::read(*bytes);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return false;
    return dictionaryMatches(*value, identifiers);
}

bool manifestContentMatches(const QUrl& fileURL, const PreparedMatchIdentifiers& identifiers) {
    const QString path = fileURL.toLocalFile();
    // A manifest named after the application is taken without reading it.
    const QString stem = lowercased(QFileInfo(path).completeBaseName());
    if (identifiers.lowercasedExactNeedles.anyFoundAtWordEdges(stem))
        return true;
    const auto bytes = RegularFile::read(path, maximumRegistrationFileSize);
    if (!bytes)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    return dictionaryMatches(document.object().toVariantMap(), identifiers);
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
    // Sorted by code unit, as find needs them; a text in several sets once, with all their bits.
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
        m_firstUnits |= quint64(1) << (text.front().unicode() & 63);
    }
}

PreparedMatchIdentifiers::PreparedMatchIdentifiers(MatchIdentifiers identifiers)
    : applicationScriptIdentifiers(identifiers.applicationScriptIdentifiers)
    , containerIdentifiers(identifiers.containerIdentifiers)
    , appNameVariants(identifiers.appNameVariants)
    , normalizedExactIdentifiers(identifiers.normalizedExactIdentifiers)
    , lowercasedExactIdentifiers(identifiers.lowercasedExactIdentifiers)
    , matchTokens(identifiers.matchTokens)
    , nameNeedles{&identifiers.containedBundleIdentifiers, &identifiers.matchTokens}
    , compactNeedles{&identifiers.containedNormalizedBundleIdentifiers, &identifiers.matchTokens}
    , lowercasedExactNeedles{&identifiers.containedExactIdentifiers}
    , m_identifiers(std::move(identifiers)) {}

namespace {

// Tests 3 to 8 and 10, cheapest first; the folder's kind is given. lowercasedBelow is the part of the
// entry's path below the search folder when that is more than the name, else null. Every text is looked
// for at word edges; in the compact name those are the edges of the name it was made from.
bool nameTestsHold(const PreparedMatchIdentifiers& ids, bool applicationScripts, bool containers,
                   const TextForms& name, const QString* lowercasedBelow) {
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
    if (!lowercasedBelow)
        return ids.nameNeedles.findAtWordEdges(lowercasedName, tests(true)) ||
               ids.compactNeedles.find(compactName, compactEdge, compactEdge, tests(true));
    // The name begins with a bundle identifier, or the part below the folder contains one.
    for (const QString& identifier : ids.identifiers().containedBundleIdentifiers) {
        if (beginsAtWordEdge(lowercasedName, identifier))
            return true;
    }
    return ids.nameNeedles.findAtWordEdges(*lowercasedBelow, tests(true)) ||
           ids.compactNeedles.find(compactName, compactEdge, compactEdge, tests(true)) ||
           ids.nameNeedles.findAtWordEdges(lowercasedName, tests(false));
}

// Test 9 for a name whose other tests failed. Every token of a name lies inside its compact form from
// the start of one of its words, so unless two distinct match tokens occur there, the tokens need not be
// made.
bool nameSharesTwoTokens(const PreparedMatchIdentifiers& ids, const QString& name, const TextForms& forms) {
    const QString* first = nullptr;
    const bool twoInside = ids.compactNeedles.find(
        forms.compact(), [&forms](qsizetype at) { return forms.mayStartWord(at); }, [](qsizetype) { return true; },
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

bool matchesLeftover(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                     const AppRemovalFootprint& footprint, const MatchIdentifiers* identifiers) {
    const PreparedMatchIdentifiers ids(identifiers ? *identifiers : makeMatchIdentifiers(footprint));

    TextForms forms;
    forms.assign(name);
    const QString lowercasedPath = lowercased(path);
    // Which kind of folder holds the entry (application scripts, containers) needs the whole path;
    // every test of ownership looks only below the search folder.
    const QString below = pathBelow(name, path, searchFolder);
    const QString lowercasedBelow = lowercased(below);

    // The tests are independent, so the cheap ones run first and files are read last.
    if (nameTestsHold(ids, isLowercasedApplicationScriptsPath(lowercasedPath),
                      isLowercasedContainerPath(lowercasedPath), forms, below == name ? nullptr : &lowercasedBelow))
        return true;

    QSet<QString> entryTokens = leftoverTokens(name);
    if (below != name)
        entryTokens.unite(leftoverTokens(below));
    if (sharesTwoTokens(entryTokens, ids.identifiers().matchTokens))
        return true;

    if (isLaunchAgentPath(path, type) && launchAgentContentMatches(QUrl::fromLocalFile(path), ids))
        return true;
    if (isNativeMessagingManifestPath(path, type) && manifestContentMatches(QUrl::fromLocalFile(path), ids))
        return true;
    return false;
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
        m_ownTokensOnly = std::make_unique<LeftoverFolderMatcher>(folder, type, footprint, m_claims->ownTokensOnly());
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

LeftoverVerdict LeftoverFolderMatcher::verdict(const QString& name) {
    if (!matches(name))
        return LeftoverVerdict::rejected;
    if (!m_claims)
        return LeftoverVerdict::selected;
    if (m_claims->nameBelongsToAnother(lowercased(name)))
        return LeftoverVerdict::rejected;
    const bool manifest = m_nativeMessagingHosts && hasJsonExtension(name);
    if ((m_launchAgents || manifest) &&
        m_claims->programBelongsToAnother(registeredProgram(entryPath(name), manifest)))
        return LeftoverVerdict::rejected;
    return m_ownTokensOnly->matches(name) ? LeftoverVerdict::selected : LeftoverVerdict::proposed;
}

QString LeftoverFolderMatcher::entryPath(const QString& name) const {
    return m_folder + QLatin1Char('/') + name;
}

bool LeftoverFolderMatcher::matches(const QString& name) {
    if (!m_nameIsPathBelow)
        return matchesLeftover(name, entryPath(name), m_folder, m_type, m_footprint,
                               &m_prepared->identifiers());
    m_forms.assign(name);
    if (nameTestsHold(*m_prepared, m_applicationScripts, m_containers, m_forms, nullptr) ||
        nameSharesTwoTokens(*m_prepared, name, m_forms))
        return true;

    if (m_launchAgents && launchAgentContentMatches(QUrl::fromLocalFile(entryPath(name)), *m_prepared))
        return true;
    if (m_nativeMessagingHosts && hasJsonExtension(name) &&
        manifestContentMatches(QUrl::fromLocalFile(entryPath(name)), *m_prepared))
        return true;
    return false;
}

QString registeredProgram(const QString& path, bool manifest) {
    const auto bytes = RegularFile::read(path, maximumRegistrationFileSize);
    if (!bytes)
        return {};
    QVariantMap dictionary;
    if (manifest) {
        const QJsonDocument document = QJsonDocument::fromJson(*bytes);
        if (!document.isObject())
            return {};
        dictionary = document.object().toVariantMap();
    } else {
        const auto value = PropertyList::read(*bytes);
        if (!value || value->typeId() != QMetaType::QVariantMap)
            return {};
        dictionary = value->toMap();
    }
    QVariant program = dictionary.value(manifest ? QStringLiteral("path") : QStringLiteral("Program"));
    if (!manifest && program.typeId() != QMetaType::QString) {
        const QVariantList arguments = dictionary.value(QStringLiteral("ProgramArguments")).toList();
        program = arguments.isEmpty() ? QVariant() : arguments.first();
    }
    return program.typeId() == QMetaType::QString ? lowercased(program.toString()) : QString();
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

QSet<QString> tokensOfOthers(const AppRemovalFootprint& own, const SharedFootprints& others) {
    QSet<QString> tokens;
    for (const AppRemovalFootprint& other : others) {
        if (other.appBundlePath == own.appBundlePath)
            continue;
        for (const QString& token : other.matchTokens)
            tokens.insert(token);
    }
    return tokens;
}

QSet<QString> bundleIdentifiersOfOthers(const AppRemovalFootprint& own, const SharedFootprints& others) {
    QSet<QString> identifiers;
    for (const AppRemovalFootprint& other : others) {
        if (other.appBundlePath != own.appBundlePath)
            identifiers.unite(containedBundleIdentifiersOf(other));
    }
    return identifiers;
}

// This application's bundle identifiers as the first set, the others' as the second.
PreparedMatchIdentifiers::Needles bundleIdentifierNeedles(const AppRemovalFootprint& own,
                                                          const SharedFootprints& others) {
    const QSet<QString> ownIdentifiers = containedBundleIdentifiersOf(own);
    const QSet<QString> otherIdentifiers = bundleIdentifiersOfOthers(own, others);
    return PreparedMatchIdentifiers::Needles{&ownIdentifiers, &otherIdentifiers};
}

} // namespace

AppRemovalFootprint withoutSharedTokens(AppRemovalFootprint footprint, const SharedFootprints& others) {
    const QSet<QString> shared = tokensOfOthers(footprint, others);
    footprint.matchTokens.removeIf([&shared](const QString& token) { return shared.contains(token); });
    return footprint;
}

OtherApplicationClaims::OtherApplicationClaims(const AppRemovalFootprint& own,
                                               const SharedFootprints& others)
    : m_bundleIdentifiers(bundleIdentifierNeedles(own, others))
    , m_ownBundlePath(lowercased(own.appBundlePath)) {
    for (const AppRemovalFootprint& other : others) {
        const QString path = lowercased(other.appBundlePath);
        if (!path.isEmpty() && path != m_ownBundlePath)
            m_otherBundlePaths.append(path);
    }
    std::sort(m_otherBundlePaths.begin(), m_otherBundlePaths.end());
    m_ownTokensOnly =
        std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(withoutSharedTokens(own, others)));
}

bool OtherApplicationClaims::nameBelongsToAnother(QStringView lowercasedName) const {
    QStringList own, other;
    m_bundleIdentifiers.findAtWordEdges(lowercasedName, [&](const QString& text, unsigned sets) {
        // An identifier that this application has too is its own.
        ((sets & ownSet) ? own : other).append(text);
        return false;
    });
    if (other.isEmpty())
        return false;
    return std::all_of(own.cbegin(), own.cend(), [&other](const QString& mine) {
        return std::any_of(other.cbegin(), other.cend(),
                           [&mine](const QString& theirs) { return containsAtWordEdges(theirs, mine); });
    });
}

bool OtherApplicationClaims::programBelongsToAnother(QStringView lowercasedProgram) const {
    // The longest bundle path that holds the program decides: this application's, or another's.
    for (qsizetype end = lowercasedProgram.size(); end > 0; end = lowercasedProgram.lastIndexOf(QLatin1Char('/'), end - 1)) {
        const QStringView folder = lowercasedProgram.first(end);
        if (folder == m_ownBundlePath)
            return false;
        if (std::binary_search(m_otherBundlePaths.cbegin(), m_otherBundlePaths.cend(), folder,
                               [](const auto& a, const auto& b) { return QStringView(a) < QStringView(b); }))
            return true;
    }
    return false;
}
