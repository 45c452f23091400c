/*
 * Builds the application's services and view models in member order. One user-defaults store, size
 * calculator, permission manager and access inspector are shared among the services that need
 * them, and the uninstaller view model receives its services in a single struct. After
 * construction, desktop failures and failed setting saves are routed into that model's error, and
 * the folder dialog becomes the open panel's presenter. The default constructor passes only the
 * launch arguments.
 */
#include "Brivane_DodevApp.h"

#include "cleanup/DefaultFileAccessMetadataReader.h"
#include "cleanup/FileRemover.h"
#include "cleanup/PermissionManager.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "cleanup/RelatedFileFinder.h"
#include "model/AppScanner.h"
#include "model/SizeCalculator.h"
#include "platform/Bundle.h"
#include "platform/MetadataQuery.h"
#include "platform/OpenPanel.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/AppUpdater.h"
#include "state/FolderOpenPanel.h"
#include "state/PermissionViewModel.h"

#include <QCoreApplication>
#include <QPointer>

Brivane_DodevApp::Brivane_DodevApp()
    : Brivane_DodevApp(Options{.arguments = QCoreApplication::arguments()}) {}

// Members are built in their header declaration order, and later ones use earlier ones: the
// scanner dereferences the size calculator, for example. Empty scan paths fall back to the
// scanner's defaults.
Brivane_DodevApp::Brivane_DodevApp(Options options)
    : m_defaults(std::make_shared<UserDefaults>(bundleIdentifier))
    , m_settings(std::make_unique<AppSettings>(m_defaults, options.arguments))
    , m_permissionManager(
          std::make_shared<PermissionManager>(m_defaults, PermissionManager::defaultBookmarkKey,
                                              AccessModeOverride::automatic, options.homeDirectory))
    , m_sizeCalculator(std::make_shared<SizeCalculator>())
    , m_accessInspector(std::make_shared<DefaultFileAccessMetadataReader>())
    , m_scanner(std::make_unique<AppScanner>(
          *m_sizeCalculator, options.scanPaths.isEmpty() ? AppScanner::defaultScanPaths() : options.scanPaths,
          MetadataQuery::fileSystemIndex()))
    , m_relatedFileFinder(std::make_unique<RelatedFileFinder>(m_sizeCalculator))
    , m_fileRemover(std::make_unique<FileRemover>(m_sizeCalculator, m_permissionManager, m_accessInspector))
    , m_helperManager(std::make_unique<PrivilegedHelperManager>(
          m_sizeCalculator, PrivilegedHelperManager::Options{.socketPath = options.helperSocketPath}))
    , m_appViewModel(std::make_unique<AppUninstallerViewModel>(AppUninstallerViewModel::Services{
          m_settings.get(), m_scanner.get(), m_permissionManager, m_relatedFileFinder.get(),
          m_fileRemover.get(), m_helperManager.get(), m_accessInspector, AppScanCache()}))
    , m_permissionViewModel(std::make_unique<PermissionViewModel>(m_permissionManager))
    , m_appUpdater(std::make_unique<AppUpdater>(Bundle::main())) {
    // What the desktop cannot open or show reaches the user in the main window's alert.
    Workspace::setFailureHandler(
        [model = QPointer<AppUninstallerViewModel>(m_appViewModel.get())](const QString& message) {
            // The handler is process-wide and may outlive the model, so the guarded pointer is
            // checked before each use.
            if (model)
                model->setLastError(AppError::generic(message));
        });
    // A setting that could not be saved is lost at the next start: the user is told.
    QObject::connect(m_settings.get(), &AppSettings::saveFailed, m_appViewModel.get(),
                     [model = m_appViewModel.get()](const QString& message) {
                         // A raw pointer is enough here because the model is the connection's
                         // context object, and Qt ends the connection when the model is destroyed.
                         model->setLastError(AppError::generic(message));
                     });
    // The platform layer draws no widgets; the Library's open panel is the folder dialog of this layer.
    OpenPanel::setPresenter(&FolderOpenPanel::show);
}

// Defined here, where the forward-declared types are complete. Members are destroyed in reverse
// order: the updater and the view models go before the services they use.
Brivane_DodevApp::~Brivane_DodevApp() = default;
