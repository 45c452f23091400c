#include "FadingToolButton.h"

#include <QPainter>
#include <QStyleOptionToolButton>

void FadingToolButton::setOpacity(qreal opacity) {
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void FadingToolButton::paintEvent(QPaintEvent*) {
    // Reached by Tab, it shows whether or not the pointer is over its row.
    const qreal opacity = hasFocus() ? 1 : m_opacity;
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
}
