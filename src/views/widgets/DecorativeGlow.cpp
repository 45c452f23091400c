/*
 * Paints a tinted rounded rectangle into an image that has a margin of twice the blur radius on
 * every side. It blurs that image once and caches it, then draws the cache on each paint. A tint
 * change or a palette change drops the cache, so the next paint rebuilds it, and the dark or light
 * opacity is chosen again at that time. The constructor sizes the widget to the shape plus its
 * margins, and placeAtTopTrailing places it from the parent's width.
 */
#include "DecorativeGlow.h"

#include <QEvent>
#include <QPainter>

namespace Style {

DecorativeGlow::DecorativeGlow(Shape shape, QWidget* parent)
    : QWidget(parent)
    , m_shape(std::move(shape)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // Twice the blur radius on each side: a 72 by 72 shape with blur 24 gives a 168 by 168 widget.
    const qreal margin = 2 * m_shape.blurRadius;
    resize(int(std::ceil(m_shape.size.width() + 2 * margin)),
           int(std::ceil(m_shape.size.height() + 2 * margin)));
}

void DecorativeGlow::setTint(const QColor& tint) {
    // An unchanged tint keeps the cache and skips the repaint.
    if (tint == m_shape.tint)
        return;
    m_shape.tint = tint;
    m_cache = {};
    update();
}

void DecorativeGlow::placeAtTopTrailing(const QPointF& offset) {
    if (!parentWidget())
        return;
    const qreal margin = 2 * m_shape.blurRadius;
    const qreal shapeRight = parentWidget()->width() + offset.x();
    const qreal shapeTop = offset.y();
    // The widget's corner sits one margin out from the shape's corner, so the shape, not the
    // widget, meets the offset point.
    move(int(std::lround(shapeRight - m_shape.size.width() - margin)), int(std::lround(shapeTop - margin)));
    raise();
}

void DecorativeGlow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        m_cache = {};
        update();
    }
    QWidget::changeEvent(event);
}

void DecorativeGlow::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull()) {
        // Built in device pixels, so the blur radius below is scaled by dpr too and looks the same
        // at any pixel density.
        QImage shape(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter painter(&shape);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(dpr, dpr);
            const qreal margin = 2 * m_shape.blurRadius;
            const double opacity =
                colorScheme(this) == ColorScheme::dark ? m_shape.darkOpacity : m_shape.lightOpacity;
            painter.fillPath(roundedRect(QRectF(QPointF(margin, margin), m_shape.size), m_shape.cornerRadius),
                             withOpacity(m_shape.tint, opacity));
        }
        m_cache = blurred(shape, m_shape.blurRadius * dpr);
        m_cache.setDevicePixelRatio(dpr);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_cache);
}

} // namespace Style
