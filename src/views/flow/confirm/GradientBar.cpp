/*
 * Paints a 3-pixel strip that fades from red to orange across its width. The strip is clipped to a
 * rounded rectangle as tall as its parent.
 */
#include "GradientBar.h"

#include "views/widgets/Style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSizePolicy>

using Style::ColorRole;

namespace UninstallConfirm {

GradientBar::GradientBar(qreal cardRadius, QWidget* parent)
    : QWidget(parent)
    , m_radius(cardRadius) {
    setFixedHeight(3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GradientBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clipping to the parent's full height, not the strip's 3 pixels, means only the top corners
    // curve. Without a parent, the strip's own height is used.
    const int cardHeight = parentWidget() ? parentWidget()->height() : height();
    painter.setClipPath(Style::roundedRect(QRectF(0, 0, width(), cardHeight), m_radius));
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), 0));
    const QColor red = Style::color(ColorRole::red, this);
    gradient.setColorAt(0, Style::withOpacity(red, 0.7));
    gradient.setColorAt(0.5, Style::withOpacity(red, 0.4));
    gradient.setColorAt(1, Style::withOpacity(Style::color(ColorRole::orange, this), 0.3));
    painter.fillRect(rect(), gradient);
}

} // namespace UninstallConfirm
