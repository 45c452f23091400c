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
    // One colour throughout: its coverage is blurred as a mask, and coloured afterwards.
    QImage shape(size.width() + 2 * qCeil(spread), size.height() + 2 * qCeil(spread), QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Style::roundedRect(QRectF(QPointF(spread, spread), QSizeF(size)), cornerRadius),
                         Qt::black);
    }
    return Style::coloured(Style::blurred(shape, shadow.blurRadius), shadow.color);
}

// The length past which a card's side stretches: the two corner zones and a small middle.
int stretchingLength(qreal cornerRadius, const SurfaceShadow& shadow) {
    return 2 * int(std::ceil(shadowSpread(shadow) + cornerRadius)) + 2;
}

// Cards of a kind share their images, as blurring anew for each card of each pane is what made showing
// an application slow.
const QImage& sharedSlices(qreal cornerRadius, const SurfaceShadow& shadow, const QSize& size) {
    using Key = std::tuple<QRgb, qreal, qreal, int, int>;
    static std::map<Key, QImage> drawn;
    const Key key{shadow.color.rgba(), shadow.blurRadius, cornerRadius, size.width(), size.height()};
    auto found = drawn.find(key);
    if (found == drawn.end()) {
        // Cards that keep changing size would otherwise pile images up.
        if (drawn.size() >= 64)
            drawn.clear();
        found = drawn.emplace(key, blurredCard(size, cornerRadius, shadow)).first;
    }
    return found->second;
}

} // namespace

void CardShadowEffect::prepare(qreal cornerRadius, const SurfaceShadow& shadow) {
    const int stretching = stretchingLength(cornerRadius, shadow);
    sharedSlices(cornerRadius, shadow, QSize(stretching, stretching));
}

CardShadowEffect::CardShadowEffect(qreal cornerRadius, QObject* parent)
    : QGraphicsEffect(parent)
    , m_cornerRadius(cornerRadius) {}

void CardShadowEffect::setShadow(const SurfaceShadow& shadow) {
    m_shadow = shadow;
    m_slices = {};
    prepare(m_cornerRadius, m_shadow);
    if (!m_preparedCard.isEmpty())
        slicesFor(m_preparedCard);
    updateBoundingRect();
    update();
}

void CardShadowEffect::prepareFor(const QSize& card) {
    m_preparedCard = card;
    if (!card.isEmpty())
        slicesFor(card);
}

// The blurred image a card of this size is drawn from: along a side longer than two corner zones, a
// rounded square's side with a small middle that stretches; along a shorter side, the card's own
// length. Blurring is then bounded by the corners, whatever the card's size.
const QImage& CardShadowEffect::slicesFor(const QSize& card) {
    const int stretching = stretchingLength(m_cornerRadius, m_shadow);
    const QSize size(std::min(card.width(), stretching), std::min(card.height(), stretching));
    if (!m_slices.isNull() && m_slicesSize == size)
        return m_slices;
    m_slices = sharedSlices(m_cornerRadius, m_shadow, size);
    m_slicesSize = size;
    return m_slices;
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
    const QSize cardSize = card.size().toSize();
    if (!cardSize.isEmpty()) {
        const QImage& slices = slicesFor(cardSize);
        const qreal spread = shadowSpread(m_shadow);
        const qreal zone = std::ceil(spread + m_cornerRadius);
        const QRectF target = card.translated(m_shadow.offset).adjusted(-spread, -spread, spread, spread);
        // Per axis, the edges of the three slices in the card and in the image, and whether the middle
        // stretches: a side drawn at its own length has no middle to stretch.
        const auto edges = [&](qreal from, qreal to, int cardLength, int imageLength, qreal* at, qreal* in) {
            const bool stretches = imageLength - 2 * qCeil(spread) < cardLength;
            const qreal corner = stretches ? zone + spread : imageLength / 2.0;
            at[0] = from, at[1] = from + corner, at[2] = to - corner, at[3] = to;
            in[0] = 0, in[1] = corner, in[2] = imageLength - corner, in[3] = imageLength;
            return stretches;
        };
        qreal xs[4], sx[4], ys[4], sy[4];
        const bool stretchesAcross =
            edges(target.left(), target.right(), cardSize.width(), slices.width(), xs, sx);
        const bool stretchesDown =
            edges(target.top(), target.bottom(), cardSize.height(), slices.height(), ys, sy);
        // A slice is stretched only along a run of equal pixels, so no smoothing is needed; the middle
        // of a card that stretches both ways is one colour, filled rather than scaled (the bulk of it).
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        const bool stretchesBothWays = stretchesAcross && stretchesDown;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRectF to(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
                const QRectF from(QPointF(sx[column], sy[row]), QPointF(sx[column + 1], sy[row + 1]));
                if (to.width() <= 0 || to.height() <= 0 || from.width() <= 0 || from.height() <= 0)
                    continue;
                if (row == 1 && column == 1 && stretchesBothWays)
                    painter->fillRect(to, slices.pixelColor(from.center().toPoint()));
                else
                    painter->drawImage(to, slices, from);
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
