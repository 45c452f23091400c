#pragma once

#include "views/widgets/ProgressBar.h"
#include "views/widgets/TextLabel.h"

#include <QWidget>

// Status, percentage and bar of a running leftover scan.
class ScanProgressCard : public QWidget {
public:
    explicit ScanProgressCard(QWidget* parent);
    void setProgress(const QString& statusText, double fraction);
    QString percentageText() const { return m_percentage->text(); }

private:
    TextLabel* m_status;
    TextLabel* m_percentage;
    ProgressBar* m_bar;
};
