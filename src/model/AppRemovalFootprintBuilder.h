#pragma once

#include "model/AppRemovalFootprint.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// Reads one application bundle and produces its removal footprint: what the application and the bundles
// nested in it (first-level extensions and login items) are called and identified by. It only reads, and
// whatever cannot be read contributes nothing. Safe to use from several threads at once.
class AppRemovalFootprintBuilder {
public:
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
};
