#pragma once

#include "model/DeletionMode.h"
#include "views/widgets/RoleSymbolTile.h"
#include "views/widgets/Style.h"
#include "views/widgets/Surface.h"
#include "views/widgets/TextLabel.h"

namespace UninstallConfirm {

// Three figures on one card: the item count, the space reclaimed and the deletion mode.
class SummaryStatsRow : public AppSurface {
public:
    explicit SummaryStatsRow(QWidget* parent);

    void render(qsizetype itemCount, qint64 totalSize, DeletionMode mode);

private:
    struct Stat {
        QWidget* frame;
        RoleSymbolTile* tile;
        TextLabel* value;
    };

    Stat statItem(const QString& name, const QString& title);

    QWidget* statDivider();

    void set(Stat& stat, const QString& value, const QString& symbol, Style::ColorRole tint);

    Stat m_items;
    Stat m_reclaimable;
    Stat m_mode;
};

} // namespace UninstallConfirm
