// The leftover scan, the selection edits of its results and the dropped bundles.
#include "AppUninstallerViewModel.h"

#include "cleanup/PermissionManager.h"
#include "cleanup/RelatedFileFinder.h"
#include "model/AppScanner.h"
#include "model/StandardizedPath.h"
#include "state/AppSettings.h"

#include "platform/BackgroundPool.h"

#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent>

QCoro::Task<> AppUninstallerViewModel::scanRelatedFiles(std::optional<InstalledApp> app) {
    const std::optional<InstalledApp> target = app ? app : m_selectedApp;
    if (!target)
        co_return;
    if (!m_services.permissionManager->hasLibraryAccess()) {
        setLastError(AppError::libraryPermissionRequired());
        co_return;
    }
    if (m_isFindingRelatedFiles)
        co_return;
    // Progress and text first: views redraw on the flag, and would show the last scan's end otherwise.
    setRelatedFilesProgress(0);
    setRelatedFilesStatusText(tr("Scanning Leftover Files"));
    m_relatedFilesScanAppID = target->id;
    setIsFindingRelatedFiles(true);

    // Tasks are made in statements of their own: GCC 12 mishandles temporaries inside co_await.
    const QUrl libraryURL = m_services.permissionManager->libraryURL();
    // Also what every resumption checks first: the model may be destroyed while the search runs.
    const QPointer<AppUninstallerViewModel> self(this);
    // Reports wait in a queue of their own, drained in order by the posted tasks and once more when the
    // search returns, so that none lands after the final status.
    const RelatedFileFinder::Progress onProgress = [self](double fraction, const QString& status) {
        if (!self)
            return;
        self->m_pendingRelatedFilesReports.append({fraction, status});
        postProgressUpdate(self, fraction, status,
                           [](AppUninstallerViewModel& model, double, const QString&) {
                               model.applyPendingRelatedFilesReports();
                           });
    };
    // The other listed applications keep what only they name, and what the target shares with them is
    // left for the user to choose. Their index is made when the list loads, so this rarely waits.
    const QFuture<std::shared_ptr<const OtherApplicationsIndex>> indexing = otherApplicationsIndex();
    const std::shared_ptr<const OtherApplicationsIndex> others = co_await indexing;
    if (!self)
        co_return;
    auto search = m_services.relatedFileFinder->findRelatedFiles(
        *target, libraryURL.isEmpty() ? std::nullopt : std::optional<QUrl>(libraryURL), onProgress, {},
        others);
    const QList<RelatedFile> found = co_await std::move(search);
    if (!self)
        co_return;
    applyPendingRelatedFilesReports();

    const QStringList excludedList = m_services.settings->excludedLeftoverPaths();
    const QSet<QString> excluded(excludedList.begin(), excludedList.end());
    QList<RelatedFile> kept;
    for (const RelatedFile& file : found) {
        if (!excluded.contains(standardizedPath(file.url)))
            kept.append(file);
    }
    // The scan's end is in place before its results are published: views then draw the final state
    // once, rather than the results under a running scan first and again a moment later.
    m_isFindingRelatedFiles = false;
    m_relatedFilesScanAppID.clear();
    m_relatedFilesProgress = 1;
    m_relatedFilesStatusText = found.isEmpty() ? tr("No Leftovers Found") : tr("Leftover Scan Complete");
    // An application that left the list meanwhile (a reload that no longer finds it, an uninstall) is
    // not brought back by its results. One still listed takes them without taking the selection: the
    // user may have gone on to another application while it was searched.
    if (std::optional<InstalledApp> current = firstWithID(m_apps, target->id)) {
        current->relatedFiles = kept;
        current->suppressedRelatedFilePaths.clear();
        Q_EMIT relatedFilesScanned(current->id);
        // Taken first: a selection that the search hides would give way to the re-filter.
        const QString keep = m_selectedApp ? m_selectedApp->id : current->id;
        storeApp(*current);
        reconcileSelection(keep);
    }
    Q_EMIT isFindingRelatedFilesChanged();
    Q_EMIT relatedFilesProgressChanged();
    Q_EMIT relatedFilesStatusTextChanged();
}

OtherApplications AppUninstallerViewModel::listedApplications() const {
    OtherApplications listed;
    listed.reserve(m_apps.size() + m_hiddenApplications.size());
    for (const InstalledApp& app : m_apps)
        listed.append(OtherApplication(app.removalFootprint, app.name));
    listed += m_hiddenApplications;
    return listed;
}

