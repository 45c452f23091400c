#pragma once

#include "cleanup/UninstallAccessInspector.h"
#include "cleanup/UninstallPreflight.h"
#include "model/AppError.h"
#include "model/AppScanCache.h"
#include "model/InstalledApp.h"
#include "model/OtherApplication.h"
#include "model/OtherApplicationClaims.h"
#include "model/SortOrder.h"
#include "model/UninstallProgressState.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AppScanner;
class AppSettings;
class FileRemover;
class PermissionManager;
class PrivilegedHelperManager;
class RelatedFileFinder;

// The state that drives the main window: the application list with its search, order and selection,
// the leftover scan and the uninstall. Confined to the main thread.
class AppUninstallerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(double scanProgress READ scanProgress NOTIFY scanProgressChanged)
    Q_PROPERTY(QString scanStatusText READ scanStatusText NOTIFY scanStatusTextChanged)
    Q_PROPERTY(bool isFindingRelatedFiles READ isFindingRelatedFiles NOTIFY isFindingRelatedFilesChanged)
    Q_PROPERTY(double relatedFilesProgress READ relatedFilesProgress NOTIFY relatedFilesProgressChanged)
    Q_PROPERTY(
        QString relatedFilesStatusText READ relatedFilesStatusText NOTIFY relatedFilesStatusTextChanged)

public:
    struct Services {
        AppSettings* settings;
        AppScanner* scanner;
        std::shared_ptr<PermissionManager> permissionManager;
        RelatedFileFinder* relatedFileFinder;
        FileRemover* fileRemover;
        PrivilegedHelperManager* helperManager;
        UninstallAccessInspector accessInspector;
        AppScanCache scanCache;
    };
    using ProgressUpdate =
        std::function<void(AppUninstallerViewModel& model, double fraction, const QString& text)>;

    explicit AppUninstallerViewModel(Services services, QObject* parent = nullptr);
    ~AppUninstallerViewModel() override;

    const SharedApps& apps() const { return m_apps; }
    const SharedApps& filteredApps() const { return m_filteredApps; }
    const std::optional<InstalledApp>& selectedApp() const { return m_selectedApp; }
    void setSelectedApp(const std::optional<InstalledApp>& app);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);
    bool isScanning() const { return m_isScanning; }
    double scanProgress() const { return m_scanProgress; }
    QString scanStatusText() const { return m_scanStatusText; }
    bool isFindingRelatedFiles() const { return m_isFindingRelatedFiles; }
    double relatedFilesProgress() const { return m_relatedFilesProgress; }
    QString relatedFilesStatusText() const { return m_relatedFilesStatusText; }
    // The application the running leftover scan is for; empty while none runs. Set before the flag turns.
    QString relatedFilesScanAppID() const { return m_relatedFilesScanAppID; }
    const UninstallProgressState& uninstallProgress() const { return m_uninstallProgress; }
    void setUninstallProgress(const UninstallProgressState& state);
    const UninstallPreflight& uninstallPreflight() const { return m_uninstallPreflight; }
    const std::optional<AppError>& lastError() const { return m_lastError; }
    void setLastError(const std::optional<AppError>& error);
    AppSettings& settings() const { return *m_services.settings; }
    PermissionManager& permissionManager() const { return *m_services.permissionManager; }
    PrivilegedHelperManager& helperManager() const { return *m_services.helperManager; }

    // The application list.
    QCoro::Task<> loadApplications();
    void applyFilter();
    void reconcileSelection(const std::optional<QString>& preferredID);
    std::optional<InstalledApp> appWithID(const std::optional<QString>& id) const;
    bool selectionDiffers(const std::optional<InstalledApp>& candidate) const;
    void replaceApp(const InstalledApp& app);
    void applyCalculatedSize(const InstalledApp& app, qint64 size);
    // applyCalculatedSize for many applications at once, keyed by identifier: one re-filter for all.
    void applyCalculatedSizes(const QHash<QString, qint64>& sizes);
    void resetUninstallPreflight();

    // Leftovers and dropped bundles.
    QCoro::Task<> scanRelatedFiles(std::optional<InstalledApp> app = std::nullopt);
    void toggleRelatedFile(bool isSelected, const QUuid& id);
    void setAllRelatedFilesSelected(bool value);
    void excludeSuppressedFiles(std::optional<InstalledApp> app = std::nullopt);
    QCoro::Task<> handleDroppedApp(QUrl url);

    // The uninstall.
    QCoro::Task<> uninstallApp(std::optional<InstalledApp> app = std::nullopt,
                               std::optional<QList<RelatedFile>> files = std::nullopt);
    UninstallPreflight
    refreshUninstallPreflight(const std::optional<InstalledApp>& app = std::nullopt,
                              const std::optional<QList<RelatedFile>>& files = std::nullopt);
    void updateUninstallProgress(const QString& itemName, double fraction);
    // What the outcome of an uninstall does to the list; the future ends when the cache write it started,
    // if any, is on disk.
    QFuture<void> applyRemovalResult(const InstalledApp& app, const RemovalResult& result);
    // A listed application whose bundle is no longer on disk (removed while the program ran) leaves the
    // list, as after an uninstall that removed it. True when it left.
    bool dropIfBundleGone(const InstalledApp& app);
    // Runs update on a later turn of the main event loop, if the model still exists then.
    static void postProgressUpdate(QPointer<AppUninstallerViewModel> model, double fraction,
                                   const QString& text, ProgressUpdate update);

    // The search rule's normal form: folded, lower-cased, letters, marks and digits only.
    static QString normalizedSearchText(const QString& text);

