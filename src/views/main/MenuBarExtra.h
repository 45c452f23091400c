#pragma once

#include "state/AppUninstallerViewModel.h"
#include "state/PermissionViewModel.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

// The menu-bar extra: a tray icon with the "trash.slash" symbol whose activation shows the status panel
// as a frameless popup under the icon. Where the desktop has no tray there is no icon and no panel.
class MenuBarExtra : public QObject {
    Q_OBJECT

public:
    MenuBarExtra(AppUninstallerViewModel& appViewModel, PermissionViewModel& permissionViewModel,
                 QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // None without a tray; the Dock menu goes on its context menu.
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QWidget* popup() const { return m_popup; }
    void showPopup();

private:
    AppUninstallerViewModel& m_appViewModel;
    PermissionViewModel& m_permissionViewModel;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QPointer<QWidget> m_popup;
};
