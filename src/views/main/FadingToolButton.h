#pragma once

#include <QToolButton>

// A tool button drawn at an opacity; at 0 it is invisible but still there for assistive technology.
class FadingToolButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity = 0;
};
