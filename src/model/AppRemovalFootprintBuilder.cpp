/*
 * Builds an application's removal footprint by walking its bundle: the application itself plus the
 * first-level entries ending in ".appex" under Contents/PlugIns and ".app" under
 * Contents/Library/LoginItems. For each bundle it reads Info.plist for the identifier, a name and
 * the executable. It then takes application groups from the entitlements in that executable's
 * signature, falling back to an entitlements property list. Info.plist, entitlements and
 * executable files are opened through open, so an injected FileOpener decides how they are
 * reached. The directory listings and the static readDictionary do not go through it. Every
 * collected list passes through AppRemovalFootprint's normalizers before the footprint is
 * assembled.
 */
#include "AppRemovalFootprintBuilder.h"

#include "model/StandardizedPath.h"
#include "platform/CodeSignature.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString applicationGroupsKey = QStringLiteral("com.apple.security.application-groups");

// Plain code-point order, not localized.
bool pathPrecedes(const QUrl& a, const QUrl& b) {
    // Comparing UCS-4 lists gives code-point order, which comparing QString's UTF-16 units would
    // not for characters beyond the Basic Multilingual Plane.
    const QList<uint> pa = a.path().toUcs4();
    const QList<uint> pb = b.path().toUcs4();
    return pa < pb;
}

// Standardized, without duplicates, sorted by path.
QList<QUrl> normalized(const QList<QUrl>& urls) {
    QList<QUrl> result;
    result.reserve(urls.size());
    for (const QUrl& url : urls)
        result.append(standardizedFileUrl(url));
    std::sort(result.begin(), result.end(), pathPrecedes);
    // std::unique only drops adjacent equals, so the sort by path must come first.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// The visible entries of a folder, one level deep, taken on their name alone.
QList<QUrl> entriesWithExtension(const QString& folder, QLatin1String extension) {
    QList<QUrl> result;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        // Only the text after the last dot counts, lowercased: "a.b.APPEX" matches "appex". A
        // plain file with that suffix is taken as well.
        if (QFileInfo(name).suffix().toLower() == extension)
            result.append(QUrl::fromLocalFile(folder + QLatin1Char('/') + name));
    }
    return result;
}

