/*
 * Paints a fixed 20-pixel circle in translucent orange with its number centred on it in bold
 * white.
 */
#include "StepNumber.h"

#include "views/widgets/Style.h"

#include <QPainter>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallProgress {

StepNumber::StepNumber(const QString& number, QWidget* parent)
    : QWidget(parent)
    , m_number(number) {
    setFixedSize(20, 20);
    // The corners outside the circle are left unpainted, so this attribute lets the parent show
    // through them.
    setAttribute(Qt::WA_TranslucentBackground);
    // Assistive tools read the number itself, since the widget has no text of its own.
    setAccessibleName(number);
}

void StepNumber::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // At 0.8 opacity the circle takes on some of whatever lies beneath it.
    painter.setBrush(Style::withOpacity(Style::color(ColorRole::orange, this), 0.8));
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(Qt::white);
    painter.setFont(Style::font(TextStyle::caption2, QFont::Bold, Style::Design::standard, true));
    painter.drawText(rect(), Qt::AlignCenter, m_number);
}

} // namespace UninstallProgress
