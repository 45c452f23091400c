#pragma once

#include "model/AppRemovalFootprint.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class RegularFile;

// Reads one application bundle and produces its removal footprint: what the application and the bundles
// nested in it (first-level extensions and login items) are called and identified by. It only reads, and
// whatever cannot be read contributes nothing. Safe to use from several threads at once.
class AppRemovalFootprintBuilder {
public:
    // Opens a file of the bundle for reading. The default opens the path as it is; the privileged helper
    // opens as the signed-in user, through no link.
    using FileOpener = std::function<std::unique_ptr<RegularFile>(const QString& path)>;

    AppRemovalFootprintBuilder() = default;
    explicit AppRemovalFootprintBuilder(FileOpener opener);

    struct BundleURLs {
        QList<QUrl> allBundles; // the application first, then its extensions and login items
        QList<QUrl> appExtensions;
        QList<QUrl> loginItems;
    };

    AppRemovalFootprint build(const QUrl& appURL, const QString& name, const QString& bundleID) const;

    BundleURLs collectBundleURLs(const QUrl& appURL) const;
    std::optional<QVariantMap> entitlementsFromSignature(const QUrl& bundleURL) const;
    std::optional<QVariantMap> entitlementsFromPropertyList(const QUrl& bundleURL) const;

    // A property-list file whose root is a dictionary (XML or binary); none for anything else, including
    // files that are not regular or are implausibly large.
    static std::optional<QVariantMap> readDictionary(const QString& path);

private:
    std::unique_ptr<RegularFile> open(const QString& path) const;
    std::optional<QVariantMap> dictionaryAt(const QString& path) const;

    FileOpener m_opener;
};
