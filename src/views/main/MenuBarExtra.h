#pragma once

#include "state/AppUninstallerViewModel.h"
#include "state/PermissionViewModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

class QTimer;

// The menu-bar extra: a tray icon with the "trash.slash" symbol whose activation shows the status panel
// as a frameless window under the icon, closed again when it loses the focus. The icon waits for a tray
// that appears after the start. The symbol is tinted for the panel it stands on, which is not the
// window: light on a dark panel, dark on a light one, read from the panel around the icon where the tray
// shows it (once it has placed the icon, and at each opening of the panel), else light, as most panels
// are dark.
class MenuBarExtra : public QObject {
    Q_OBJECT

public:
    MenuBarExtra(AppUninstallerViewModel& appViewModel, PermissionViewModel& permissionViewModel,
                 QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // The Dock menu goes on its context menu.
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QWidget* popup() const { return m_popup; }
    void showPopup();
    // The symbol's tint now.
    QColor tint() const { return m_tint; }

    // The tint for a panel of this colour.
    static QColor tintFor(const QColor& panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTint(const QColor& tint);
    // Looks at the panel around the icon; true once it could.
    bool readPanel();

    AppUninstallerViewModel& m_appViewModel;
    PermissionViewModel& m_permissionViewModel;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QPointer<QWidget> m_popup;
    QTimer* m_panelWatch = nullptr;
    QColor m_tint;
};
