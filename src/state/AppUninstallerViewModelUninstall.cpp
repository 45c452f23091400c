// The uninstall: its preflight, the removal and what the outcome does to the list.
#include "AppUninstallerViewModel.h"

#include "cleanup/FileRemover.h"
#include "model/OtherApplicationClaims.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "model/StandardizedPath.h"
#include "state/AppSettings.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

// Stores and returns the access inspector's verdict on a URL list that starts with the bundle,
// followed by the given files or, when none are given, the target's selected related files. The
// stored value is returned, so callers see exactly what the views now show. Without a target, the
// empty preflight replaces whatever preflight was shown before.
UninstallPreflight
AppUninstallerViewModel::refreshUninstallPreflight(const std::optional<InstalledApp>& app,
                                                   const std::optional<QList<RelatedFile>>& files) {
    const std::optional<InstalledApp> target = app ? app : m_selectedApp;
    if (!target) {
        setUninstallPreflight(UninstallPreflight::empty());
        return m_uninstallPreflight;
    }
    // The bundle is always inspected, so an empty files list still yields a preflight for the
    // application itself.
    QList<QUrl> urls{target->path};
    for (const RelatedFile& file : files ? *files : target->selectedRelatedFiles())
        urls.append(file.url);
    setUninstallPreflight(m_services.accessInspector.inspect(urls));
    return m_uninstallPreflight;
}

QCoro::Task<> AppUninstallerViewModel::uninstallApp(std::optional<InstalledApp> app,
                                                    std::optional<QList<RelatedFile>> files) {
    const std::optional<InstalledApp> target = app ? app : m_selectedApp;
    if (!target)
        co_return;
    setLastError(std::nullopt);
    // Computed once and used for both the removal list and the preflight, so the two describe the
    // same items.
    const QList<RelatedFile> chosen = files ? *files : target->selectedRelatedFiles();
    QList<QUrl> removal{target->path};
    for (const RelatedFile& file : chosen)
        removal.append(file.url);

    const UninstallPreflight preflight = refreshUninstallPreflight(target, chosen);
    // The model may be destroyed while the uninstall is suspended; every resumption checks first.
    const QPointer<AppUninstallerViewModel> self(this);
    // The route is all or nothing: one protected item among three URLs sends all three through the
    // helper.
    const bool needsHelper = !preflight.protectedItems.isEmpty();
    PrivilegedHelperManager& helper = *m_services.helperManager;
    if (needsHelper) {
        auto refreshing = helper.refreshStatus();
        co_await std::move(refreshing);
        if (!self)
            co_return;
        // The status is read again after the refresh. Any state other than enabled ends the
        // uninstall here, before progress starts running, with the preflight's message built
        // around the helper's own detail.
        if (!(helper.state() == AdminHelperState::enabled())) {
            setLastError(AppError::generic(preflight.helperRequiredMessage(helper.detailMessage())));
            co_return;
        }
    }

    // Progress reports are accepted only while isRunning is set here; updateUninstallProgress
    // drops any that arrive after the run has ended.
    setUninstallProgress({.isRunning = true,
                          .progress = 0,
                          .currentItemName = target->name,
                          .completed = false,
                          .result = RemovalResult::empty()});
    const std::function<void(double, const QString&)> onProgress = [self](double fraction,
                                                                          const QString& itemName) {
        postProgressUpdate(self, fraction, itemName,
                           [](AppUninstallerViewModel& model, double value, const QString& name) {
                               model.updateUninstallProgress(name, value);
                           });
    };
    // Read once per uninstall. It chooses between trash and deletion for the unprivileged routes
    // and is passed to the helper as well.
    const DeletionMode mode = m_services.settings->deletionMode();
    // The helper's cleanup judges registered items by the footprint alone: without what other
    // applications carry too, it takes none of their agents or manifests by a shared word or name. The
    // list's index is made when the list changes; only an uninstall right after a change makes its own.
    const auto withoutOthersTexts = [this](const AppRemovalFootprint& footprint) {
        // An index still being built is not waited for: the plain list of applications serves
        // instead, so the uninstall does not stall on indexing.
        const QFuture<std::shared_ptr<const OtherApplicationsIndex>> indexing = otherApplicationsIndex();
        return indexing.isFinished() ? withoutSharedTexts(footprint, *indexing.result())
                                     : withoutSharedTexts(footprint, listedApplications());
    };
    auto removing =
        needsHelper
            ? helper.removeProtectedItems(removal, withoutOthersTexts(target->removalFootprint), mode, onProgress)
        : mode == DeletionMode::moveToTrash ? m_services.fileRemover->trashItems(removal, onProgress)
                                            : m_services.fileRemover->deleteItems(removal, onProgress);
    const RemovalResult result = co_await std::move(removing);
    if (!self)
        co_return;

    setUninstallProgress({.isRunning = false,
                          .progress = 1.0,
                          .currentItemName = target->name,
                          .completed = true,
                          .result = result});
    // The task finishes only after the list change and the cache save that it may start.
    QFuture<void> saving = applyRemovalResult(*target, result);
    co_await saving;
}

