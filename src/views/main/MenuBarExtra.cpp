/*
 * Puts a tray icon on screen, tinted for contrast with the panel pixels around it, and toggles a
 * small status window under the icon on a click. readPanel grabs the screen around the icon. A
 * timer retries it every two seconds until one read succeeds, and showPopup reads it again each
 * time the window opens. The window is made when first needed, deletes itself on close, and closes
 * on Escape or when it loses activation, through the event filter.
 */
#include "MenuBarExtra.h"

#include "views/main/MenuBarStatusView.h"
#include "views/widgets/Accessibility.h"
#include "views/widgets/Style.h"

#include "platform/Symbols.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// The retry interval for readPanel while the icon's geometry or the screen grab is not yet
// available.
constexpr int panelWatchMs = 2000;

} // namespace

MenuBarExtra::MenuBarExtra(AppUninstallerViewModel& appViewModel, PermissionViewModel& permissionViewModel,
                           QObject* parent)
    : QObject(parent)
    , m_appViewModel(appViewModel)
    , m_permissionViewModel(permissionViewModel) {
    // Made whatever the desktop has now: the icon shows itself when a tray appears later.
    m_trayIcon = new QSystemTrayIcon(this);
    setTint(tintFor(Qt::black));
    m_trayIcon->setToolTip(tr("Brivane Virur"));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain activation toggles the window; context-menu, double and middle clicks are
        // ignored.
        if (reason != QSystemTrayIcon::Trigger)
            return;
        if (m_popup && m_popup->isVisible())
            m_popup->close();
        else
            showPopup();
    });
    m_trayIcon->show();
    // The panel can be read once the tray has placed the icon; it is read again whenever the panel opens.
    m_panelWatch = new QTimer(this);
    m_panelWatch->setInterval(panelWatchMs);
    connect(m_panelWatch, &QTimer::timeout, this, [this] {
        if (readPanel())
            m_panelWatch->stop();
    });
    m_panelWatch->start();
}

MenuBarExtra::~MenuBarExtra() {
    // The window has no parent, so it is not destroyed with this object and is deleted here.
    delete m_popup;
}

// Picks whichever fixed colour contrasts more with the panel; a tie goes to the light one.
QColor MenuBarExtra::tintFor(const QColor& panel) {
    const QColor light = QColor::fromRgbF(0.96f, 0.96f, 0.97f);
    const QColor dark = QColor::fromRgbF(0.11f, 0.11f, 0.12f);
    return Style::contrastRatio(light, panel) >= Style::contrastRatio(dark, panel) ? light : dark;
}

void MenuBarExtra::setTint(const QColor& tint) {
    if (tint == m_tint)
        return;
    m_tint = tint;
    // The icon is redrawn only when the tint actually changes.
    m_trayIcon->setIcon(QIcon(Symbols::pixmap(QStringLiteral("trash.slash"), 18, tint, 2.0)));
}

// Returns false when there is no screen at the icon, the grab fails or no pixel lies outside the
// icon; it returns true once a tint has been set.
bool MenuBarExtra::readPanel() {
    const QRect icon = m_trayIcon->geometry();
    QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    if (!screen)
        return false;
    // A ring just outside the icon: the panel, whatever the tray draws behind the icon itself.
    constexpr int ring = 3;
    // Clipped to the screen. For example, a 22×22 icon at (100,0) gives (97,-3) 28×28, which
    // becomes (97,0) 28×25 at the top edge.
    const QRect around = icon.adjusted(-ring, -ring, ring, ring).intersected(screen->geometry());
    // grabWindow takes coordinates relative to the screen, so the area's origin is shifted into
    // them.
    const QPoint origin = around.topLeft() - screen->geometry().topLeft();
    const QImage shot =
        screen->grabWindow(0, origin.x(), origin.y(), around.width(), around.height()).toImage();
    if (shot.isNull())
        return false;
    const QRect inside = QRect(icon.topLeft() - around.topLeft(), icon.size());
    // Converts grabbed pixels back to logical points. On a 2× display a 28-point area grabs 56
    // pixels, so pixel x=10 lies at point 5.
    const qreal scale = qreal(shot.width()) / std::max(1, around.width());
    std::vector<QRgb> samples;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!inside.contains(QPoint(int(x / scale), int(y / scale))))
                samples.push_back(shot.pixel(x, y));
    if (samples.empty())
        return false;
    // The median brightness of the ring decides the tint, so a few stray bright or dark pixels do
    // not.
    std::sort(samples.begin(), samples.end(), [](QRgb a, QRgb b) { return qGray(a) < qGray(b); });
    setTint(tintFor(QColor(samples[samples.size() / 2])));
    return true;
}

bool MenuBarExtra::eventFilter(QObject* watched, QEvent* event) {
    // Losing activation closes the window, as a menu would close.
    if (watched == m_popup && event->type() == QEvent::WindowDeactivate)
        m_popup->close();
    return QObject::eventFilter(watched, event);
}

void MenuBarExtra::showPopup() {
    if (!m_popup) {
        // A window of its own, not a popup: assistive technology lists a popup window nowhere.
        m_popup = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_popup->setObjectName(QStringLiteral("menuBarPopup"));
        m_popup->setWindowTitle(tr("Brivane Virur"));
        m_popup->setAttribute(Qt::WA_DeleteOnClose);
        Accessibility::setRole(m_popup, QAccessible::Window);
        auto* layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MenuBarStatusView(m_appViewModel, m_permissionViewModel, m_popup));
        connect(new QShortcut(QKeySequence::Cancel, m_popup), &QShortcut::activated, m_popup,
                &QWidget::close);
        m_popup->installEventFilter(this);
    }
    // Sized first so that the width and height used to place it are final.
    m_popup->adjustSize();
    // Under the icon, kept on its screen.
    const QRect icon = m_trayIcon ? m_trayIcon->geometry() : QRect();
    QScreen* screen =
        icon.isValid() ? QGuiApplication::screenAt(icon.center()) : QGuiApplication::primaryScreen();
    // Centred horizontally under the icon, 4 points below its bottom edge.
    QPoint position =
        icon.isValid() ? QPoint(icon.center().x() - m_popup->width() / 2, icon.bottom() + 4) : QPoint();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Without icon geometry it goes to the top-right corner of the available area, 8 points
        // in.
        if (!icon.isValid())
            position = QPoint(area.right() - m_popup->width() - 8, area.top() + 8);
        // When it would run past the bottom, it flips above the icon.
        if (position.y() + m_popup->height() > area.bottom())
            position.setY(icon.top() - m_popup->height() - 4);
        // The upper bound never drops below the left edge, so a window wider than the area sticks
        // to the left. For example, with an area from 0 to 1439 and a 300-wide window, x=1300
        // becomes 1139.
        position.setX(
            std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
        position.setY(std::max(position.y(), area.top()));
    }
    m_popup->move(position);
    // Re-reads the panel on every opening, so a change of panel colour since the last read updates
    // the tint.
    readPanel();
    m_popup->show();
    m_popup->raise();
    m_popup->activateWindow();
}
