#pragma once

#include "model/RemovalFailure.h"
#include "model/UninstallProgressState.h"
#include "views/flow/progress/BoundedScrollArea.h"
#include "views/flow/progress/FailureRow.h"
#include "views/flow/progress/HiddenFailureSummaryRow.h"
#include "views/flow/progress/MetricCard.h"
#include "views/flow/progress/Section.h"
#include "views/widgets/LazyColumn.h"
#include "views/widgets/RoleSymbolTile.h"
#include "views/widgets/Surface.h"

#include <QVBoxLayout>

namespace UninstallProgress {

// What the panel shows once the run has ended: three figures, then the failures or the all-clear.
class ResultSummary : public Section {
public:
    ResultSummary(QWidget* owner, QVBoxLayout* parentColumn);

    void render(const UninstallProgressState& state, const QColor& tint);

private:
    MetricCard* m_cards[3] = {};
    AppSurface* m_failureSection;
    QVBoxLayout* m_sectionLayout;
    QVBoxLayout* m_failureLayout;
    HiddenFailureSummaryRow* m_hiddenRow;
    BoundedScrollArea* m_failureList;
    // Rows are made as they scroll into view: a result of thousands of failures opens at once.
    LazyColumn* m_rows;
    QList<RemovalFailure> m_shownFailures;
    AppSurface* m_successSection;
    RoleSymbolTile* m_sparkles;
};

} // namespace UninstallProgress
