#pragma once

#include <QKeySequence>
#include <QObject>
#include <QVariantMap>

#include <functional>

class AppUninstallerViewModel;
class AppUpdater;
class PermissionViewModel;
class QAction;
class QMenuBar;

// The application's menu commands. The actions are shared by every main window; their enabled state
// follows the observed properties and, for the one that removes at once, whether the working main window
// is the active one.
class AppCommands : public QObject {
    Q_OBJECT

public:
    // What a main window adds of its own: the scenes it opens and its sidebar.
    struct WindowCommands {
        std::function<void()> showAbout;
        std::function<void()> showSettings;
        std::function<void(bool visible)> setSidebarVisible;
        std::function<bool()> isSidebarVisible;
    };

    AppCommands(AppUninstallerViewModel& viewModel, PermissionViewModel& permissionViewModel,
                AppUpdater& updater, QVariantMap infoDictionary, QObject* parent = nullptr);

    QAction* checkForUpdates() const { return m_checkForUpdates; }
    QAction* contactSupport() const { return m_contactSupport; }
    QAction* scanApplications() const { return m_scanApplications; }
    QAction* findLeftovers() const { return m_findLeftovers; }
    QAction* uninstallSelectedApp() const { return m_uninstallSelectedApp; }

    // "Uninstall Selected App" removes without a sheet, so it is offered only while the user is looking
    // at the working window: not under onboarding, a sheet or another window, nor while a text field
    // has the keyboard (its key is the field's then).
    void setWorkingWindowActive(bool active);
    bool isWorkingWindowActive() const { return m_workingWindowActive; }

    // The key of "Uninstall Selected App": Command-Delete on macOS, a key that no text field uses elsewhere.
    static QKeySequence uninstallSelectedAppShortcut();

    // Adds the application, View, "Actions" and Help menus to a window's menu bar.
    void populate(QMenuBar& menuBar, const WindowCommands& window) const;

private:
    void updateEnabledStates();

    AppUninstallerViewModel& m_viewModel;
    PermissionViewModel& m_permissionViewModel;
    AppUpdater& m_updater;
    QVariantMap m_infoDictionary;
    QAction* m_checkForUpdates;
    QAction* m_contactSupport;
    QAction* m_scanApplications;
    QAction* m_findLeftovers;
    QAction* m_uninstallSelectedApp;
    bool m_workingWindowActive = false;
};
