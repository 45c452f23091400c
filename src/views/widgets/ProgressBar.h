#pragma once

#include <QPaintEvent>
#include <QProgressBar>

namespace UninstallProgress {

// The linear progress bar, drawn in the status tint.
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

} // namespace UninstallProgress
