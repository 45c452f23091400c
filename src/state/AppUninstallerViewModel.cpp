// The application list and the observable properties; the leftover scan with the selection edits and
// drops, and the uninstall, have files of their own.
#include "AppUninstallerViewModel.h"

#include "cleanup/CleanupLog.h"
#include "model/AppScanner.h"
#include "model/CachedApp.h"
#include "model/SizeCalculator.h"
#include "model/StandardizedPath.h"
#include "model/TextRules.h"
#include "platform/BackgroundPool.h"
#include "platform/CaseInsensitiveCollator.h"
#include "platform/Workspace.h"
#include "state/AppSettings.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>

AppUninstallerViewModel::AppUninstallerViewModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {
    m_scanCacheQueue.setMaxThreadCount(1);
}

AppUninstallerViewModel::~AppUninstallerViewModel() {
    if (m_sizeCalculationCancelled)
        m_sizeCalculationCancelled->store(true);
}

// MARK: the application list

namespace {

QSet<QString> idsWithLeftovers(const SharedApps& apps) {
    QSet<QString> ids;
    for (const InstalledApp& app : apps)
        if (!app.relatedFiles.isEmpty())
            ids.insert(app.id);
    return ids;
}

// A scanned record that equals the one on show, its icon's pixels included, is published as that very
// record: the views then pass over it instead of comparing and redrawing thousands of rows.
bool sameAsShown(const InstalledApp& scanned, const InstalledApp& shown) {
    return scanned.sameContent(shown) && scanned.removalFootprint == shown.removalFootprint &&
           scanned.icon.devicePixelRatio() == shown.icon.devicePixelRatio() && scanned.icon == shown.icon;
}

// A cached entry is shown only while a bundle stands at its path and the footprint it carries is that
// bundle's: an entry from another home, or one whose path was edited, would otherwise lend one bundle's
// identity (and leftovers) to another.
bool bundleIsWhereItSays(const CachedApp& entry) {
    if (!QFileInfo(entry.path).isDir())
        return false;
    const QString recorded = entry.removalFootprint.appBundlePath;
    return recorded.isEmpty() || standardizedPath(recorded) == standardizedPath(entry.path);
}

// A new list and a first selection are each a frame's work for the views: published together, they
// were drawn in one turn of the loop and held the window up for both. A timer's turn between them lets
// the list be drawn first; a posted event would not, as those come before timers in every turn.
QCoro::Task<> turnBeforeSelecting() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

QCoro::Task<> AppUninstallerViewModel::loadApplications() {
    if (m_isScanning)
        co_return;
    setIsScanning(true);
    setScanProgress(0);
    setScanStatusText(tr("Loading Applications"));
    if (m_sizeCalculationCancelled)
        m_sizeCalculationCancelled->store(true);

    // The selection to keep: the one at the start, unless the user picks another while the load runs
    // (the list stays usable meanwhile), which each publication below then keeps instead.
    const auto selectedID = [this] {
        return m_selectedApp ? std::optional<QString>(m_selectedApp->id) : std::nullopt;
    };
    std::optional<QString> preferredID = selectedID();
    std::optional<QString> leftSelected = preferredID; // what this load last left selected
    const auto followUserChoice = [&] {
        if (selectedID() != leftSelected)
            preferredID = selectedID();
    };
    // The model may be destroyed while the load is suspended; every resumption checks first.
    const QPointer<AppUninstallerViewModel> self(this);
    // Reading, decoding and checking hundreds of entries would freeze the window: done off the main
    // thread, in turn with the cache's writes.
    struct CacheRead {
        QList<CachedApp> cached;
        SharedApps quick;
    };
    QFuture<CacheRead> reading =
        QtConcurrent::run(&m_scanCacheQueue, [cache = m_services.scanCache,
                                              showSystemApps = m_services.settings->showSystemApps()] {
            CacheRead read{cache.load(), {}};
            read.quick.reserve(read.cached.size());
            for (const CachedApp& entry : read.cached) {
                if (!bundleIsWhereItSays(entry))
                    continue;
                if (!showSystemApps && entry.isAppleApp)
                    continue;
                const QUrl url = QUrl::fromLocalFile(entry.path);
                read.quick.append(InstalledApp{.id = standardizedPath(url),
                                               .name = entry.name,
                                               .bundleID = entry.bundleID,
                                               .path = url,
                                               .version = entry.version,
                                               .size = entry.size,
                                               .installedAt = entry.installedAt,
                                               .isAppleApp = entry.isAppleApp,
                                               .removalFootprint = entry.removalFootprint});
            }
            return read;
        });
    co_await reading;
    if (!self)
        co_return;
    CacheRead read = reading.takeResult();
    QList<CachedApp> cached = std::move(read.cached);
    SharedApps quick = std::move(read.quick);
    if (!quick.isEmpty()) {
        // Decoding hundreds of icons would freeze the window: they are drawn on the pool, in one batch.
        // The theme's generic icon can only be fetched here, on the main thread.
        Workspace::genericIcon();
        const qreal pixelRatio = AppScanner::screenPixelRatio();
        QFuture<void> drawing =
            QtConcurrent::map(backgroundPool(), quick, [pixelRatio](Shared<InstalledApp>& app) {
                app.edit().icon = AppScanner::loadIcon(app->path, pixelRatio);
            });
        co_await drawing;
        if (!self)
            co_return;
        const QSet<QString> dropped = idsWithLeftovers(m_apps);
        followUserChoice();
        setApps(quick);
        applyFilter();
        leftSelected = selectedID();
        co_await turnBeforeSelecting();
        if (!self)
            co_return;
        followUserChoice();
        reconcileSelection(preferredID);
        leftSelected = selectedID();
        Q_EMIT applicationsReloaded(dropped);
        setScanStatusText(tr("Refreshing…"));
    }

    // The system's own applications are scanned even while hidden: their leftovers are still theirs.
    auto scan = m_services.scanner->scanApplications(true);
    QList<InstalledApp> scanned = co_await std::move(scan);
    if (!self)
        co_return;
    m_hiddenApplications.clear();
    if (!m_services.settings->showSystemApps()) {
        scanned.removeIf([this](const InstalledApp& app) {
            if (app.isAppleApp)
                m_hiddenApplications.append(OtherApplication(app.removalFootprint, app.name));
            return app.isAppleApp;
        });
    }

    // The staleness check reads every bundle's date: off the main thread too.
    QFuture<SharedApps> merging =
        QtConcurrent::run(backgroundPool(), [scanned = std::move(scanned), cached, shown = m_apps] {
            QHash<QString, const CachedApp*> byPath;
            for (const CachedApp& entry : cached) {
                if (!byPath.contains(entry.path))
                    byPath.insert(entry.path, &entry);
            }
            QHash<QString, const Shared<InstalledApp>*> shownByID;
            shownByID.reserve(shown.size());
            for (const Shared<InstalledApp>& app : shown)
                shownByID.insert(app->id, &app);
            SharedApps merged;
            merged.reserve(scanned.size());
            for (InstalledApp app : scanned) {
                const CachedApp* entry = byPath.value(standardizedPath(app.path));
                if (entry && !entry->isStale())
                    app.size = entry->size;
                app.relatedFiles.clear();
                app.suppressedRelatedFilePaths.clear();
                const Shared<InstalledApp>* onShow = shownByID.value(app.id);
                if (onShow && sameAsShown(app, **onShow))
                    merged.append(*onShow);
                else
                    merged.append(std::move(app));
            }
            return merged;
        });
    co_await merging;
    if (!self)
        co_return;
    // Not kept here: a second holder of the list would make the next change of a record copy the list.
    const QSet<QString> dropped = idsWithLeftovers(m_apps);
    followUserChoice();
    setApps(merging.takeResult());
    releaseOnPool(std::move(cached), std::move(quick));
    applyFilter();
    leftSelected = selectedID();
    co_await turnBeforeSelecting();
    if (!self)
        co_return;
    followUserChoice();
    reconcileSelection(preferredID);
    Q_EMIT applicationsReloaded(dropped);
    setIsScanning(false);
    setScanProgress(1);
    setScanStatusText(tr("Scan Complete"));

    QList<qsizetype> unsized;
    for (qsizetype i = 0; i < m_apps.size(); ++i) {
        if (m_apps.at(i)->size < 0)
            unsized.append(i);
    }
    if (unsized.isEmpty()) {
        // The load ends with the cache on disk; from here on the view model may be gone.
        QFuture<void> saving = saveScanCache();
        co_await saving;
        co_return;
    }
    m_sizeCalculationCancelled = std::make_shared<std::atomic<bool>>(false);
    calculateSizes(QPointer<AppUninstallerViewModel>(this), unsized, m_sizeCalculationCancelled);
}

QCoro::Task<> AppUninstallerViewModel::calculateSizes(QPointer<AppUninstallerViewModel> model,
                                                      QList<qsizetype> positions,
                                                      std::shared_ptr<std::atomic<bool>> cancelled) {
    // Runs after the load has returned, like a task queued on the main thread.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Publishing a size re-filters and redraws the whole list: sizes are published together, a few
    // times a second, so that sizing thousands of bundles stays linear and the window stays free.
    QHash<QString, qint64> measured;
    QElapsedTimer sincePublished;
    sincePublished.start();
    for (qsizetype position : positions) {
        if (!model || cancelled->load())
            co_return;
        if (position >= model->m_apps.size() || model->m_apps.at(position)->size >= 0 ||
            measured.contains(model->m_apps.at(position)->id))
            continue;
        const InstalledApp& app = model->m_apps.at(position);
        const QString id = app.id;
        QFuture<qint64> measuring = model->m_services.scanner->sizeCalculator().size(app.path);
        const qint64 size = co_await measuring;
        if (!model || cancelled->load())
            co_return;
        measured.insert(id, size);
        if (sincePublished.elapsed() >= sizePublishingIntervalMs) {
            model->applyCalculatedSizes(measured);
            measured.clear();
            sincePublished.restart();
        }
    }
    if (!model)
        co_return;
    model->applyCalculatedSizes(measured);
    // What observers did with the last sizes may have started the next load.
    if (!model || cancelled->load())
        co_return;
    QFuture<void> saving = model->saveScanCache();
    co_await saving;
    if (model)
        Q_EMIT model->backgroundSizingFinished();
}

void AppUninstallerViewModel::applyCalculatedSize(const InstalledApp& app, qint64 size) {
    applyCalculatedSizes({{app.id, size}});
}

void AppUninstallerViewModel::applyCalculatedSizes(const QHash<QString, qint64>& sizes) {
    if (sizes.isEmpty())
        return;
    std::optional<InstalledApp> selected;
    QSet<QString> applied;
    for (Shared<InstalledApp>& app : m_apps) {
        const auto size = sizes.constFind(app->id);
        // The first entry of an identifier takes the size.
        if (size == sizes.cend() || applied.contains(app->id))
            continue;
        applied.insert(app->id);
        app.edit().size = *size;
        if (m_selectedApp && m_selectedApp->id == app->id)
            selected = app.get();
    }
    if (applied.isEmpty())
        return;
    // Filtered first, so that an observer of either list finds the other one up to date.
    applyFilter();
    Q_EMIT appsChanged();
    if (selected)
        setSelectedApp(selected);
}

QString AppUninstallerViewModel::normalizedSearchText(const QString& text) {
    return compactForm(text);
}

void AppUninstallerViewModel::applyFilter() {
    // Thousands of records: the matching and the sort work on pointers, so that the listed records are
    // never detached, and each shown one is shared with the filtered list rather than copied.
    using Record = const Shared<InstalledApp>*;
    std::vector<Record> shown;
    shown.reserve(size_t(m_apps.size()));
    if (m_searchText.isEmpty()) {
        for (const Shared<InstalledApp>& app : std::as_const(m_apps))
            shown.push_back(&app);
    } else {
        const QString query = normalizedSearchText(m_searchText);
        const QString lowered = m_searchText.toLower();
        for (const Shared<InstalledApp>& record : std::as_const(m_apps)) {
            const InstalledApp& app = record;
            // An empty query (no letters or digits) matches by path only.
            const bool matches = (!query.isEmpty() && (normalizedSearchText(app.name).contains(query) ||
                                                       normalizedSearchText(app.bundleID).contains(query))) ||
                                 app.path.path().toLower().contains(lowered);
            if (matches)
                shown.push_back(&record);
        }
    }

    switch (m_sortOrder) {
    case SortOrder::name: {
        const CaseInsensitiveCollator collator;
        std::stable_sort(shown.begin(), shown.end(),
                         [&](Record a, Record b) { return collator.compare((*a)->name, (*b)->name) < 0; });
        break;
    }
    case SortOrder::size:
        std::stable_sort(shown.begin(), shown.end(), [](Record a, Record b) {
            const bool aKnown = (*a)->size >= 0;
            const bool bKnown = (*b)->size >= 0;
            if (aKnown != bKnown)
                return aKnown;
            return (*a)->size > (*b)->size;
        });
        break;
    case SortOrder::date:
        std::stable_sort(shown.begin(), shown.end(), [](Record a, Record b) {
            if (!(*b)->installedAt)
                return bool((*a)->installedAt);
            return (*a)->installedAt && *(*a)->installedAt > *(*b)->installedAt;
        });
        break;
    }
    SharedApps result;
    result.reserve(qsizetype(shown.size()));
    for (Record app : shown)
        result.append(*app);
    setFilteredApps(result);

    if (m_selectedApp) {
        const bool listed = std::any_of(m_filteredApps.cbegin(), m_filteredApps.cend(),
                                        [&](const InstalledApp& a) { return a.id == m_selectedApp->id; });
        if (!listed) {
            const std::optional<InstalledApp> candidate =
                m_filteredApps.isEmpty() ? std::nullopt
                                         : std::optional<InstalledApp>(m_filteredApps.constFirst().get());
            if (selectionDiffers(candidate))
                setSelectedApp(candidate);
        }
    }
}

std::optional<InstalledApp> AppUninstallerViewModel::firstWithID(const SharedApps& list,
                                                                 const QString& id) const {
    const qsizetype index = indexOfID(list, id);
    return index < 0 ? std::nullopt : std::optional<InstalledApp>(list.at(index));
}

void AppUninstallerViewModel::reconcileSelection(const std::optional<QString>& preferredID) {
    std::optional<InstalledApp> candidate;
    if (preferredID)
        candidate = appWithID(preferredID);
    if (!candidate && m_selectedApp)
        candidate = appWithID(m_selectedApp->id);
    if (!candidate && !m_filteredApps.isEmpty())
        candidate = m_filteredApps.constFirst().get();
    if (selectionDiffers(candidate))
        setSelectedApp(candidate);
}

std::optional<InstalledApp> AppUninstallerViewModel::appWithID(const std::optional<QString>& id) const {
    if (!id)
        return std::nullopt;
    if (auto app = firstWithID(m_filteredApps, *id))
        return app;
    return firstWithID(m_apps, *id);
}

bool AppUninstallerViewModel::selectionDiffers(const std::optional<InstalledApp>& candidate) const {
    if (!candidate || !m_selectedApp)
        return candidate.has_value() != m_selectedApp.has_value();
    return !candidate->sameContent(*m_selectedApp);
}

void AppUninstallerViewModel::replaceApp(const InstalledApp& app) {
    storeApp(app);
    reconcileSelection(app.id);
}

void AppUninstallerViewModel::storeApp(const InstalledApp& app) {
    resetUninstallPreflight();
    // In place: a copy of the whole list for one record would stall the window at thousands of them.
    const qsizetype index = indexOfID(m_apps, app.id);
    if (index >= 0)
        m_apps[index] = app;
    else
        m_apps.append(app);
    applyFilter();
    Q_EMIT appsChanged();
}

void AppUninstallerViewModel::resetUninstallPreflight() {
    if (m_uninstallPreflight == UninstallPreflight::empty())
        return;
    setUninstallPreflight(UninstallPreflight::empty());
}

QFuture<void> AppUninstallerViewModel::saveScanCache() {
    // Encoding and writing hundreds of entries would freeze the window. Each save writes the whole list,
    // so a save that a newer one has overtaken in the queue is left out: while another process keeps the
    // lock, the queue does not grow by one bounded wait per save.
    const quint64 generation = ++*m_scanCacheGeneration;
    return QtConcurrent::run(&m_scanCacheQueue, [cache = m_services.scanCache, apps = m_apps, generation,
                                                 latest = m_scanCacheGeneration] {
        if (generation != latest->load())
            return;
        QString failure;
        if (!cache.save(apps, &failure))
            qCWarning(cleanupLog, "The scan cache was not saved: %s", qUtf8Printable(failure));
    });
}

void AppUninstallerViewModel::postProgressUpdate(QPointer<AppUninstallerViewModel> model, double fraction,
                                                 const QString& text, ProgressUpdate update) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, fraction, text, update = std::move(update)] {
            if (model)
                update(*model, fraction, text);
        },
        Qt::QueuedConnection);
}

