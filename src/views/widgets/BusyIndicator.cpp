/*
 * Draws eight spokes in a square of the given edge and advances one step every 80 ms. The timer
 * runs only between the show and hide events, so a hidden indicator costs no repaints.
 */
#include "BusyIndicator.h"

#include "views/widgets/Style.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

BusyIndicator::BusyIndicator(int edge, QWidget* parent)
    : QWidget(parent)
    , m_edge(edge)
    , m_timer(new QTimer(this)) {
    setFixedSize(edge, edge);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // m_step cycles 0 to 7, and each tick repaints with the next spoke brightest.
        m_step = (m_step + 1) % 8;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = Style::color(Style::ColorRole::secondary, this);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = m_edge / 2.0 - 1;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 8; ++i) {
        // Spoke 0 points straight up and the angles go clockwise in 45-degree steps, as screen y
        // grows downwards.
        const double angle = (i * 45.0) * M_PI / 180.0;
        // age counts the steps since spoke i led: the current spoke has age 0 and full opacity,
        // the one after it age 7 and opacity 1 - 0.77 = 0.23.
        const int age = (m_step - i + 8) % 8;
        QPen pen(Style::withOpacity(tint, 1.0 - age * 0.11));
        // The stroke grows with the edge but is never thinner than 1.5: an edge of 18 gives 2.
        pen.setWidthF(std::max(1.5, m_edge / 9.0));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}
