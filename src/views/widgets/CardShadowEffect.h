#pragma once

#include "views/widgets/Surface.h"

#include <QGraphicsEffect>
#include <QImage>

// The card shadow drawn from a blurred corner image stretched along the edges, so that no card is
// blurred whole (a drop-shadow effect renders its widget into one pixmap every time it draws).
class CardShadowEffect : public QGraphicsEffect {
public:
    CardShadowEffect(qreal cornerRadius, QObject* parent = nullptr);
    // Blurs the shadow of cards of this kind that stretch both ways ahead of their first drawing (setting
    // a shadow does it too): a card made later then draws without blurring in that frame.
    static void prepare(qreal cornerRadius, const SurfaceShadow& shadow);
    void setShadow(const SurfaceShadow& shadow);
    // The size a card of fixed height will be drawn at: its shadow is blurred now and with each shadow
    // set, rather than in the frame that first shows the card.
    void prepareFor(const QSize& card);
    const SurfaceShadow& shadow() const { return m_shadow; }
    // The card and its shadow drawn at an opacity, 0 to 1.
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }
    // Draws the card as one picture, as a drop-shadow effect does: the way for cards whose content has
    // effects of its own (drawn straight, those would be lost).
    void setDrawsAsPicture(bool asPicture) { m_asPicture = asPicture; }
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    const QImage& slicesFor(const QSize& card);

    qreal m_cornerRadius;
    SurfaceShadow m_shadow{};
    QImage m_slices;
    QSize m_slicesSize;
    QSize m_preparedCard;
    qreal m_opacity = 1;
    bool m_asPicture = false;
};
