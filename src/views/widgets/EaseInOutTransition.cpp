/*
 * Wraps a QVariantAnimation on the ease-in-out curve: each animated value is stored and passed to
 * onStep. setTarget either jumps straight to the end or animates from wherever the value stands
 * now.
 */
#include "EaseInOutTransition.h"

#include <QPointF>

#include <cmath>

QEasingCurve easeInOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The start point (0,0) is implied; the single segment ends at (1,1).
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

EaseInOutTransition::EaseInOutTransition(int durationMs, std::function<void(qreal)> onStep, QObject* parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this))
    , m_onStep(std::move(onStep))
    , m_durationMs(durationMs) {
    m_animation->setEasingCurve(easeInOutCurve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_value = value.toReal();
        m_onStep(m_value);
    });
}

void EaseInOutTransition::setTarget(bool on, bool animated) {
    m_target = on;
    const qreal end = on ? 1.0 : 0.0;
    m_animation->stop();
    // Without animation, or when the value is already at the end, the end value is reported once,
    // so the caller still gets a final step.
    if (!animated || m_value == end) {
        m_value = end;
        m_onStep(m_value);
        return;
    }
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(end);
    // The duration scales with the distance left: turning back at 0.25 of a 300 ms run takes
    // lround(300 × 0.25) = 75 ms, never less than 1.
    m_animation->setDuration(
        std::max(1, static_cast<int>(std::lround(m_durationMs * std::abs(end - m_value)))));
    m_animation->start();
}

bool EaseInOutTransition::isRunning() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void EaseInOutTransition::finish() {
    // An idle transition is left alone, so finish never sends an extra step.
    if (isRunning())
        setTarget(m_target, false);
}
