#include "AppIconView.h"

#include "views/widgets/Style.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

AppIconView::AppIconView(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(64, 64);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(0.15 * 255)));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
}

void AppIconView::setIcon(const QImage& icon) {
    if (icon.cacheKey() == m_icon.cacheKey() && !m_scaled.isNull())
        return;
    m_icon = icon;
    m_scaled = QPixmap();
    update();
}

void AppIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled once per image and pixel ratio; drawing reuses it.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qRound(64 * dpr), qRound(64 * dpr));
    if (!m_icon.isNull() && (m_scaled.isNull() || m_scaled.size() != pixels)) {
        m_scaled = QPixmap::fromImage(m_icon.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
    }
    painter.setClipPath(Style::roundedRect(QRectF(rect()), 14));
    if (!m_scaled.isNull())
        painter.drawPixmap(rect(), m_scaled);
}
