#pragma once

#include "model/DeletionMode.h"
#include "views/widgets/RoleSymbolTile.h"
#include "views/widgets/Surface.h"
#include "views/widgets/TextLabel.h"

namespace UninstallConfirm {

// The card that names the deletion mode (moved to the Trash, or deleted at once) and what it means.
class DeletionModeCard : public AppSurface {
public:
    explicit DeletionModeCard(QWidget* parent);

    void render(DeletionMode mode);

private:
    RoleSymbolTile* m_icon;
    TextLabel* m_title;
    TextLabel* m_detail;
};

} // namespace UninstallConfirm
