// The application program: builds the object graph once and shows its scenes.
#include "platform/Bundle.h"
#include "platform/SingleInstance.h"
#include "platform/xpc/HelperConnector.h"
#include "state/AppCommands.h"
#include "state/AppDelegate.h"
#include "state/Brivane_DodevApp.h"
#include "state/LaunchGate.h"
#include "state/PermissionViewModel.h"
#include "views/ViewsLog.h"
#include "views/main/MainWindow.h"
#include "views/main/MenuBarExtra.h"
#include "views/main/MenuBarStatusView.h"
#include "views/settings/SettingsView.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <sys/prctl.h>

int main(int argc, char** argv) {
    // Installed set-group-id: the connector keeps the group the admin helper asks for, and this process
    // drops it before anything else.
    if (!HelperConnector::startIfSetGroupId())
        return 1;
    // A process of the same user cannot attach to it and speak to the admin helper in its name.
    ::prctl(PR_SET_DUMPABLE, 0);
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("brivane-virur"));
    application.setApplicationDisplayName(Bundle::main().displayName());
    application.setApplicationVersion(Bundle::main().shortVersionString());
    application.setDesktopFileName(Brivane_DodevApp::bundleIdentifier);
    application.setWindowIcon(QIcon(QStringLiteral(":/com.brivane.Virur.svg")));

    // A second launch brings the running instance's window forward and ends, before it touches any state.
    SingleInstance instance(Brivane_DodevApp::bundleIdentifier);
    if (const std::optional<int> status = LaunchGate::settle(instance))
        return *status;
    // Closing the main window leaves the application, its status item and its state running.
    application.setQuitOnLastWindowClosed(false);

    // The delegate exists before any window content, as the platform makes it at launch.
    AppDelegate delegate;
    Brivane_DodevApp graph;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    AppCommands commands(graph.appViewModel(), graph.permissionViewModel(), graph.appUpdater(),
                         Bundle::main().infoDictionary());

    QPointer<SettingsView> settingsWindow;
    const auto showSettings = [&] {
        if (!settingsWindow) {
            settingsWindow = new SettingsView(graph.appUpdater(), graph.settings(),
                                              graph.permissionViewModel(), graph.helperManager());
            settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
        }
        settingsWindow->show();
        settingsWindow->raise();
        settingsWindow->activateWindow();
    };
    MainWindow window(graph, delegate, commands, showSettings);

    // The status item, where the desktop has a tray; its context menu is the Dock menu.
    MenuBarExtra statusItem(graph.appViewModel(), graph.permissionViewModel());
    QMenu dockMenu;
    delegate.attachDockMenu(&dockMenu);
    if (QSystemTrayIcon* tray = statusItem.trayIcon())
        tray->setContextMenu(&dockMenu);

    QObject::connect(&instance, &SingleInstance::activated, &window,
                     [] { MenuBarStatusView::activateApplication(); });
    window.show();
    const int status = application.exec();
    delete settingsWindow;
    return status;
}
