/*
 * Paints a borderless, antialiased circle that fills a square widget of fixed edge; setColor
 * stores the colour and schedules a repaint.
 */
#include "Dot.h"

#include <QPainter>

namespace UninstallProgress {

Dot::Dot(int edge, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Dot::setColor(const QColor& color) {
    m_color = color;
    update();
}

void Dot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // The ellipse fills the whole rect, so the circle touches all four edges.
    painter.drawEllipse(QRectF(rect()));
}

} // namespace UninstallProgress
