#pragma once

#include "views/flow/UninstallConfirmSheet.h"
#include "views/flow/confirm/EntryRow.h"
#include "views/widgets/Collapsible.h"
#include "views/widgets/LazyColumn.h"
#include "views/widgets/PlainButton.h"
#include "views/widgets/Surface.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QVBoxLayout>

namespace UninstallConfirm {

// The selected items, counted on a disclosure row that expands into their list.
class SelectedItemsSection : public AppSurface {
public:
    SelectedItemsSection(UninstallConfirmSheet* sheet, QWidget* parent);

    void render(const QList<UninstallConfirmSheet::RemovalEntry>& entries, bool expanded);

    void setExpanded(bool expanded, bool animated);

    void setHovered(const std::optional<QString>& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearRows();

    void buildRows();

    UninstallConfirmSheet* m_sheet;
    PlainButton* m_header;
    SymbolLabel* m_chevron;
    TextLabel* m_count;
    Collapsible* m_body;
    // Rows are made as they come into view of the sheet's scroll area.
    LazyColumn* m_list;
    bool m_hasRows = false;
    QList<UninstallConfirmSheet::RemovalEntry> m_entries;
};

} // namespace UninstallConfirm
