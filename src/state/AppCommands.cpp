#include "AppCommands.h"

#include "state/AppUninstallerViewModel.h"
#include "state/AppUpdater.h"
#include "state/PermissionViewModel.h"
#include "state/SupportMail.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

AppCommands::AppCommands(AppUninstallerViewModel& viewModel, PermissionViewModel& permissionViewModel,
                         AppUpdater& updater, QVariantMap infoDictionary, QObject* parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_permissionViewModel(permissionViewModel)
    , m_updater(updater)
    , m_infoDictionary(std::move(infoDictionary))
    , m_checkForUpdates(new QAction(tr("Check for Updates…"), this))
    , m_contactSupport(new QAction(tr("Contact Support…"), this))
    , m_scanApplications(new QAction(tr("Scan Applications"), this))
    , m_findLeftovers(new QAction(tr("Find Leftovers"), this))
    , m_uninstallSelectedApp(new QAction(tr("Uninstall Selected App"), this)) {
    m_checkForUpdates->setMenuRole(QAction::ApplicationSpecificRole);
    m_scanApplications->setShortcut(Qt::CTRL | Qt::Key_R);
    m_findLeftovers->setShortcut(Qt::SHIFT | Qt::CTRL | Qt::Key_F);
    m_uninstallSelectedApp->setShortcut(uninstallSelectedAppShortcut());

    connect(m_checkForUpdates, &QAction::triggered, this, [this] { m_updater.checkForUpdates(); });
    connect(m_contactSupport, &QAction::triggered, this,
            [this] { SupportMail::openSupportMail(m_infoDictionary); });
    // Each press starts a task of its own; the view model decides what a second press while one runs does.
    connect(m_scanApplications, &QAction::triggered, this, [this] { m_viewModel.loadApplications(); });
    connect(m_findLeftovers, &QAction::triggered, this, [this] { m_viewModel.scanRelatedFiles(); });
    connect(m_uninstallSelectedApp, &QAction::triggered, this, [this] { m_viewModel.uninstallApp(); });

    connect(&m_viewModel, &AppUninstallerViewModel::selectedAppChanged, this,
            &AppCommands::updateEnabledStates);
    connect(&m_permissionViewModel, &PermissionViewModel::hasLibraryAccessChanged, this,
            &AppCommands::updateEnabledStates);
    connect(&m_updater, &AppUpdater::canCheckForUpdatesChanged, this, &AppCommands::updateEnabledStates);
    updateEnabledStates();
}

namespace {

// The platform's key where it has one; some Linux themes define none for settings or even for quitting,
// and these are the keys desktop applications use there.
QKeySequence standardKey(QKeySequence::StandardKey key, QKeySequence fallback) {
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    return bindings.isEmpty() ? fallback : bindings.first();
}

} // namespace

QKeySequence AppCommands::uninstallSelectedAppShortcut() {
#ifdef Q_OS_MACOS
    return Qt::CTRL | Qt::Key_Backspace; // Command-Delete
#else
    // Control with Backspace or Delete, Shift-Delete and the bare keys all edit text on Linux desktops,
    // and Alt-Backspace is Undo; Alt-Delete is bound by no standard key, toolkit or desktop.
    return Qt::ALT | Qt::Key_Delete;
#endif
}

void AppCommands::setWorkingWindowActive(bool active) {
    if (active == m_workingWindowActive)
        return;
    m_workingWindowActive = active;
    updateEnabledStates();
}

void AppCommands::updateEnabledStates() {
    const bool hasSelection = m_viewModel.selectedApp().has_value();
    m_checkForUpdates->setEnabled(m_updater.canCheckForUpdates());
    m_findLeftovers->setEnabled(hasSelection && m_permissionViewModel.hasLibraryAccess());
    m_uninstallSelectedApp->setEnabled(hasSelection && m_workingWindowActive);
}

void AppCommands::populate(QMenuBar& menuBar, const WindowCommands& window) const {
    QMenu* application = menuBar.addMenu(tr("Brivane Virur"));
    QAction* about = application->addAction(tr("About Brivane Virur"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, about, window.showAbout);
    application->addAction(m_checkForUpdates);
    application->addSeparator();
    QAction* settings = application->addAction(tr("Settings…"));
    settings->setMenuRole(QAction::PreferencesRole);
    settings->setShortcut(standardKey(QKeySequence::Preferences, Qt::CTRL | Qt::Key_Comma));
    QObject::connect(settings, &QAction::triggered, settings, window.showSettings);
    application->addSeparator();
    QAction* quit = application->addAction(tr("Quit"));
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(standardKey(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
    // Quitting works from every window of the program, the settings window included.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, quit, &QApplication::quit, Qt::QueuedConnection);

    QMenu* view = menuBar.addMenu(tr("View"));
    QAction* sidebar = view->addAction(tr("Hide Sidebar"));
    sidebar->setShortcut(Qt::META | Qt::CTRL | Qt::Key_S);
    // The title follows the sidebar each time the menu opens.
    QObject::connect(view, &QMenu::aboutToShow, sidebar, [sidebar, window] {
        sidebar->setText(window.isSidebarVisible() ? tr("Hide Sidebar") : tr("Show Sidebar"));
    });
    QObject::connect(sidebar, &QAction::triggered, sidebar,
                     [window] { window.setSidebarVisible(!window.isSidebarVisible()); });

    QMenu* actions = menuBar.addMenu(tr("Actions"));
    actions->addAction(m_scanApplications);
    actions->addAction(m_findLeftovers);
    actions->addAction(m_uninstallSelectedApp);

    QMenu* help = menuBar.addMenu(tr("Help"));
    help->addAction(m_contactSupport);
}
