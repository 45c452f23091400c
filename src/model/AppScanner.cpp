#include "AppScanner.h"

#include "model/CachedApp.h"
#include "model/ModelLog.h"
#include "model/SizeCalculator.h"
#include "model/StandardizedPath.h"
#include "platform/BackgroundPool.h"
#include "platform/CaseInsensitiveCollator.h"
#include "platform/MetadataQuery.h"
#include "platform/Workspace.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSet>
#include <QtConcurrent>
#include <QtMath>

#include <algorithm>
#include <atomic>

struct AppScanner::Shared {
    AppRemovalFootprintBuilder footprintBuilder;
};

namespace {

constexpr int iconSize = 48;

std::optional<QString> stringValue(const std::optional<QVariantMap>& info, const char* key) {
    if (!info)
        return std::nullopt;
    const auto it = info->constFind(QLatin1String(key));
    if (it == info->cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

// The fields read from the information property list, with their fallbacks.
struct Identity {
    QString name;
    QString bundleID;
    std::optional<QString> version;
};

Identity resolveIdentity(const QUrl& url, const std::optional<QVariantMap>& info) {
    // Standardized, so that a folder URL ending in "/" still has a last component.
    const QFileInfo file(standardizedPath(url));
    Identity identity;
    identity.name = stringValue(info, "CFBundleDisplayName")
                        .value_or(stringValue(info, "CFBundleName").value_or(file.completeBaseName()));
    identity.bundleID = stringValue(info, "CFBundleIdentifier").value_or(file.fileName());
    identity.version = stringValue(info, "CFBundleShortVersionString");
    if (!identity.version)
        identity.version = stringValue(info, "CFBundleVersion");
    return identity;
}

InstalledApp makeRecord(const QUrl& url, const Identity& identity, QImage icon, qint64 size,
                        const AppRemovalFootprintBuilder& builder) {
    InstalledApp app;
    app.id = standardizedPath(url);
    app.name = identity.name;
    app.bundleID = identity.bundleID;
    app.path = url;
    app.version = identity.version;
    app.icon = std::move(icon);
    app.size = size;
    app.installedAt = CachedApp::contentModificationDate(url.toLocalFile());
    app.isAppleApp = identity.bundleID.startsWith(QLatin1String("com.apple."));
    app.removalFootprint = builder.build(url, identity.name, identity.bundleID);
    return app;
}

std::optional<InstalledApp> inspect(const AppRemovalFootprintBuilder& builder, const QUrl& url,
                                    qreal pixelRatio) {
    if (!AppScanner::isApplicationBundleURL(url))
        return std::nullopt;
    const Identity identity = resolveIdentity(url, AppScanner::readInfoPlist(url));
    return makeRecord(url, identity, AppScanner::loadIcon(url, pixelRatio), -1, builder);
}

// One bundle's task on the pool: whatever goes wrong in it leaves that bundle out of the list, said in
// the log, and the rest of the scan goes on; an exception would otherwise end the whole scan.
std::optional<InstalledApp> inspectGuarded(const AppRemovalFootprintBuilder& builder, const QUrl& url,
                                           qreal pixelRatio) {
    try {
        return inspect(builder, url, pixelRatio);
    } catch (const std::exception& exception) {
        qCWarning(modelLog) << "Skipped the bundle" << url.toLocalFile()
                            << "in the scan:" << exception.what();
    } catch (...) {
        qCWarning(modelLog) << "Skipped the bundle" << url.toLocalFile() << "in the scan";
    }
    return std::nullopt;
}

void appendUnique(QList<QUrl>& list, QSet<QString>& seen, const QUrl& url) {
    const QUrl standardized = standardizedFileUrl(url);
    const QString path = standardized.path();
    if (!seen.contains(path)) {
        seen.insert(path);
        list.append(standardized);
    }
}

QList<QUrl> indexedURLs(const MetadataQuery& query, const QStringList& scanPaths) {
    QStringList scopes;
    for (const QString& path : scanPaths)
        scopes.append(AppScanner::expandTilde(path));
    QList<QUrl> urls;
    for (const QString& path : query.applicationBundlePaths(scopes))
        urls.append(standardizedFileUrl(QUrl::fromLocalFile(path)));
    return urls;
}

QList<QUrl> listedURLs(const QStringList& scanPaths) {
    QList<QUrl> urls;
    QSet<QString> seen;
    for (const QString& scanPath : scanPaths) {
        const QString folder = AppScanner::expandTilde(scanPath);
        if (!QFileInfo(folder).isDir())
            continue;
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QString& name : names) {
            if (QFileInfo(name).suffix().toLower() == QLatin1String("app"))
                appendUnique(urls, seen, QUrl::fromLocalFile(folder + QLatin1Char('/') + name));
        }
    }
    return urls;
}

} // namespace

AppScanner::AppScanner(SizeCalculator& sizeCalculator, QStringList scanPaths,
                       std::shared_ptr<const MetadataQuery> metadataQuery,
                       AppRemovalFootprintBuilder footprintBuilder)
    : m_sizeCalculator(&sizeCalculator)
    , m_scanPaths(std::move(scanPaths))
    , m_metadataQuery(metadataQuery ? std::move(metadataQuery) : MetadataQuery::emptyIndex())
    , m_shared(std::make_shared<const Shared>(Shared{footprintBuilder})) {}

AppScanner::~AppScanner() = default;

QStringList AppScanner::defaultScanPaths() {
    return {QStringLiteral("/Applications"), QStringLiteral("~/Applications")};
}

QString AppScanner::expandTilde(const QString& path) {
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

std::optional<QVariantMap> AppScanner::readInfoPlist(const QUrl& bundleURL) {
    return AppRemovalFootprintBuilder::readDictionary(bundleURL.toLocalFile() +
                                                      QLatin1String("/Contents/Info.plist"));
}

qreal AppScanner::screenPixelRatio() {
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application ? std::max<qreal>(1, application->devicePixelRatio()) : 1;
}

QImage AppScanner::loadIcon(const QUrl& bundleURL, qreal pixelRatio) {
    // As many pixels as the screen shows in 48 points, from the element that fits them.
    const int pixels = qCeil(iconSize * pixelRatio);
    const QImage source = Workspace::icon(bundleURL.toLocalFile(), pixels);
    QImage icon(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    icon.setDevicePixelRatio(qreal(pixels) / iconSize);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(0, 0, iconSize, iconSize), source);
    return icon;
}

QList<QUrl> AppScanner::spotlightApplicationURLs() const {
    return indexedURLs(*m_metadataQuery, m_scanPaths);
}

QList<QUrl> AppScanner::folderApplicationURLs() const {
    return listedURLs(m_scanPaths);
}

std::optional<InstalledApp> AppScanner::makeInstalledApp(const QUrl& bundleURL) const {
    return inspect(m_shared->footprintBuilder, bundleURL, 1);
}

QCoro::Task<QList<InstalledApp>> AppScanner::scanApplications(bool includeSystemApps) const {
    // The theme's generic icon and the screens can only be asked here, on the caller's thread.
    Workspace::genericIcon();
    const qreal pixelRatio = screenPixelRatio();
    // From the first suspension on the scanner may be gone: only locals are used.
    const std::weak_ptr<const Shared> shared = m_shared;

    // The index and the listing together; with nothing indexed, the listing alone. Walking hundreds of
    // bundles would freeze the caller's thread, so both run on the pool while the caller waits.
    QFuture<QList<QUrl>> gathering =
        QtConcurrent::run(backgroundPool(), [query = m_metadataQuery, scanPaths = m_scanPaths] {
            QList<QUrl> urls;
            QSet<QString> seen;
            for (const QUrl& url : indexedURLs(*query, scanPaths) + listedURLs(scanPaths))
                appendUnique(urls, seen, url);
            return urls;
        });
    const QList<QUrl> bundles = co_await gathering;

    // One task per bundle, then the records in the order the tasks finished, ordered by name. Starting
    // thousands of tasks and ordering thousands of records by their localized names would stall the
    // caller's thread too: all of it runs on the pool, from one task.
    QFuture<QList<InstalledApp>> scanning =
        QtConcurrent::run(backgroundPool(), [shared, bundles, includeSystemApps, pixelRatio] {
            using Outcome = std::pair<int, std::optional<InstalledApp>>; // finishing position, record
            std::atomic<int> finished = 0;
            QList<Outcome> outcomes =
                QtConcurrent::blockingMapped<QList<Outcome>>(backgroundPool(), bundles, [&](const QUrl& url) {
                    const auto scanner = shared.lock();
                    auto record =
                        scanner ? inspectGuarded(scanner->footprintBuilder, url, pixelRatio) : std::nullopt;
                    return Outcome{finished.fetch_add(1), std::move(record)};
                });
            std::sort(outcomes.begin(), outcomes.end(),
                      [](const Outcome& a, const Outcome& b) { return a.first < b.first; });
            QList<InstalledApp> apps;
            apps.reserve(outcomes.size());
            for (Outcome& outcome : outcomes) {
                if (outcome.second && (includeSystemApps || !outcome.second->isAppleApp))
                    apps.append(std::move(*outcome.second));
            }
            const CaseInsensitiveCollator collator;
            std::stable_sort(apps.begin(), apps.end(),
                             [&collator](const InstalledApp& a, const InstalledApp& b) {
                                 return collator.compare(a.name, b.name) < 0;
                             });
            return apps;
        });
    QList<InstalledApp> apps = co_await scanning;
    co_return apps;
}

QCoro::Task<std::optional<InstalledApp>> AppScanner::scanApplication(QUrl bundleURL) const {
    if (!isApplicationBundleURL(bundleURL))
        co_return std::nullopt;
    const Identity identity = resolveIdentity(bundleURL, readInfoPlist(bundleURL));
    QImage icon = loadIcon(bundleURL, screenPixelRatio());
    const std::shared_ptr<const Shared> shared = m_shared;
    QFuture<qint64> sizing = m_sizeCalculator->size(bundleURL);
    const qint64 size = co_await sizing;
    co_return makeRecord(bundleURL, identity, std::move(icon), size, shared->footprintBuilder);
}

bool AppScanner::isApplicationBundleURL(const QUrl& url) {
    // Standardized first: a folder's URL may end in "/".
    return QFileInfo(standardizedPath(url)).suffix().toLower() == QLatin1String("app");
}