// Example: the bundle succeeded and one cache failed, so the application leaves the list. The
// bundle failed and still exists while one leftover was removed, so the application stays without
// that leftover. Failures of kind systemRetainedProtectedContainer are remembered as suppressed
// paths.
QFuture<void> AppUninstallerViewModel::applyRemovalResult(const InstalledApp& app,
                                                          const RemovalResult& result) {
    const QString bundle = standardizedPath(app.path);
    // Both sides are standardized, so the same item written as two different URLs still matches.
    const bool bundleRemoved = std::any_of(result.succeeded.cbegin(), result.succeeded.cend(),
                                           [&](const QUrl& url) { return standardizedPath(url) == bundle; });
    QList<RemovalFailure> hidden;
    for (const RemovalFailure& failure : result.failed) {
        if (failure.kind == RemovalFailureKind::systemRetainedProtectedContainer)
            hidden.append(failure);
    }
    // Whatever else failed, an application whose bundle is gone is no longer installed: listed, it would
    // offer to launch and uninstall what is not there. Its failures stay in the result.
    const bool bundleGone = bundleRemoved || !QFileInfo::exists(bundle);
    // With no failures, the application leaves the list even when succeeded is empty.
    const bool leavesList = result.failed.isEmpty() || bundleGone;
    if (leavesList)
        return removeFromList(app.id);
    // Nothing to change, or a record that left the list meanwhile (a reload): not brought back.
    if ((result.succeeded.isEmpty() && hidden.isEmpty()) || indexOfID(m_apps, app.id) < 0)
        return QtFuture::makeReadyFuture();

    // A set keyed by standardized path makes each related-file check a lookup rather than a scan
    // of the result.
    QSet<QString> removedPaths;
    for (const QUrl& url : result.succeeded)
        removedPaths.insert(standardizedPath(url));
    InstalledApp updated = app;
    updated.relatedFiles.removeIf(
        [&](const RelatedFile& file) { return removedPaths.contains(standardizedPath(file.url)); });
    for (const RemovalFailure& failure : hidden)
        updated.suppressedRelatedFilePaths.insert(standardizedPath(failure.url));
    replaceApp(updated);
    return QtFuture::makeReadyFuture();
}

// Returns true only when it removed the application; an existing bundle or an unlisted ID leaves
// the list untouched. The cache save it starts is not awaited.
bool AppUninstallerViewModel::dropIfBundleGone(const InstalledApp& app) {
    if (QFileInfo::exists(standardizedPath(app.path)) || indexOfID(m_apps, app.id) < 0)
        return false;
    removeFromList(app.id);
    return true;
}

// Reconciles the selection with no preferred ID and returns the cache save for callers that wait
// on it.
QFuture<void> AppUninstallerViewModel::removeFromList(const QString& id) {
    SharedApps apps = m_apps;
    apps.removeIf([&](const Shared<InstalledApp>& a) { return a->id == id; });
    setApps(apps);
    applyFilter();
    reconcileSelection(std::nullopt);
    return saveScanCache();
}

void AppUninstallerViewModel::updateUninstallProgress(const QString& itemName, double fraction) {
    if (!m_uninstallProgress.isRunning)
        return;
    // An unchanged report makes no call, so it causes no redundant update.
    if (fraction == m_uninstallProgress.progress && itemName == m_uninstallProgress.currentItemName)
        return;
    setUninstallProgress({.isRunning = true,
                          .progress = fraction,
                          .currentItemName = itemName,
                          .completed = false,
                          .result = m_uninstallProgress.result});
}