QFuture<std::shared_ptr<const OtherApplicationsIndex>> AppUninstallerViewModel::otherApplicationsIndex() {
    OtherApplications listed = listedApplications();
    const auto same = [](const OtherApplication& a, const OtherApplication& b) {
        return a.footprint.sharesValueWith(b.footprint) && a.name == b.name;
    };
    if (m_otherApplicationsIndex.isValid() &&
        std::equal(listed.cbegin(), listed.cend(), m_indexedApplications.cbegin(), m_indexedApplications.cend(),
                   same))
        return m_otherApplicationsIndex;
    m_indexedApplications = listed;
    m_otherApplicationsIndex = QtConcurrent::run(backgroundPool(), [listed = std::move(listed)] {
        return std::make_shared<const OtherApplicationsIndex>(listed);
    });
    return m_otherApplicationsIndex;
}

void AppUninstallerViewModel::applyPendingRelatedFilesReports() {
    while (!m_pendingRelatedFilesReports.isEmpty()) {
        const auto [fraction, text] = m_pendingRelatedFilesReports.takeFirst();
        setRelatedFilesProgress(fraction);
        setRelatedFilesStatusText(text);
    }
}

void AppUninstallerViewModel::toggleRelatedFile(bool isSelected, const QUuid& id) {
    if (!isListedSelection())
        return;
    InstalledApp app = *m_selectedApp;
    for (qsizetype i = 0; i < app.relatedFiles.size(); ++i) {
        if (app.relatedFiles.at(i).id == id) {
            app.relatedFiles[i].isSelected = isSelected;
            replaceApp(app);
            return;
        }
    }
}

void AppUninstallerViewModel::setAllRelatedFilesSelected(bool value) {
    if (!isListedSelection())
        return;
    InstalledApp app = *m_selectedApp;
    // An item that other applications may own is ticked only one by one, by the user's own choice; it
    // may always be unticked.
    for (RelatedFile& file : app.relatedFiles)
        if (!value || file.alsoMatches.isEmpty())
            file.isSelected = value;
    replaceApp(app);
}

void AppUninstallerViewModel::excludeSuppressedFiles(std::optional<InstalledApp> app) {
    std::optional<InstalledApp> target = app ? app : m_selectedApp;
    if (!target || indexOfID(m_apps, target->id) < 0)
        return;
    QStringList paths;
    for (const RelatedFile& file : target->relatedFiles) {
        if (target->isSuppressed(file))
            paths.append(standardizedPath(file.url));
    }
    if (paths.isEmpty())
        return;
    m_services.settings->addExcludedLeftoverPaths(paths);
    const QSet<QString> removed(paths.begin(), paths.end());
    target->relatedFiles.removeIf(
        [&](const RelatedFile& file) { return removed.contains(standardizedPath(file.url)); });
    target->suppressedRelatedFilePaths.clear();
    replaceApp(*target);
}

QCoro::Task<> AppUninstallerViewModel::handleDroppedApp(QUrl url) {
    // The error names the standardized URL: a folder's URL may end in "/", and its last component, the
    // name the message shows, would then be empty.
    const QUrl named = url.isLocalFile() ? standardizedFileUrl(url) : url;
    if (!AppScanner::isApplicationBundleURL(url)) {
        setLastError(AppError::invalidApplication(named));
        co_return;
    }
    const QUrl dropped = standardizedFileUrl(url);
    // The model may be destroyed while the drop is suspended; every resumption checks first.
    const QPointer<AppUninstallerViewModel> self(this);
    std::optional<InstalledApp> listed;
    for (qsizetype i = 0; i < m_apps.size() && !listed; ++i) {
        if (standardizedFileUrl(m_apps.at(i)->path) == dropped)
            listed = m_apps.at(i).get();
    }
    if (listed) {
        if (selectionDiffers(listed))
            setSelectedApp(listed);
        if (m_services.permissionManager->hasLibraryAccess()) {
            auto scan = scanRelatedFiles(listed);
            co_await std::move(scan);
        }
        co_return;
    }

    auto inspection = m_services.scanner->scanApplication(dropped);
    const std::optional<InstalledApp> scanned = co_await std::move(inspection);
    if (!self)
        co_return;
    if (!scanned) {
        setLastError(AppError::invalidApplication(named));
        co_return;
    }
    SharedApps apps = m_apps;
    apps.prepend(*scanned);
    setApps(apps);
    applyFilter();
    reconcileSelection(scanned->id);
    // The save runs on its own queue; the leftover scan does not wait for it (another process may keep
    // the cache's lock), but the drop ends only once it is done.
    QFuture<void> saving = saveScanCache();
    if (m_services.permissionManager->hasLibraryAccess()) {
        auto scan = scanRelatedFiles(*scanned);
        co_await std::move(scan);
    }
    co_await saving;
}