Q_SIGNALS:
    void appsChanged();
    void filteredAppsChanged();
    void selectedAppChanged();
    void searchTextChanged();
    void sortOrderChanged();
    void isScanningChanged();
    void scanProgressChanged();
    void scanStatusTextChanged();
    void isFindingRelatedFilesChanged();
    void relatedFilesProgressChanged();
    void relatedFilesStatusTextChanged();
    // A leftover scan of this application (identifier) ran to its end and its record holds what it found,
    // nothing included. Emitted before the record and the scan's end are published.
    void relatedFilesScanned(const QString& appID);
    void uninstallProgressChanged();
    void uninstallPreflightChanged();
    void lastErrorChanged();
    // A load of the application list replaced the list, dropping the leftovers found of these
    // applications (identifiers).
    void applicationsReloaded(const QSet<QString>& droppedLeftoversOf);
    // The background size task has sized its last entry and saved the cache.
    void backgroundSizingFinished();

private:
    void setApps(const SharedApps& apps);
    void setFilteredApps(const SharedApps& apps);
    void setIsScanning(bool value);
    void setScanProgress(double value);
    void setScanStatusText(const QString& text);
    void setIsFindingRelatedFiles(bool value);
    void setRelatedFilesProgress(double value);
    void setRelatedFilesStatusText(const QString& text);
    void setUninstallPreflight(const UninstallPreflight& preflight);
    void applyPendingRelatedFilesReports();
    // replaceApp without the selection: the record takes its place in the list, nothing more.
    void storeApp(const InstalledApp& app);
    std::optional<InstalledApp> firstWithID(const SharedApps& list, const QString& id) const;
    // Edits reach a record only while it is listed: replaceApp would bring one that left back.
    bool isListedSelection() const { return m_selectedApp && indexOfID(m_apps, m_selectedApp->id) >= 0; }
    // Every application the scan found, the hidden ones included.
    OtherApplications listedApplications() const;
    // The index of their texts that the leftover searches share, made off the main thread again when
    // the applications of the list have changed since it was begun.
    QFuture<std::shared_ptr<const OtherApplicationsIndex>> otherApplicationsIndex();
    // Takes the application off the list and saves the cache; the future ends when that is on disk.
    QFuture<void> removeFromList(const QString& id);
    // Queued behind the writes before it; the future ends when this one is on disk.
    QFuture<void> saveScanCache();
    static constexpr int sizePublishingIntervalMs = 250;
    static QCoro::Task<> calculateSizes(QPointer<AppUninstallerViewModel> model, QList<qsizetype> positions,
                                        std::shared_ptr<std::atomic<bool>> cancelled);

    Services m_services;
    SharedApps m_apps;
    OtherApplications m_hiddenApplications; // the system's own, while they are not shown
    OtherApplications m_indexedApplications; // what m_otherApplicationsIndex is made of
    QFuture<std::shared_ptr<const OtherApplicationsIndex>> m_otherApplicationsIndex;
    SharedApps m_filteredApps;
    std::optional<InstalledApp> m_selectedApp;
    QString m_searchText;
    SortOrder m_sortOrder = SortOrder::size;
    bool m_isScanning = false;
    double m_scanProgress = 0;
    QString m_scanStatusText;
    bool m_isFindingRelatedFiles = false;
    double m_relatedFilesProgress = 0;
    QString m_relatedFilesStatusText;
    QString m_relatedFilesScanAppID;
    UninstallProgressState m_uninstallProgress = UninstallProgressState::idle();
    UninstallPreflight m_uninstallPreflight = UninstallPreflight::empty();
    std::optional<AppError> m_lastError;
    std::shared_ptr<std::atomic<bool>> m_sizeCalculationCancelled;  // of the running background size task
    QList<std::pair<double, QString>> m_pendingRelatedFilesReports; // of the leftover scan, not yet applied
    // One thread, so that the cache's reads and writes happen in the order they were asked for; its end
    // waits for the last write.
    QThreadPool m_scanCacheQueue;
    // The number of the last save asked for.
    std::shared_ptr<std::atomic<quint64>> m_scanCacheGeneration = std::make_shared<std::atomic<quint64>>(0);
};
