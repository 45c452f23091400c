#include "LeftoverMatching.h"

#include "model/TextRules.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Lowercased and composed, so that "contains" and "holds" treat canonically equivalent text alike.
QString lowercased(const QString& text) {
    return canonicalForm(text.toLower());
}

// An empty needle is never found.
bool containsText(const QString& haystack, const QString& needle) {
    return !needle.isEmpty() && haystack.contains(needle);
}

bool containsAny(const QString& haystack, const QSet<QString>& needles) {
    for (const QString& needle : needles) {
        if (containsText(haystack, needle))
            return true;
    }
    return false;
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

// The bytes of a regular file of bounded size. Folders, devices and pipes are not read: a pipe in a
// LaunchAgents folder would otherwise stall the search.
std::optional<QByteArray> readRegistrationFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maximumRegistrationFileSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maximumRegistrationFileSize + 1);
    if (bytes.size() > maximumRegistrationFileSize || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The content rule shared by launch agents and manifests, on a dictionary already read.
bool dictionaryMatches(const QVariant& dictionary, const MatchIdentifiers& identifiers) {
    QStringList strings = collectStrings(dictionary);
    for (QString& string : strings)
        string = lowercased(string);
    for (const QString& string : strings) {
        if (containsText(string, identifiers.bundlePathPrefix))
            return true;
    }
    for (const QString& string : strings) {
        if (containsAny(string, identifiers.lowercasedExactIdentifiers))
            return true;
    }
    QSet<QString> tokens;
    for (const QString& string : strings)
        tokens.unite(leftoverTokens(string));
    return sharesTwoTokens(tokens, identifiers.matchTokens);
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
    return type == FileType::helper && lowercased(path).contains(QLatin1String("/launchagents/"));
}

bool isNativeMessagingManifestPath(const QString& path, FileType type) {
    return type == FileType::helper && lowercased(path).contains(QLatin1String("/nativemessaginghosts/")) &&
           QFileInfo(path).suffix().toLower() == QLatin1String("json");
}

bool isContainerPath(const QString& path) {
    return isLowercasedContainerPath(lowercased(path));
}

bool launchAgentContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers) {
    const auto bytes = readRegistrationFile(fileURL.toLocalFile());
    if (!bytes)
        return false;
    const auto value = PropertyList::read(*bytes);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return false;
    return dictionaryMatches(*value, identifiers);
}

bool manifestContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers) {
    const QString path = fileURL.toLocalFile();
    // A manifest named after the application is taken without reading it.
    if (containsAny(lowercased(QFileInfo(path).completeBaseName()), identifiers.lowercasedExactIdentifiers))
        return true;
    const auto bytes = readRegistrationFile(path);
    if (!bytes)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    return dictionaryMatches(document.object().toVariantMap(), identifiers);
}

bool matchesLeftover(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                     const AppRemovalFootprint& footprint, const MatchIdentifiers* identifiers) {
    MatchIdentifiers built;
    if (!identifiers) {
        built = makeMatchIdentifiers(footprint);
        identifiers = &built;
    }
    const MatchIdentifiers& ids = *identifiers;

    const QString compactName = compactForm(name);
    const QString lowercasedName = lowercased(name);
    const QString lowercasedPath = lowercased(path);
    // Which kind of folder holds the entry (application scripts, containers) needs the whole path;
    // every test of ownership looks only below the search folder.
    const QString below = pathBelow(name, path, searchFolder);
    const QString lowercasedBelow = lowercased(below);

    // The tests are independent, so the cheap ones run first and files are read last.
    if (lowercasedPath.contains(QLatin1String("/application scripts/")) &&
        ids.applicationScriptIdentifiers.contains(lowercasedName))
        return true;
    if (isLowercasedContainerPath(lowercasedPath) && ids.containerIdentifiers.contains(lowercasedName))
        return true;
    for (const QString& identifier : ids.lowercasedBundleIdentifiers) {
        if (lowercasedName.startsWith(identifier) || containsText(lowercasedBelow, identifier))
            return true;
    }
    if (containsAny(compactName, ids.normalizedBundleIdentifiers))
        return true;
    if (ids.appNameVariants.contains(compactName) || ids.appNameVariants.contains(lowercasedName))
        return true;
    if (ids.normalizedExactIdentifiers.contains(compactName) ||
        ids.lowercasedExactIdentifiers.contains(lowercasedName))
        return true;

    int contained = 0;
    for (const QString& token : ids.matchTokens) {
        if (containsText(compactName, token) || containsText(lowercasedName, token) ||
            containsText(lowercasedBelow, token)) {
            if (++contained > 1)
                return true;
        }
    }

    QSet<QString> entryTokens = leftoverTokens(name);
    if (below != name)
        entryTokens.unite(leftoverTokens(below));
    if (sharesTwoTokens(entryTokens, ids.matchTokens))
        return true;

    if (isLaunchAgentPath(path, type) && launchAgentContentMatches(QUrl::fromLocalFile(path), ids))
        return true;
    if (isNativeMessagingManifestPath(path, type) && manifestContentMatches(QUrl::fromLocalFile(path), ids))
        return true;
    return false;
}
