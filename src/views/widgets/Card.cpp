/*
 * Turns a widget into a card with two parts: an event filter that paints the surface, and a
 * CardShadowEffect set as the widget's graphics effect. The filter is parented to the widget, so
 * it is destroyed with it.
 */
#include "Card.h"

#include "views/widgets/CardShadowEffect.h"

#include <QEvent>
#include <QPainter>

namespace {

// Paints the surface behind the widget's own painting.
class SurfacePainter : public QObject {
public:
    SurfacePainter(QWidget* widget, AppSurfaceVariant variant, qreal radius)
        : QObject(widget)
        , m_variant(variant)
        , m_radius(radius) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainter painter(widget);
            paintSurface(painter, QRectF(widget->rect()), Style::colorScheme(widget), m_variant, m_radius);
        }
        // Returning false lets the widget's own paintEvent run after the surface has been painted,
        // so the content lands on top.
        return false;
    }

private:
    AppSurfaceVariant m_variant;
    qreal m_radius;
};

} // namespace

CardShadowEffect* decorateAsCard(QWidget* widget, AppSurfaceVariant variant, qreal radius) {
    widget->installEventFilter(new SurfacePainter(widget, variant, radius));
    auto* shadow = new CardShadowEffect(radius, widget);
    widget->setGraphicsEffect(shadow);
    // The shadow takes its colours from the widget's colour scheme through this callback, so a
    // palette change restyles it.
    Style::followPalette(widget,
                         [widget, shadow] { shadow->setShadow(surfaceShadow(Style::colorScheme(widget))); });
    return shadow;
}
