#include "MenuBarExtra.h"

#include "views/main/MenuBarStatusView.h"

#include "platform/Symbols.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

MenuBarExtra::MenuBarExtra(AppUninstallerViewModel& appViewModel, PermissionViewModel& permissionViewModel,
                           QObject* parent)
    : QObject(parent)
    , m_appViewModel(appViewModel)
    , m_permissionViewModel(permissionViewModel) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The symbol is monochrome art, tinted like the panel's text around it.
    const QPalette palette = QGuiApplication::palette();
    m_trayIcon = new QSystemTrayIcon(
        QIcon(Symbols::pixmap(QStringLiteral("trash.slash"), 18, palette.color(QPalette::WindowText), 2.0)),
        this);
    m_trayIcon->setToolTip(tr("Brivane Virur"));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showPopup();
    });
    m_trayIcon->show();
}

MenuBarExtra::~MenuBarExtra() {
    delete m_popup;
}

void MenuBarExtra::showPopup() {
    if (!m_popup) {
        m_popup = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        m_popup->setObjectName(QStringLiteral("menuBarPopup"));
        m_popup->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MenuBarStatusView(m_appViewModel, m_permissionViewModel, m_popup));
    }
    m_popup->adjustSize();
    // Under the icon, kept on its screen.
    const QRect icon = m_trayIcon ? m_trayIcon->geometry() : QRect();
    QScreen* screen =
        icon.isValid() ? QGuiApplication::screenAt(icon.center()) : QGuiApplication::primaryScreen();
    QPoint position =
        icon.isValid() ? QPoint(icon.center().x() - m_popup->width() / 2, icon.bottom() + 4) : QPoint();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (!icon.isValid())
            position = QPoint(area.right() - m_popup->width() - 8, area.top() + 8);
        if (position.y() + m_popup->height() > area.bottom())
            position.setY(icon.top() - m_popup->height() - 4);
        position.setX(
            std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
        position.setY(std::max(position.y(), area.top()));
    }
    m_popup->move(position);
    m_popup->show();
}
