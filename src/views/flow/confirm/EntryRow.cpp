/*
 * Builds one row of the removal list from a RemovalEntry. The row holds an icon tile, a title and
 * subtitle that elide in the middle, and a trailing column with an optional formatted size above a
 * detail line. Entering and leaving the row report its id to the sheet through setHoveredEntryID.
 * The highlight is set from outside through setHighlighted, and the transition then repaints a
 * faint rounded fill whose strength follows the transition's value.
 */
#include "EntryRow.h"

#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/RoleSymbolTile.h"
#include "views/widgets/Style.h"
#include "views/widgets/TextLabel.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallConfirm {

// The transition callback only schedules a repaint and ignores its argument; paintEvent reads the
// transition's current value itself.
EntryRow::EntryRow(const UninstallConfirmSheet::RemovalEntry& entry, UninstallConfirmSheet* sheet,
                   QWidget* parent)
    : QWidget(parent)
    , m_id(entry.id)
    , m_sheet(sheet)
    , m_highlight(new EaseInOutTransition(
          150, [this](qreal) { update(); }, this)) {
    setObjectName(QStringLiteral("entryRow"));
    setProperty("entryID", entry.id);
    setAccessibleName(entry.title);
    setAccessibleDescription(entry.subtitle);
    setAttribute(Qt::WA_Hover);
    QHBoxLayout* row = WidgetLayout::hbox(this, 12, QMargins(12, 10, 12, 10));
    auto* tile = new RoleSymbolTile({.symbol = entry.icon,
                                     .size = 32,
                                     .cornerRadius = 10,
                                     .symbolPointSize = Style::pointSize(TextStyle::callout),
                                     .lightOpacity = 0.08,
                                     .darkOpacity = 0.14},
                                    ColorRole::accent, this);
    tile->setObjectName(QStringLiteral("entryIcon"));
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto* texts = new QWidget(this);
    QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 2);
    auto* title =
        new TextLabel(entry.title, Style::font(TextStyle::callout, QFont::Medium), ColorRole::primary, texts);
    title->setObjectName(QStringLiteral("entryTitle"));
    title->setFit(TextLabel::Fit::elideMiddle);
    auto* subtitle =
        new TextLabel(entry.subtitle, Style::font(TextStyle::caption2), ColorRole::tertiary, texts);
    subtitle->setObjectName(QStringLiteral("entrySubtitle"));
    subtitle->setFit(TextLabel::Fit::elideMiddle);
    // Only the subtitle can be selected; the title, size and detail labels cannot.
    subtitle->setSelectable(true);
    textLayout->addWidget(title);
    textLayout->addWidget(subtitle);
    // Stretch factor 1 gives the text column all the width left over once the tile and trailing
    // column take theirs, so long titles elide rather than squeeze the trailing column.
    row->addWidget(texts, 1, Qt::AlignVCenter);
    // Fixed room between the text column and the trailing column, so elided text stops short of
    // the size.
    row->addSpacing(8);

    auto* trailing = new QWidget(this);
    QVBoxLayout* trailingLayout = WidgetLayout::vbox(trailing, 2);
    // The size is optional; without it the trailing column holds only the detail line.
    if (entry.size) {
        auto* size =
            new TextLabel(byteCountFormatter().string(*entry.size),
                          Style::font(TextStyle::caption, QFont::DemiBold, Style::Design::standard, true),
                          ColorRole::secondary, trailing);
        size->setObjectName(QStringLiteral("entrySize"));
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        trailingLayout->addWidget(size, 0, Qt::AlignRight);
    }
    auto* detail =
        new TextLabel(entry.detail, Style::font(TextStyle::caption2), ColorRole::tertiary, trailing);
    detail->setObjectName(QStringLiteral("entryDetail"));
    detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trailingLayout->addWidget(detail, 0, Qt::AlignRight);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void EntryRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_sheet->setHoveredEntryID(m_id);
}

void EntryRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Clearing to nullopt leaves no entry hovered until another row's enterEvent sets one.
    m_sheet->setHoveredEntryID(std::nullopt);
}

void EntryRow::paintEvent(QPaintEvent*) {
    // The fill strength scales with the transition: at value 0.5 the opacity is 0.03. At 0 nothing
    // is painted, so an unhighlighted row shows its parent's background.
    const qreal opacity = 0.06 * m_highlight->value();
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills the whole row with corner radius 12, using the primary colour at the computed opacity.
    painter.fillPath(Style::roundedRect(QRectF(rect()), 12),
                     Style::withOpacity(Style::color(ColorRole::primary, this), opacity));
}

} // namespace UninstallConfirm
