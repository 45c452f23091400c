/*
 * Draws a progress bar by hand: a rounded track in the primary colour at low opacity and a filled
 * part in the tint set by setTint. setFraction clamps the fraction and keeps it for painting.
 */
#include "ProgressBar.h"

#include "views/widgets/Style.h"
#include "views/widgets/WidgetLayout.h"

#include <QPainter>
#include <QSizePolicy>

using Style::ColorRole;

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent) {
    setObjectName(QStringLiteral("progressBar"));
    // Per-mille steps: a fraction of 0.4567 becomes the value 457.
    setRange(0, 1000);
    setTextVisible(false);
    setFixedHeight(6); // the platform's bar
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::setTint(const QColor& tint) {
    m_tint = tint;
    update();
}

void ProgressBar::setFraction(double fraction) {
    // NaN and infinities fall to 0; other values are clamped to 0..1.
    m_fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    WidgetLayout::setProgressValue(this, int(std::lround(m_fraction * 1000)));
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    const qreal radius = track.height() / 2;
    painter.fillPath(
        Style::roundedRect(track, radius),
        Style::withOpacity(Style::color(ColorRole::primary, this), Style::isDark(this) ? 0.16 : 0.1));
    if (m_fraction > 0) {
        QRectF filled = track;
        // The fill is never narrower than the track is high, so a tiny fraction still shows as one
        // round cap.
        filled.setWidth(std::max(track.height(), track.width() * m_fraction));
        painter.fillPath(Style::roundedRect(filled, radius), m_tint);
    }
}
