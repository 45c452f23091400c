#pragma once

#include <QPaintEvent>
#include <QWidget>

namespace UninstallProgress {

// A filled circle of a given colour.
class Dot : public QWidget {
public:
    Dot(int edge, QWidget* parent);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_color;
};

} // namespace UninstallProgress
