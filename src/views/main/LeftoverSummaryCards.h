#pragma once

#include "model/RelatedFile.h"
#include "views/widgets/TextLabel.h"

#include <QWidget>

// Leftover count, selected count and the size the selection frees, on one card.
class LeftoverSummaryCards : public QWidget {
    Q_OBJECT

public:
    explicit LeftoverSummaryCards(QWidget* parent);
    // Only visible leftovers are counted and summed.
    void setLeftovers(const QList<RelatedFile>& visible, const QList<RelatedFile>& selected);
    QString value(int metric) const { return m_values[metric]->text(); }

private:
    TextLabel* m_values[3];
};
