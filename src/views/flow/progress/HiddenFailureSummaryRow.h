#pragma once

#include "views/widgets/Collapsible.h"
#include "views/widgets/PlainButton.h"
#include "views/widgets/Surface.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

namespace UninstallProgress {

// The count of protected containers the system still holds, with three steps that resolve them.
class HiddenFailureSummaryRow : public AppSurface {
public:
    explicit HiddenFailureSummaryRow(qint64 count, QWidget* parent = nullptr);
    void setCount(qint64 count);
    bool showsTips() const;

private:
    void toggleTips();

    TextLabel* m_countLine;
    PlainButton* m_disclosure;
    SymbolLabel* m_chevron;
    Collapsible* m_steps;
};

} // namespace UninstallProgress
