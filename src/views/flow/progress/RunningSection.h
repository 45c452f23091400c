#pragma once

#include "model/UninstallProgressState.h"
#include "views/flow/progress/Section.h"
#include "views/widgets/ProgressBar.h"
#include "views/widgets/RoleSymbolTile.h"
#include "views/widgets/TextLabel.h"

#include <QVBoxLayout>

namespace UninstallProgress {

// What the panel shows while the run goes on: the progress card and the item being removed.
class RunningSection : public Section {
public:
    RunningSection(QWidget* owner, QVBoxLayout* parentColumn);

    void render(const UninstallProgressState& state, const QColor& tint);

private:
    TextLabel* m_percent;
    ProgressBar* m_bar;
    RoleSymbolTile* m_tile;
    TextLabel* m_itemName;
};

} // namespace UninstallProgress
