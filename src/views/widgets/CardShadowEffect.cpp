#include "CardShadowEffect.h"

#include <QPainter>
#include <QtMath>

#include <cmath>
#include <map>
#include <tuple>

namespace {

// The margin of the shadow image around the card's corner: the blur's three box passes of half the
// radius each reach one and a half radii; a smaller margin cuts the blur off in a hard-edged band.
qreal shadowSpread(const SurfaceShadow& shadow) {
    return std::ceil(shadow.blurRadius * 1.5);
}

// The shadow of a card of the given size: its rounded shape in the shadow's colour, blurred, with the
// spread around it.
QImage blurredCard(const QSize& size, qreal cornerRadius, const SurfaceShadow& shadow) {
    const qreal spread = shadowSpread(shadow);
    QImage shape(size.width() + 2 * qCeil(spread), size.height() + 2 * qCeil(spread),
                 QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Style::roundedRect(QRectF(QPointF(spread, spread), QSizeF(size)), cornerRadius),
                         shadow.color);
    }
    return Style::blurred(shape, shadow.blurRadius);
}

} // namespace

CardShadowEffect::CardShadowEffect(qreal cornerRadius, QObject* parent)
    : QGraphicsEffect(parent)
    , m_cornerRadius(cornerRadius) {}

void CardShadowEffect::setShadow(const SurfaceShadow& shadow) {
    m_shadow = shadow;
    // Every card of a kind shares one image: blurring it anew for each card of each pane is what made
    // showing an application slow.
    using Key = std::tuple<QRgb, qreal, qreal>;
    static std::map<Key, QImage> drawn;
    const Key key{shadow.color.rgba(), shadow.blurRadius, m_cornerRadius};
    auto found = drawn.find(key);
    if (found == drawn.end()) {
        // A blurred rounded square with a corner zone on each side and a small middle that stretches.
        const int edge = 2 * qCeil(shadowSpread(shadow) + m_cornerRadius) + 2;
        found = drawn.emplace(key, blurredCard(QSize(edge, edge), m_cornerRadius, shadow)).first;
    }
    m_slices = found->second;
    m_whole = {};
    updateBoundingRect();
    update();
}

QRectF CardShadowEffect::boundingRectFor(const QRectF& rect) const {
    const qreal spread = shadowSpread(m_shadow);
    return rect.united(rect.translated(m_shadow.offset).adjusted(-spread, -spread, spread, spread));
}

void CardShadowEffect::draw(QPainter* painter) {
    if (m_opacity <= 0)
        return;
    painter->save();
    painter->setOpacity(m_opacity);
    const QRectF card = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal spread = shadowSpread(m_shadow);
    const qreal zone = std::ceil(spread + m_cornerRadius);
    if (!m_slices.isNull() && (card.width() < 2 * zone || card.height() < 2 * zone)) {
        // Too small for the corners to stretch apart: blurred whole, once per size.
        if (m_whole.isNull() || m_wholeSize != card.size().toSize()) {
            m_wholeSize = card.size().toSize();
            m_whole = blurredCard(m_wholeSize, m_cornerRadius, m_shadow);
        }
        painter->drawImage(card.topLeft() + m_shadow.offset - QPointF(qCeil(spread), qCeil(spread)), m_whole);
    } else if (!m_slices.isNull()) {
        const QRectF target = card.translated(m_shadow.offset).adjusted(-spread, -spread, spread, spread);
        const qreal corner = zone + spread;
        const qreal size = m_slices.width();
        const qreal middle = size - 2 * corner;
        const qreal xs[] = {target.left(), target.left() + corner, target.right() - corner, target.right()};
        const qreal ys[] = {target.top(), target.top() + corner, target.bottom() - corner, target.bottom()};
        const qreal sx[] = {0, corner, corner + middle, size};
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRectF to(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
                if (to.width() <= 0 || to.height() <= 0)
                    continue;
                const QRectF from(QPointF(sx[column], sx[row]), QPointF(sx[column + 1], sx[row + 1]));
                painter->drawImage(to, m_slices, from);
            }
        }
    }
    if (m_opacity < 1 || m_asPicture) {
        // Fading needs the card as one picture; it is a small card, and only for the transition.
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, picture);
        painter->restore();
        return;
    }
    painter->restore();
    drawSource(painter);
}

void CardShadowEffect::setOpacity(qreal opacity) {
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}
