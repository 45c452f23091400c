#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppUninstallerViewModel;
class PermissionManager;
class QMenu;

// The application's delegate: the Dock menu (the tray icon's context menu off macOS) and the work at
// termination. It holds the view model and the permission manager weakly, so it never keeps them alive;
// both stay empty until the main window's start-up task sets them.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);

    void setViewModel(AppUninstallerViewModel* viewModel);
    void setPermissionManager(const std::shared_ptr<PermissionManager>& manager) {
        m_permissionManager = manager;
    }

    // A new menu on every request, owned by the caller: "Rescan Applications", then "Reveal Selected App"
    // while an application is selected.
    QMenu* applicationDockMenu() const;
    // Makes menu show a fresh Dock menu each time it opens: the tray icon's context menu off macOS.
    void attachDockMenu(QMenu* menu) const;
    void applicationWillTerminate();

public Q_SLOTS:
    void rescanApplications();
    void revealSelectedApplication();

private:
    QPointer<AppUninstallerViewModel> m_viewModel;
    std::weak_ptr<PermissionManager> m_permissionManager;
};