// MARK: observable properties

#define BV_SETTER(Name, member, Type, signal)                                                                \
    void AppUninstallerViewModel::Name(Type value) {                                                         \
        member = value;                                                                                      \
        Q_EMIT signal();                                                                                     \
    }

BV_SETTER(setSelectedApp, m_selectedApp, const std::optional<InstalledApp>&, selectedAppChanged)
BV_SETTER(setIsScanning, m_isScanning, bool, isScanningChanged)
BV_SETTER(setScanProgress, m_scanProgress, double, scanProgressChanged)
BV_SETTER(setScanStatusText, m_scanStatusText, const QString&, scanStatusTextChanged)
BV_SETTER(setIsFindingRelatedFiles, m_isFindingRelatedFiles, bool, isFindingRelatedFilesChanged)
BV_SETTER(setRelatedFilesProgress, m_relatedFilesProgress, double, relatedFilesProgressChanged)
BV_SETTER(setRelatedFilesStatusText, m_relatedFilesStatusText, const QString&, relatedFilesStatusTextChanged)
BV_SETTER(setUninstallProgress, m_uninstallProgress, const UninstallProgressState&, uninstallProgressChanged)
BV_SETTER(setUninstallPreflight, m_uninstallPreflight, const UninstallPreflight&, uninstallPreflightChanged)
BV_SETTER(setLastError, m_lastError, const std::optional<AppError>&, lastErrorChanged)

#undef BV_SETTER

// Thousands of records: a replaced list is freed on the pool, once the observers have let go of it.
void AppUninstallerViewModel::setApps(const SharedApps& value) {
    SharedApps replaced = std::exchange(m_apps, value);
    // Begun now, off this thread, the index is ready by the time a leftover search needs it.
    otherApplicationsIndex();
    Q_EMIT appsChanged();
    releaseOnPool(std::move(replaced));
}

void AppUninstallerViewModel::setFilteredApps(const SharedApps& value) {
    SharedApps replaced = std::exchange(m_filteredApps, value);
    Q_EMIT filteredAppsChanged();
    releaseOnPool(std::move(replaced));
}

void AppUninstallerViewModel::setSearchText(const QString& text) {
    m_searchText = text;
    Q_EMIT searchTextChanged();
    applyFilter();
}

void AppUninstallerViewModel::setSortOrder(SortOrder order) {
    m_sortOrder = order;
    Q_EMIT sortOrderChanged();
    applyFilter();
}
