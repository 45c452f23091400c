#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>

#include <functional>

// The platform's ease-in-out curve: a cubic Bézier with control points (0.42, 0) and (0.58, 1).
QEasingCurve easeInOutCurve();

// Drives a value from 0 to 1 (or back) over a duration with the ease-in-out curve, reporting each step.
// Turning mid-way continues from where the value stands, taking the share of the duration that is left.
class EaseInOutTransition : public QObject {
public:
    EaseInOutTransition(int durationMs, std::function<void(qreal)> onStep, QObject* parent);

    qreal value() const { return m_value; }
    void setTarget(bool on, bool animated = true);
    bool target() const { return m_target; }
    bool isRunning() const;
    // Ends a running transition at its target at once.
    void finish();

private:
    QVariantAnimation* m_animation;
    std::function<void(qreal)> m_onStep;
    int m_durationMs;
    qreal m_value = 0;
    bool m_target = false;
};
