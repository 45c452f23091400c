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

// An empty needle is never found.
bool containsText(QStringView haystack, const QString& needle) {
    return !needle.isEmpty() && haystack.contains(needle);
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
        if (containsText(lowercasedString, ids.bundlePathPrefix))
            return true;
        if (prepared.lowercasedExactNeedles.anyFoundIn(lowercasedString))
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
    for (const QString& identifier : footprint.bundleIdentifiers) {
        insertNonEmpty(identifiers.normalizedBundleIdentifiers, compactForm(identifier));
        insertNonEmpty(identifiers.lowercasedBundleIdentifiers, lowercased(identifier));
        insertNonEmpty(identifiers.applicationScriptIdentifiers, lowercased(identifier));
        insertNonEmpty(identifiers.containerIdentifiers, lowercased(identifier));
    }
    for (const QString& identifier : footprint.appGroupIdentifiers) {
        insertNonEmpty(identifiers.applicationScriptIdentifiers, lowercased(identifier));
        insertNonEmpty(identifiers.containerIdentifiers, lowercased(identifier));
    }
    for (const QString& identifier : footprint.allIdentifiers()) {
        insertNonEmpty(identifiers.normalizedExactIdentifiers, compactForm(identifier));
        insertNonEmpty(identifiers.lowercasedExactIdentifiers, lowercased(identifier));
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
    if (identifiers.lowercasedExactNeedles.anyFoundIn(stem))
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
    for (const QString& string : m_strings)
        m_lengths |= quint64(1) << (string.size() & 63);
}

qsizetype PreparedMatchIdentifiers::StringSet::indexOf(QStringView text) const {
    if (!(m_lengths >> (text.size() & 63) & 1))
        return -1;
    for (qsizetype i = 0; i < m_strings.size(); ++i) {
        if (m_strings.at(i) == text)
            return i;
    }
    return -1;
}

PreparedMatchIdentifiers::Needles::Needles(std::initializer_list<const QSet<QString>*> sets) {
    unsigned bit = 1;
    for (const QSet<QString>* set : sets) {
        for (const QString& text : *set) {
            if (text.isEmpty())
                continue;
            const qsizetype known = m_texts.indexOf(text);
            if (known >= 0) {
                m_sets[known] |= bit;
                continue;
            }
            m_texts.append(text);
            m_sets.append(bit);
        }
        bit <<= 1;
    }
    std::array<QList<qsizetype>, slotCount> bySlot;
    for (qsizetype index = 0; index < m_texts.size(); ++index) {
        const QString& text = m_texts.at(index);
        if (text.size() == 1)
            m_single.append(index);
        else
            bySlot[slot(text.at(0), text.at(1))].append(index);
    }
    for (int pair = 0; pair < slotCount; ++pair) {
        m_filedFrom[pair] = int(m_filed.size());
        m_filed.append(bySlot[pair]);
    }
    m_filedFrom[slotCount] = int(m_filed.size());
}

PreparedMatchIdentifiers::PreparedMatchIdentifiers(MatchIdentifiers identifiers)
    : applicationScriptIdentifiers(identifiers.applicationScriptIdentifiers)
    , containerIdentifiers(identifiers.containerIdentifiers)
    , appNameVariants(identifiers.appNameVariants)
    , normalizedExactIdentifiers(identifiers.normalizedExactIdentifiers)
    , lowercasedExactIdentifiers(identifiers.lowercasedExactIdentifiers)
    , matchTokens(identifiers.matchTokens)
    , nameNeedles{&identifiers.lowercasedBundleIdentifiers, &identifiers.matchTokens}
    , compactNeedles{&identifiers.normalizedBundleIdentifiers, &identifiers.matchTokens}
    , lowercasedExactNeedles{&identifiers.lowercasedExactIdentifiers}
    , m_identifiers(std::move(identifiers)) {}

namespace {

// Tests 3 to 8 and 10, cheapest first; the folder's kind is given. lowercasedBelow is the part of the
// entry's path below the search folder when that is more than the name, else null.
bool nameTestsHold(const PreparedMatchIdentifiers& ids, bool applicationScripts, bool containers,
                   const QString& lowercasedName, const QString& compactName, const QString* lowercasedBelow) {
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
    if (!lowercasedBelow)
        return ids.nameNeedles.find(lowercasedName, tests(true)) ||
               ids.compactNeedles.find(compactName, tests(true));
    // The name begins with a bundle identifier, or the part below the folder contains one.
    for (const QString& identifier : ids.identifiers().lowercasedBundleIdentifiers) {
        if (!identifier.isEmpty() && lowercasedName.startsWith(identifier))
            return true;
    }
    return ids.nameNeedles.find(*lowercasedBelow, tests(true)) ||
           ids.compactNeedles.find(compactName, tests(true)) ||
           ids.nameNeedles.find(lowercasedName, tests(false));
}

} // namespace

bool matchesLeftover(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                     const AppRemovalFootprint& footprint, const MatchIdentifiers* identifiers) {
    const PreparedMatchIdentifiers ids(identifiers ? *identifiers : makeMatchIdentifiers(footprint));

    const QString compactName = compactForm(name);
    const QString lowercasedName = lowercased(name);
    const QString lowercasedPath = lowercased(path);
    // Which kind of folder holds the entry (application scripts, containers) needs the whole path;
    // every test of ownership looks only below the search folder.
    const QString below = pathBelow(name, path, searchFolder);
    const QString lowercasedBelow = lowercased(below);

    // The tests are independent, so the cheap ones run first and files are read last.
    if (nameTestsHold(ids, isLowercasedApplicationScriptsPath(lowercasedPath),
                      isLowercasedContainerPath(lowercasedPath), lowercasedName, compactName,
                      below == name ? nullptr : &lowercasedBelow))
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
                                             std::shared_ptr<const PreparedMatchIdentifiers> identifiers)
    : m_folder(folder)
    , m_type(type)
    , m_footprint(footprint)
    , m_prepared(std::move(identifiers)) {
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

QString LeftoverFolderMatcher::entryPath(const QString& name) const {
    return m_folder + QLatin1Char('/') + name;
}

bool LeftoverFolderMatcher::matches(const QString& name) {
    if (!m_nameIsPathBelow)
        return matchesLeftover(name, entryPath(name), m_folder, m_type, m_footprint,
                               &m_prepared->identifiers());
    m_forms.assign(name);
    if (nameTestsHold(*m_prepared, m_applicationScripts, m_containers, m_forms.lowercased(), m_forms.compact(),
                      nullptr))
        return true;
    // The shared-token test needs no second look: each word of a name is a run of letters and digits of
    // its folded form with blanks put in, so it lies inside the compact form, as the compact form itself
    // does; two match tokens among its tokens are two contained in it, which the tests above rule out.

    if (m_launchAgents && launchAgentContentMatches(QUrl::fromLocalFile(entryPath(name)), *m_prepared))
        return true;
    if (m_nativeMessagingHosts && hasJsonExtension(name) &&
        manifestContentMatches(QUrl::fromLocalFile(entryPath(name)), *m_prepared))
        return true;
    return false;
}
