/*
 * Paints a 68-point rounded tile with a soft shadow, with the icon fitted into a 48-point rounded
 * square at its center. The shadow is rendered into an image and reused, and it is redrawn only
 * when no image exists yet or the device pixel ratio changes.
 */
#include "AppIconTile.h"

#include "views/widgets/Style.h"

#include <QPainter>

namespace UninstallConfirm {

AppIconTile::AppIconTile(QWidget* parent)
    : QWidget(parent) {
    // The 84 x 84 widget holds the tile at (8, 4) with 8 points on each side, 4 above and 12 below
    // for the shadow, matching tileRect and the margins set next.
    setFixedSize(68 + 16, 68 + 16); // room for the tile's shadow
    setContentsMargins(8, 4, 8, 12);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AppIconTile::setIcon(const QImage& icon) {
    m_icon = icon;
    update();
}

void AppIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile(tileRect());
    const QPainterPath shape = Style::roundedRect(tile, 18);
    // Shadow: black at 0.12, blur 8, 4 points down. The tile's size is fixed, so only a new pixel
    // ratio changes it.
    const qreal dpr = devicePixelRatioF();
    if (m_shadow.isNull() || m_shadow.devicePixelRatio() != dpr) {
        QImage shadow(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(dpr);
        shadow.fill(Qt::transparent);
        {
            QPainter shadowPainter(&shadow);
            shadowPainter.setRenderHint(QPainter::Antialiasing);
            shadowPainter.fillPath(shape.translated(0, 4), Style::rgb(0, 0, 0, 0.12));
        }
        m_shadow = Style::blurred(shadow, 8);
    }
    painter.drawImage(QPointF(0, 0), m_shadow);
    // The tile is white at 0.06 opacity in dark mode and at 0.8 in light mode.
    painter.fillPath(shape, Style::rgb(1, 1, 1, Style::isDark(this) ? 0.06 : 0.8));
    if (!m_icon.isNull()) {
        // The icon is scaled to fit 48 x 48 with its aspect kept; a 128 x 64 icon becomes 48 x 24,
        // centered on the tile.
        const QSizeF fitted = QSizeF(m_icon.size()).scaled(QSizeF(48, 48), Qt::KeepAspectRatio);
        const QRectF target(tile.center().x() - fitted.width() / 2, tile.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.save();
        painter.setClipPath(Style::roundedRect(QRectF(tile.center() - QPointF(24, 24), QSizeF(48, 48)), 11));
        painter.drawImage(target, m_icon);
        painter.restore();
    }
}

} // namespace UninstallConfirm
