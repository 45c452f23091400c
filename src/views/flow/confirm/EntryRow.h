#pragma once

#include "views/flow/UninstallConfirmSheet.h"
#include "views/widgets/EaseInOutTransition.h"

#include <QEnterEvent>
#include <QPaintEvent>
#include <QWidget>

namespace UninstallConfirm {

// One row of the "Selected Items" list, highlighted while the pointer is over it.
class EntryRow : public QWidget {
public:
    EntryRow(const UninstallConfirmSheet::RemovalEntry& entry, UninstallConfirmSheet* sheet, QWidget* parent);

    const QString& id() const { return m_id; }
    void setHighlighted(bool on) { m_highlight->setTarget(on); }
    bool isHighlighted() const { return m_highlight->target(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString m_id;
    UninstallConfirmSheet* m_sheet;
    EaseInOutTransition* m_highlight;
};

} // namespace UninstallConfirm