std::optional<QString> stringValue(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    // A key that is present but not a string, such as a number, counts as absent.
    if (it == map.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

} // namespace

namespace {

std::optional<QVariantMap> dictionaryIn(RegularFile& file) {
    const auto bytes = file.readAll(RegularFile::propertyListLimit);
    // An unreadable file, or one past the limit, yields no bytes and is never parsed.
    const auto value = bytes ? PropertyList::read(*bytes) : std::nullopt;
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

} // namespace

AppRemovalFootprintBuilder::AppRemovalFootprintBuilder(FileOpener opener)
    : m_opener(std::move(opener)) {}

std::optional<QVariantMap> AppRemovalFootprintBuilder::readDictionary(const QString& path) {
    RegularFile file(path);
    return dictionaryIn(file);
}

std::unique_ptr<RegularFile> AppRemovalFootprintBuilder::open(const QString& path) const {
    // Without an opener, the path is opened directly. An opener that returns null makes
    // dictionaryAt yield none.
    return m_opener ? m_opener(path) : std::make_unique<RegularFile>(path);
}

std::optional<QVariantMap> AppRemovalFootprintBuilder::dictionaryAt(const QString& path) const {
    const std::unique_ptr<RegularFile> file = open(path);
    return file ? dictionaryIn(*file) : std::nullopt;
}

AppRemovalFootprintBuilder::BundleURLs
AppRemovalFootprintBuilder::collectBundleURLs(const QUrl& appURL) const {
    const QString app = standardizedPath(appURL);
    BundleURLs urls;
    urls.appExtensions =
        normalized(entriesWithExtension(app + QLatin1String("/Contents/PlugIns"), QLatin1String("appex")));
    urls.loginItems = normalized(
        entriesWithExtension(app + QLatin1String("/Contents/Library/LoginItems"), QLatin1String("app")));
    urls.allBundles =
        normalized(QList<QUrl>{QUrl::fromLocalFile(app)} + urls.appExtensions + urls.loginItems);
    return urls;
}

std::optional<QVariantMap>
AppRemovalFootprintBuilder::entitlementsFromSignature(const QUrl& bundleURL) const {
    return CodeSignature::entitlements(standardizedPath(bundleURL));
}

std::optional<QVariantMap>
AppRemovalFootprintBuilder::entitlementsFromPropertyList(const QUrl& bundleURL) const {
    const QString bundle = standardizedPath(bundleURL);
    // The first candidate whose root is a dictionary wins. A later file is not read once an
    // earlier one parses.
    for (const char* candidate :
         {"/Contents/Entitlements.plist", "/Contents/Resources/Entitlements.plist", "/Entitlements.plist"}) {
        if (auto entitlements = dictionaryAt(bundle + QLatin1String(candidate)))
            return entitlements;
    }
    return std::nullopt;
}

AppRemovalFootprint AppRemovalFootprintBuilder::build(const QUrl& appURL, const QString& name,
                                                      const QString& bundleID) const {
    const BundleURLs urls = collectBundleURLs(appURL);
    // The caller's name and identifier seed the lists, so they survive even when no Info.plist can
    // be read.
    QStringList knownNames{name};
    QStringList bundleIdentifiers{bundleID};
    QStringList appGroupIdentifiers;
    QStringList executableNames;

    for (const QUrl& bundleURL : urls.allBundles) {
        const QString bundle = bundleURL.path();
        const auto info = dictionaryAt(bundle + QLatin1String("/Contents/Info.plist"));
        if (info) {
            if (auto identifier = stringValue(*info, QStringLiteral("CFBundleIdentifier")))
                bundleIdentifiers.append(*identifier);
            // CFBundleName is used only when CFBundleDisplayName is missing or not a string.
            if (auto displayName = stringValue(*info, QStringLiteral("CFBundleDisplayName")))
                knownNames.append(*displayName);
            else if (auto bundleName = stringValue(*info, QStringLiteral("CFBundleName")))
                knownNames.append(*bundleName);
            if (auto executable = stringValue(*info, QStringLiteral("CFBundleExecutable")))
                executableNames.append(*executable);
        }
        // The information dictionary just read names the executable whose signature holds them.
        const std::optional<QString> executable =
            info ? CodeSignature::mainExecutablePath(bundle, *info) : std::nullopt;
        // The executable is opened through the opener too, so its signature is read the same way
        // the property lists are.
        const std::unique_ptr<RegularFile> file = executable ? open(*executable) : nullptr;
        auto entitlements = file ? CodeSignature::entitlementsOfFile(*file) : std::nullopt;
        // The entitlements property list is consulted only when the signature yields no
        // dictionary.
        if (!entitlements)
            entitlements = entitlementsFromPropertyList(bundleURL);
        if (!entitlements)
            continue;
        const QVariant groups = entitlements->value(applicationGroupsKey);
        if (groups.typeId() != QMetaType::QVariantList)
            continue;
        QStringList strings;
        bool allStrings = true;
        // The list is taken all or nothing: ["group.a", 3] contributes no group from this bundle.
        for (const QVariant& group : groups.toList()) {
            if (group.typeId() != QMetaType::QString) {
                allStrings = false;
                break;
            }
            strings.append(group.toString());
        }
        if (allStrings)
            appGroupIdentifiers += strings;
    }

    QStringList extensionPaths;
    for (const QUrl& url : urls.appExtensions)
        extensionPaths.append(url.path());
    QStringList loginItemPaths;
    for (const QUrl& url : urls.loginItems)
        loginItemPaths.append(url.path());

    AppRemovalFootprint footprint;
    footprint.appBundlePath = standardizedPath(appURL);
    footprint.knownNames = AppRemovalFootprint::normalizeStrings(knownNames);
    footprint.bundleIdentifiers = AppRemovalFootprint::normalizeStrings(bundleIdentifiers);
    footprint.appGroupIdentifiers = AppRemovalFootprint::normalizeStrings(appGroupIdentifiers);
    footprint.executableNames = AppRemovalFootprint::normalizeStrings(executableNames);
    footprint.appExtensionPaths = AppRemovalFootprint::normalizePaths(extensionPaths);
    footprint.loginItemPaths = AppRemovalFootprint::normalizePaths(loginItemPaths);
    // Tokens are made from the raw lists, before normalization, and only the resulting tokens are
    // normalized.
    footprint.matchTokens = AppRemovalFootprint::normalizeStrings(AppRemovalFootprint::makeMatchTokens(
        knownNames, bundleIdentifiers, appGroupIdentifiers, executableNames));
    return footprint;
}
