/*
 * Builds the view shown during the run: a progress card with a heading, a percentage, a bar and a
 * note, then a "Current Item" heading over a card for the item being removed. render updates the
 * percentage text and colour, the bar's tint and fraction, the tile's tint and the item name from
 * each state. All of these widgets are parented to owner or to its cards, and each of their
 * layouts sits inside parentColumn.
 */
#include "RunningSection.h"

#include "views/flow/UninstallFlowText.h"
#include "views/flow/UninstallProgressView.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/Style.h"
#include "views/widgets/Surface.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallProgress {

RunningSection::RunningSection(QWidget* owner, QVBoxLayout* parentColumn) {
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    parentColumn->addLayout(column);

    // Cards are parented to owner and passed through own(), while their children are parented to
    // the card itself.
    auto* progressCard = own(new AppSurface(AppSurfaceVariant::neutral, 22, owner));
    progressCard->setObjectName(QStringLiteral("progressCard"));
    QVBoxLayout* cardLayout = WidgetLayout::vbox(progressCard, 14, QMargins(20, 20, 20, 20));
    auto* heading = new QWidget(progressCard);
    QHBoxLayout* headingLayout = WidgetLayout::hbox(heading, 8);
    headingLayout->addWidget(new TextLabel(UninstallProgressView::tr("Progress"),
                                           Style::font(TextStyle::headline), ColorRole::primary, heading));
    headingLayout->addStretch(1);
    // Word wrap is off so the percentage stays on one line.
    m_percent = new TextLabel(QString(),
                              Style::font(TextStyle::headline, std::nullopt, Style::Design::standard, true),
                              ColorRole::accent, heading);
    m_percent->setObjectName(QStringLiteral("progressPercent"));
    m_percent->setWordWrap(false);
    headingLayout->addWidget(m_percent);
    cardLayout->addWidget(heading);
    m_bar = new ProgressBar(progressCard);
    m_bar->setFixedHeight(7); // scaled vertically by 1.15
    cardLayout->addWidget(m_bar);
    cardLayout->addWidget(
        new TextLabel(UninstallProgressView::tr(
                          "This panel will switch to a cleanup summary as soon as the uninstall finishes."),
                      Style::font(TextStyle::footnote), ColorRole::secondary, progressCard));
    column->addWidget(progressCard);

    auto* currentLayout = new QVBoxLayout;
    currentLayout->setSpacing(10);
    column->addLayout(currentLayout);
    // This heading sits directly in a layout rather than inside a card, so it is parented to owner
    // and passed through own() like the cards.
    currentLayout->addWidget(own(new TextLabel(UninstallProgressView::tr("Current Item"),
                                               Style::font(TextStyle::headline), ColorRole::primary, owner)));
    auto* itemCard = own(new AppSurface(AppSurfaceVariant::neutral, 18, owner));
    itemCard->setObjectName(QStringLiteral("currentItemCard"));
    QHBoxLayout* itemLayout = WidgetLayout::hbox(itemCard, 12, QMargins(16, 16, 16, 16));
    m_tile = new RoleSymbolTile({.symbol = QStringLiteral("doc.badge.gearshape"),
                                 .size = 42,
                                 .cornerRadius = 14,
                                 .symbolPointSize = Style::pointSize(TextStyle::title3),
                                 .lightOpacity = 0.10,
                                 .darkOpacity = 0.16},
                                ColorRole::accent, itemCard);
    itemLayout->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* texts = new QWidget(itemCard);
    QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 4);
    m_itemName =
        new TextLabel(QString(), Style::font(TextStyle::body, QFont::DemiBold), ColorRole::primary, texts);
    m_itemName->setObjectName(QStringLiteral("currentItemName"));
    // Long item names wrap to two lines and are then elided at the end.
    m_itemName->setFit(TextLabel::Fit::linesThenElideEnd, 2);
    textLayout->addWidget(m_itemName);
    textLayout->addWidget(
        new TextLabel(UninstallProgressView::tr("Removing the app bundle or one of its related files."),
                      Style::font(TextStyle::caption), ColorRole::secondary, texts));
    itemLayout->addWidget(texts, 1, Qt::AlignVCenter);
    currentLayout->addWidget(itemCard);
}

void RunningSection::render(const UninstallProgressState& state, const QColor& tint) {
    //: Percentage of the running uninstall
    m_percent->setFullText(localizedFormat(UninstallProgressView::tr("%lld%%"),
                                           {UninstallFlowText::roundedPercentage(state.progress)}));
    m_percent->setColor(tint);
    m_bar->setTint(tint);
    m_bar->setFraction(state.progress);
    m_tile->setTintColor(tint);
    // An empty item name shows a placeholder, so the card is never blank before the first item
    // arrives.
    m_itemName->setFullText(state.currentItemName.isEmpty() ? UninstallProgressView::tr("Preparing cleanup…")
                                                            : state.currentItemName);
}

} // namespace UninstallProgress
