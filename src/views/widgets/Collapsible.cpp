/*
 * Caps the widget's height with the value of an EaseInOutTransition, from 0 to 1: setExpanded sets
 * the target, and apply turns each step into a height limit and visibility.
 */
#include "Collapsible.h"

#include "views/widgets/EaseInOutTransition.h"

Collapsible::Collapsible(int durationMs, QWidget* parent)
    : QWidget(parent)
    , m_transition(new EaseInOutTransition(
          durationMs, [this](qreal value) { apply(value); }, this)) {}

void Collapsible::setExpanded(bool expanded, bool animated) {
    // Shown first, so that isVisibleTo below depends only on its ancestors; inside a hidden window
    // the change jumps to its end instead.
    if (expanded)
        show();
    m_transition->setTarget(expanded, animated && isVisibleTo(window()));
}

bool Collapsible::isExpanded() const {
    return m_transition->target();
}

void Collapsible::apply(qreal value) {
    if (value >= 1.0) {
        // At either end the cap is lifted, so a finished or hidden widget keeps no part-height
        // limit.
        setMaximumHeight(QWIDGETSIZE_MAX);
        show();
    } else if (value <= 0.0) {
        hide();
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // Revealed from the top edge as the value grows.
        setMaximumHeight(int(sizeHint().height() * value));
        show();
    }
}
