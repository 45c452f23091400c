/*
 * Builds a card with three equal-width stats: item count, reclaimable size and deletion mode,
 * separated by thin vertical lines. statItem builds each stat once as a centred tile next to a
 * value and a caption. render fills in the values, symbols and tints through set, which also makes
 * each value its stat's accessible name.
 */
#include "SummaryStatsRow.h"

#include "views/flow/UninstallConfirmSheet.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Style.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallConfirm {

SummaryStatsRow::SummaryStatsRow(QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 16, parent) {
    setObjectName(QStringLiteral("summaryStatsRow"));
    QHBoxLayout* row = WidgetLayout::hbox(this, 0, QMargins(8, 16, 8, 16));
    m_items = statItem(QStringLiteral("statItems"), UninstallConfirmSheet::tr("Items"));
    m_reclaimable = statItem(QStringLiteral("statReclaimable"), UninstallConfirmSheet::tr("Reclaimable"));
    m_mode = statItem(QStringLiteral("statMode"), UninstallConfirmSheet::tr("Mode"));
    // Each stat frame gets stretch factor 1, so the three share the width equally, while the
    // dividers keep their natural width.
    row->addWidget(m_items.frame, 1);
    row->addWidget(statDivider());
    row->addWidget(m_reclaimable.frame, 1);
    row->addWidget(statDivider());
    row->addWidget(m_mode.frame, 1);
}

void SummaryStatsRow::render(qsizetype itemCount, qint64 totalSize, DeletionMode mode) {
    // Move-to-trash shows an orange "trash" symbol; any other mode shows a red "trash.slash"
    // symbol.
    const bool trash = mode == DeletionMode::moveToTrash;
    set(m_items, QString::number(itemCount), QStringLiteral("checkmark.square.fill"), ColorRole::accent);
    set(m_reclaimable, byteCountFormatter().string(totalSize), QStringLiteral("internaldrive.fill"),
        ColorRole::green);
    set(m_mode, title(mode), trash ? QStringLiteral("trash") : QStringLiteral("trash.slash"),
        trash ? ColorRole::orange : ColorRole::red);
}

SummaryStatsRow::Stat SummaryStatsRow::statItem(const QString& name, const QString& title) {
    auto* frame = new QWidget(this);
    frame->setObjectName(name);
    QHBoxLayout* outer = WidgetLayout::hbox(frame, 0);
    // Stretches on both sides centre the stat within its equal-width frame.
    outer->addStretch(1);
    auto* stat = new QWidget(frame);
    QHBoxLayout* layout = WidgetLayout::hbox(stat, 10);
    auto* tile = new RoleSymbolTile({.size = 30,
                                     .cornerRadius = 9,
                                     .symbolPointSize = Style::pointSize(TextStyle::body),
                                     .lightOpacity = 0.1,
                                     .darkOpacity = 0.15},
                                    ColorRole::accent, stat);
    tile->setObjectName(QStringLiteral("statSymbol"));
    layout->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QWidget(stat);
    QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 1);
    auto* value =
        new TextLabel(QString(), Style::font(TextStyle::subheadline, QFont::Bold), ColorRole::primary, texts);
    value->setObjectName(QStringLiteral("statValue"));
    value->setFit(TextLabel::Fit::shrinkThenElide, 1, 0.8);
    auto* caption = new TextLabel(title, Style::font(TextStyle::caption2), ColorRole::secondary, texts);
    caption->setObjectName(QStringLiteral("statTitle"));
    caption->setFit(TextLabel::Fit::elideMiddle);
    textLayout->addWidget(value);
    textLayout->addWidget(caption);
    layout->addWidget(texts, 1, Qt::AlignVCenter);
    outer->addWidget(stat, 0);
    outer->addStretch(1);
    // The caption is not returned, since its text is set here once and never changes.
    return {frame, tile, value};
}

QWidget* SummaryStatsRow::statDivider() {
    auto* holder = new QWidget(this);
    QHBoxLayout* layout = WidgetLayout::hbox(holder, 0, QMargins(4, 0, 4, 0));
    auto* line = new QWidget(holder);
    line->setFixedSize(1, 36);
    line->setObjectName(QStringLiteral("statDivider"));
    layout->addWidget(line);
    // autoFillBackground makes Qt paint the Window role behind the line, which is the only thing
    // that makes the line visible. Its colour is the primary colour taken from the holder, at 8%
    // opacity.
    Style::followPalette(line, [line] {
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window,
                         Style::withOpacity(Style::color(ColorRole::primary, line->parentWidget()), 0.08));
        line->setPalette(palette);
    });
    return holder;
}

void SummaryStatsRow::set(Stat& stat, const QString& value, const QString& symbol, ColorRole tint) {
    stat.value->setFullText(value);
    stat.tile->setSymbol(symbol, tint);
    // The stat's accessible name is only its value, without the caption.
    stat.frame->setAccessibleName(value);
}

} // namespace UninstallConfirm
