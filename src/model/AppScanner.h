#pragma once

#include "model/AppRemovalFootprintBuilder.h"
#include "model/InstalledApp.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class MetadataQuery;
class SizeCalculator;

// Finds the application bundles in the scan paths and describes each as an InstalledApp. Two sources
// find them: the metadata index over the scan paths (any depth) and a one-level listing of each scan
// path (what the index has not seen). Keeps nothing between calls.
class AppScanner {
public:
    // A leading "~" of a scan path stands for the home folder. Without a metadata index only the listing
    // finds bundles.
    AppScanner(SizeCalculator& sizeCalculator, QStringList scanPaths,
               std::shared_ptr<const MetadataQuery> metadataQuery,
               AppRemovalFootprintBuilder footprintBuilder = {});
    ~AppScanner();
    AppScanner(const AppScanner&) = delete;
    AppScanner& operator=(const AppScanner&) = delete;

    // "/Applications", then "~/Applications".
    static QStringList defaultScanPaths();

    SizeCalculator& sizeCalculator() const { return *m_sizeCalculator; }
    const QStringList& scanPaths() const { return m_scanPaths; }

    // Every installed application sorted by name (localized, case-insensitive), sizes not computed (-1).
    // The index query, the listing and the sort run on the caller's thread; the per-bundle work runs in
    // parallel on the global thread pool while the caller is suspended.
    QCoro::Task<QList<InstalledApp>> scanApplications(bool includeSystemApps) const;

    // One bundle, sized through the calculator; none when the URL does not name an ".app".
    QCoro::Task<std::optional<InstalledApp>> scanApplication(QUrl bundleURL) const;

    QList<QUrl> spotlightApplicationURLs() const;
    QList<QUrl> folderApplicationURLs() const;
    // Size -1, the icon at a pixel ratio of 1; none when the URL does not name an ".app". Safe on any
    // thread.
    std::optional<InstalledApp> makeInstalledApp(const QUrl& bundleURL) const;

    static std::optional<QVariantMap> readInfoPlist(const QUrl& bundleURL);
    // The workspace icon of the bundle redrawn at 48 x 48 points, as many pixels as pixelRatio asks (96
    // at a scale of 2), from the icon's element that fits them. Safe on any thread.
    static QImage loadIcon(const QUrl& bundleURL, qreal pixelRatio);
    // The highest device pixel ratio of the screens, 1 without a GUI; asked on the GUI thread only.
    static qreal screenPixelRatio();
    static QString expandTilde(const QString& path);
    // Whether the URL is named like an application bundle: its extension, lower-cased, is "app".
    static bool isApplicationBundleURL(const QUrl& url);

private:
    struct Shared;

    SizeCalculator* m_sizeCalculator;
    QStringList m_scanPaths;
    std::shared_ptr<const MetadataQuery> m_metadataQuery;
    std::shared_ptr<const Shared> m_shared; // what the workers hold, weakly
};
