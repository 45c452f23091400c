#pragma once

#include <QWidget>

class EaseInOutTransition;

// Content that expands and collapses over durationMs with the ease-in-out curve; collapsed, it is hidden.
class Collapsible : public QWidget {
public:
    Collapsible(int durationMs, QWidget* parent = nullptr);
    void setExpanded(bool expanded, bool animated);
    bool isExpanded() const;

private:
    void apply(qreal value);

    EaseInOutTransition* m_transition;
};
