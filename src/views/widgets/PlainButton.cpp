/*
 * Lays out a focusable button whose size comes from its own layout and whose only drawing is the
 * focus ring, with a rounded radius of 6.
 */
#include "PlainButton.h"

#include "views/widgets/Style.h"

#include <QLayout>
#include <QPainter>

PlainButton::PlainButton(QWidget* parent)
    : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // TabFocus lets the keyboard focus the button but a mouse click does not.
    setFocusPolicy(Qt::TabFocus);
}

QSize PlainButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize();
}

QSize PlainButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize();
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Style::paintFocusRing(painter, this, QRectF(rect()), 6);
}

bool PlainButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}
