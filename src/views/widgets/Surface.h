#pragma once

#include "views/widgets/Style.h"

#include <QBrush>
#include <QLinearGradient>
#include <QWidget>

class QPainter;
class CardShadowEffect;

// The tint family of a card surface.
enum class AppSurfaceVariant { neutral, warning, destructive };

// The fill of a surface: a gradient from the top-leading to the bottom-trailing corner of whatever
// rectangle it fills (object-bounding coordinates).
QBrush surfaceFill(Style::ColorScheme scheme, AppSurfaceVariant variant);
QColor surfaceBorder(Style::ColorScheme scheme, AppSurfaceVariant variant);
// The three-colour window background, top leading to bottom trailing, in object-bounding coordinates.
QLinearGradient appBackgroundGradient(Style::ColorScheme scheme);

struct SurfaceShadow {
    QColor color;
    qreal blurRadius;
    QPointF offset;
};
SurfaceShadow surfaceShadow(Style::ColorScheme scheme);

// Paints fill and border of a surface filling rect (the shadow is the widget's effect). The border lies
// inside the rectangle, so the card's outer size is rect.
void paintSurface(QPainter& painter, const QRectF& rect, Style::ColorScheme scheme, AppSurfaceVariant variant,
                  qreal radius);

// A card: its content laid out inside it, backed by the surface of its variant and radius, lifted by the
// shadow of the current colour scheme. Restyles itself when the palette changes.
class AppSurface : public QWidget {
    Q_OBJECT

public:
    AppSurface(AppSurfaceVariant variant, qreal radius, QWidget* parent = nullptr);

    AppSurfaceVariant variant() const { return m_variant; }
    qreal radius() const { return m_radius; }
    void setVariant(AppSurfaceVariant variant);
    CardShadowEffect* shadow() const { return m_shadow; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyShadow();

    AppSurfaceVariant m_variant;
    qreal m_radius;
    CardShadowEffect* m_shadow;
};

// Wraps content in a card (content becomes the card's only child, filling it); returns the card.
AppSurface* appSurface(QWidget* content, AppSurfaceVariant variant, qreal radius);
