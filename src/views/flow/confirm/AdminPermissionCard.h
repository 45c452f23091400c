#pragma once

#include "cleanup/PrivilegedHelperManager.h"
#include "views/flow/UninstallConfirmSheet.h"
#include "views/widgets/Button.h"
#include "views/widgets/PlainButton.h"
#include "views/widgets/Surface.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QVBoxLayout>

#include <functional>

namespace UninstallConfirm {

// The card that asks for the administrator helper when protected items are selected: its state, the
// action that installs or approves it, and the affected items behind a disclosure.
class AdminPermissionCard : public AppSurface {
public:
    AdminPermissionCard(std::function<void()> onHelperAction, std::function<void()> onOpenHelperSettings,
                        UninstallConfirmSheet* sheet, QWidget* parent);

    void render(const UninstallPreflight& preflight, bool showsDetails);

    void renderHelper(const PrivilegedHelperManager* manager);

private:
    UninstallConfirmSheet* m_sheet;
    TextLabel* m_summary;
    QWidget* m_affected;
    PlainButton* m_disclosure;
    SymbolLabel* m_disclosureChevron;
    QWidget* m_lines;
    QVBoxLayout* m_linesLayout;
    QStringList m_shownLines;
    TextLabel* m_detailMessage;
    Button* m_helperButton;
    Button* m_openSettingsButton;
};

} // namespace UninstallConfirm
