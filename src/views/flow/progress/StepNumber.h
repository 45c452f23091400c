#pragma once

#include <QPaintEvent>
#include <QWidget>

namespace UninstallProgress {

// A step number in white on an orange circle.
class StepNumber : public QWidget {
public:
    StepNumber(const QString& number, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_number;
};

} // namespace UninstallProgress
