#pragma once

#include <QPaintEvent>
#include <QProgressBar>

// The linear progress bar: a rounded track and the part done in a tint. Drawn by hand rather than by
// the widget style, whose bar strokes hairlines that cost a redraw several times more at every step.
class ProgressBar : public QProgressBar {
public:
    explicit ProgressBar(QWidget* parent);
    void setTint(const QColor& tint);
    void setFraction(double fraction);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_tint;
    double m_fraction = 0;
};
