#pragma once

#include "model/UninstallProgressState.h"
#include "views/flow/progress/Badge.h"
#include "views/widgets/DecorativeGlow.h"
#include "views/widgets/Style.h"
#include "views/widgets/Surface.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QResizeEvent>

namespace UninstallProgress {

// The panel's top card: the status badge, title and subtitle, and the headline figure of the run.
class HeaderCard : public AppSurface {
public:
    explicit HeaderCard(QWidget* parent);

    Badge* badge() const { return m_badge; }

    void render(const UninstallProgressState& state, const QColor& tint);
    // The panel's title, as shown.
    QString title() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Badge* m_badge;
    TextLabel* m_title;
    TextLabel* m_subtitle;
    QWidget* m_itemLabel;
    TextLabel* m_itemName = nullptr;
    SymbolLabel* m_itemSymbol;
    TextLabel* m_caption;
    TextLabel* m_value;
    TextLabel* m_detail;
    Style::DecorativeGlow* m_glow;
};

} // namespace UninstallProgress
