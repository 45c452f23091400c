/*
 * Paints a 74-pixel round badge with a gradient chosen by state and a white symbol label laid over
 * it. The badge casts a drop shadow tinted by the caller. render sets the state, the symbol and
 * the shadow colour. setRunning drives m_rotation, whose every value is written into the symbol
 * label's rotation.
 */
#include "Badge.h"

#include "views/widgets/Style.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>

using Style::ColorRole;

namespace UninstallProgress {

Badge::Badge(QWidget* parent)
    : QWidget(parent)
    , m_shadow(new QGraphicsDropShadowEffect(this)) {
    setObjectName(QStringLiteral("statusBadge"));
    setFixedSize(74, 74);
    setAttribute(Qt::WA_TranslucentBackground);
    setGraphicsEffect(m_shadow);
    m_shadow->setBlurRadius(22);
    m_shadow->setOffset(0, 10);
    // The symbol label covers the whole badge, starting at its origin.
    m_symbol = new SymbolLabel(QString(), 26, ColorRole::white, this);
    m_symbol->setObjectName(QStringLiteral("statusSymbol"));
    m_symbol->setFrame(QSize(74, 74));
    m_symbol->move(0, 0);
    m_rotation = new QVariantAnimation(this);
    connect(m_rotation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_symbol->setRotation(value.toReal()); });
}

void Badge::render(HeaderState state, const QColor& tint) {
    m_state = state;
    switch (state) {
    case HeaderState::running:
        m_symbol->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
        m_symbol->setPointSize(26);
        break;
    case HeaderState::finishedWithIssues:
        m_symbol->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_symbol->setPointSize(28);
        break;
    case HeaderState::finishedCleanly:
        m_symbol->setSymbol(QStringLiteral("checkmark"));
        m_symbol->setPointSize(28);
        break;
    }
    // The shadow takes the tint at 0.42 opacity in dark appearance and 0.24 in light.
    m_shadow->setColor(Style::withOpacity(tint, Style::isDark(this) ? 0.42 : 0.24));
    // A repaint is needed because paintEvent picks the gradient from m_state.
    update();
}

void Badge::setRunning(bool running, bool animated) {
    // Stopping first keeps an earlier loop or settle from writing rotations after this call.
    m_rotation->stop();
    if (!animated) {
        // Without animation, the symbol jumps to the resting angle: 180 while running, 0
        // otherwise.
        m_symbol->setRotation(running ? 180 : 0);
        return;
    }
    if (running) {
        m_rotation->setStartValue(0.0);
        m_rotation->setEndValue(180.0);
        m_rotation->setDuration(1400);
        m_rotation->setEasingCurve(QEasingCurve::Linear);
        // A loop count of -1 repeats forever. The symbol turns linearly from 0 to 180 over 1400
        // ms, then starts again at 0.
        m_rotation->setLoopCount(-1);
    } else {
        // The symbol settles from its current angle, so stopping at 90 eases back to 0 over 200 ms
        // instead of jumping.
        m_rotation->setStartValue(m_symbol->rotation());
        m_rotation->setEndValue(0.0);
        m_rotation->setDuration(200);
        m_rotation->setEasingCurve(QEasingCurve::OutCubic);
        m_rotation->setLoopCount(1);
    }
    m_rotation->start();
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs diagonally from the top-left corner to the bottom-right.
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    const QColor accent = Style::color(ColorRole::accent, this);
    switch (m_state) {
    case HeaderState::running:
        gradient.setColorAt(0, Style::withOpacity(accent, 0.95));
        gradient.setColorAt(1, Style::withOpacity(accent, 0.62));
        break;
    case HeaderState::finishedWithIssues:
        gradient.setColorAt(0, Style::rgb(0.98, 0.72, 0.24));
        gradient.setColorAt(1, Style::rgb(0.86, 0.44, 0.14));
        break;
    case HeaderState::finishedCleanly:
        gradient.setColorAt(0, Style::rgb(0.24, 0.88, 0.42));
        gradient.setColorAt(1, Style::rgb(0.08, 0.62, 0.30));
        break;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace UninstallProgress
