#pragma once

#include "views/widgets/Style.h"

#include <QImage>
#include <QWidget>

namespace Style {

// A decorative glow: a rounded rectangle in a tint at low opacity, blurred, not hit-testable. The
// widget is larger than the shape by the blur on every side so that the blur is not cut off; place it
// with placeGlow.
class DecorativeGlow : public QWidget {
public:
    struct Shape {
        QSizeF size{72, 72};
        qreal cornerRadius = 18;
        QColor tint;
        double lightOpacity = 0.08;
        double darkOpacity = 0.12;
        qreal blurRadius = 24;
    };
    DecorativeGlow(Shape shape, QWidget* parent);
    void setTint(const QColor& tint);
    // Puts the shape's top-trailing corner at the parent's top-trailing corner, moved by offset
    // (positive x to the trailing side, negative y upwards).
    void placeAtTopTrailing(const QPointF& offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Shape m_shape;
    QImage m_cache;
};

} // namespace Style
