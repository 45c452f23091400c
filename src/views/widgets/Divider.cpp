#include "Divider.h"

#include "views/widgets/Style.h"

#include <QPainter>

Divider::Divider(QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Style::withOpacity(Style::color(Style::ColorRole::primary, this),
                                                Style::isDark(this) ? 0.15 : 0.1));
}
