/*
 * Picks the fill, border and shadow of a card for each colour scheme and variant, and paints and
 * hosts such cards. paintSurface fills a rounded path with surfaceFill and strokes surfaceBorder
 * half a pixel inside it. AppSurface draws itself through paintSurface on each paint event and
 * hands surfaceShadow to its graphics effect, which Style::followPalette is given to reapply.
 * appSurface wraps an existing widget in a card that takes that widget's parent.
 */
#include "Surface.h"

#include "views/widgets/CardShadowEffect.h"

#include <QPainter>
#include <QVBoxLayout>

using Style::ColorScheme;
using Style::rgb;

namespace {

// Spreads the colours evenly along the top-left to bottom-right diagonal; ObjectMode stretches
// these unit coordinates over whatever shape is filled.
QLinearGradient diagonal(std::initializer_list<QColor> colors) {
    QLinearGradient gradient(QPointF(0, 0), QPointF(1, 1));
    gradient.setCoordinateMode(QGradient::ObjectMode);
    const int count = int(colors.size());
    int i = 0;
    for (const QColor& c : colors)
        gradient.setColorAt(count == 1 ? 0 : qreal(i++) / (count - 1), c);
    return gradient;
}

} // namespace

QBrush surfaceFill(ColorScheme scheme, AppSurfaceVariant variant) {
    // The light scheme has its own tints; every other scheme falls through to the dark fills
    // below.
    if (scheme == ColorScheme::light) {
        switch (variant) {
        case AppSurfaceVariant::neutral:
            return diagonal({rgb(1, 1, 1, 0.96), rgb(0.92, 0.95, 0.98, 0.9)});
        case AppSurfaceVariant::warning:
            return diagonal({rgb(1.0, 0.96, 0.89), rgb(0.98, 0.92, 0.82)});
        case AppSurfaceVariant::destructive:
            return diagonal({rgb(0.99, 0.93, 0.93), rgb(0.97, 0.88, 0.88)});
        }
    }
    switch (variant) {
    case AppSurfaceVariant::neutral:
        return diagonal({rgb(0.17, 0.19, 0.23, 0.96), rgb(0.11, 0.13, 0.16, 0.98)});
    case AppSurfaceVariant::warning:
        return diagonal({rgb(0.31, 0.23, 0.12, 0.88), rgb(0.19, 0.14, 0.08, 0.95)});
    case AppSurfaceVariant::destructive:
        return diagonal({rgb(0.31, 0.14, 0.16, 0.9), rgb(0.18, 0.09, 0.10, 0.96)});
    }
    // Reached only for a value outside the enum; the default brush is NoBrush and paints nothing.
    return {};
}

QColor surfaceBorder(ColorScheme scheme, AppSurfaceVariant variant) {
    // Any scheme but dark takes the light border.
    const bool dark = scheme == ColorScheme::dark;
    const QPalette palette; // the named system colours do not depend on the palette
    switch (variant) {
    case AppSurfaceVariant::neutral:
        return dark ? rgb(1, 1, 1, 0.08) : rgb(0, 0, 0, 0.06);
    case AppSurfaceVariant::warning:
        // Warning and destructive borders reuse the scheme's orange or red at low opacity, a
        // little stronger on dark backgrounds.
        return Style::withOpacity(Style::color(Style::ColorRole::orange, scheme, palette),
                                  dark ? 0.32 : 0.22);
    case AppSurfaceVariant::destructive:
        return Style::withOpacity(Style::color(Style::ColorRole::red, scheme, palette), dark ? 0.34 : 0.22);
    }
    return {};
}

// Three stops at 0, 0.5 and 1 through diagonal; any scheme but dark gets the light colours.
QLinearGradient appBackgroundGradient(ColorScheme scheme) {
    if (scheme == ColorScheme::dark)
        return diagonal({rgb(0.07, 0.08, 0.11), rgb(0.10, 0.12, 0.16), rgb(0.08, 0.09, 0.13)});
    return diagonal({rgb(0.97, 0.98, 0.995), rgb(0.92, 0.95, 0.98), rgb(0.95, 0.97, 0.99)});
}

// Dark casts a stronger, tighter shadow (34% black, blur 16, 10 down); light a faint, wider one
// (8%, blur 24, 14 down).
SurfaceShadow surfaceShadow(ColorScheme scheme) {
    if (scheme == ColorScheme::dark)
        return {rgb(0, 0, 0, 0.34), 16, QPointF(0, 10)};
    return {rgb(0, 0, 0, 0.08), 24, QPointF(0, 14)};
}

void paintSurface(QPainter& painter, const QRectF& rect, ColorScheme scheme, AppSurfaceVariant variant,
                  qreal radius) {
    // save and restore leave the caller's pen, brush and render hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Style::roundedRect(rect, radius), surfaceFill(scheme, variant));
    QPen pen(surfaceBorder(scheme, variant), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 1px pen on a rect inset by 0.5 per side, radius reduced by the same half pixel, keeps the
    // border inside rect on pixel centres: for a rect 0..100 wide the line runs at 0.5 and 99.5,
    // covering pixels 0 and 99.
    painter.drawPath(Style::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    painter.restore();
}

// The shadow effect is a child of this widget and is deleted with it.
AppSurface::AppSurface(AppSurfaceVariant variant, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_variant(variant)
    , m_radius(radius)
    , m_shadow(new CardShadowEffect(radius, this)) {
    // Cards of this kind are small and some hold content with shadows of its own.
    m_shadow->setDrawsAsPicture(true);
    // Lets what lies beneath show through outside the rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setGraphicsEffect(m_shadow);
    // applyShadow sets the shadow for the widget's current scheme and repaints.
    Style::followPalette(this, [this] { applyShadow(); });
}

// Only a repaint is needed: paintEvent reads m_variant, and the shadow depends on the scheme
// alone.
void AppSurface::setVariant(AppSurfaceVariant variant) {
    m_variant = variant;
    update();
}

void AppSurface::applyShadow() {
    m_shadow->setShadow(surfaceShadow(Style::colorScheme(this)));
    update();
}

void AppSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole widget rect is the card; the shadow lies outside it, drawn by the effect.
    paintSurface(painter, QRectF(rect()), Style::colorScheme(this), m_variant, m_radius);
}

// The card takes content's current parent, and adding content to the card's layout reparents it
// into the card; zero margins and spacing make it fill the card. The card itself is not added to
// any layout here.
AppSurface* appSurface(QWidget* content, AppSurfaceVariant variant, qreal radius) {
    auto* surface = new AppSurface(variant, radius, content->parentWidget());
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return surface;
}
