#pragma once

#include <QPaintEvent>
#include <QWidget>

namespace UninstallConfirm {

// The 3-point bar across the top of the header card, following the card's rounded corners.
class GradientBar : public QWidget {
public:
    GradientBar(qreal cardRadius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_radius;
};

} // namespace UninstallConfirm
