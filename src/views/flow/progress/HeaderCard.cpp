/*
 * Builds the panel's top card once and then updates it from each UninstallProgressState passed to
 * render. The constructor lays out a badge, a title column with a line for the current item, a
 * right-aligned value column and a decorative glow. render picks the texts from headerState and
 * the UninstallProgressView helpers, switches the surface variant and tints the accent parts.
 * resizeEvent moves the glow whenever the card changes size. render relies on the member pointers
 * that the constructor sets, so it can only run after construction.
 */
#include "HeaderCard.h"

#include "views/flow/UninstallProgressView.h"
#include "views/flow/progress/HeaderState.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallProgress {

HeaderCard::HeaderCard(QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 26, parent) {
    setObjectName(QStringLiteral("progressHeaderCard"));
    QHBoxLayout* row = WidgetLayout::hbox(this, 18, QMargins(24, 24, 24, 24));
    m_badge = new Badge(this);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto* titles = new QWidget(this);
    QVBoxLayout* titleLayout = WidgetLayout::vbox(titles, 6);
    m_title = new TextLabel(QString(), Style::systemFont(31, QFont::Bold, Style::Design::rounded),
                            ColorRole::primary, titles);
    m_title->setObjectName(QStringLiteral("progressTitle"));
    m_subtitle = new TextLabel(QString(), Style::font(TextStyle::callout), ColorRole::secondary, titles);
    m_subtitle->setObjectName(QStringLiteral("progressSubtitle"));
    // symbolWithText returns the container, and the text label inside it comes back through the
    // pointer passed as the last argument into m_itemName. The symbol is then found among the
    // container's children so that render can tint it.
    m_itemLabel = WidgetLayout::symbolWithText(QStringLiteral("app.dashed"), QString(),
                                               Style::font(TextStyle::footnote, QFont::Medium),
                                               ColorRole::accent, titles, &m_itemName);
    m_itemLabel->setObjectName(QStringLiteral("currentItemLabel"));
    m_itemLabel->setContentsMargins(0, 2, 0, 0);
    m_itemSymbol = m_itemLabel->findChild<SymbolLabel*>();
    titleLayout->addWidget(m_title);
    titleLayout->addWidget(m_subtitle);
    titleLayout->addWidget(m_itemLabel);
    row->addWidget(titles, 1, Qt::AlignVCenter);
    // A fixed 16-pixel gap keeps the value column apart from the titles, however wide the titles
    // get.
    row->addSpacerItem(new QSpacerItem(16, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));

    auto* values = new QWidget(this);
    QVBoxLayout* valueLayout = WidgetLayout::vbox(values, 6);
    m_caption = new TextLabel(QString(), Style::font(TextStyle::caption, QFont::DemiBold),
                              ColorRole::secondary, values);
    m_caption->setObjectName(QStringLiteral("headerCaption"));
    // None of the value column's labels wrap, so each figure stays on one line. Right alignment
    // both inside each label and in the layout lines them up at the trailing edge.
    m_caption->setWordWrap(false);
    m_value = new TextLabel(QString(), Style::systemFont(26, QFont::Bold, Style::Design::rounded, true),
                            ColorRole::primary, values);
    m_value->setObjectName(QStringLiteral("headerValue"));
    m_value->setWordWrap(false);
    m_detail = new TextLabel(QString(), Style::font(TextStyle::caption), ColorRole::secondary, values);
    m_detail->setObjectName(QStringLiteral("headerDetail"));
    m_detail->setWordWrap(false);
    for (TextLabel* label : {m_caption, m_value, m_detail}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        valueLayout->addWidget(label, 0, Qt::AlignRight);
    }
    row->addWidget(values, 0, Qt::AlignVCenter);

    // A corner radius of half the 180 edge makes the glow round. It is positioned and clipped in
    // resizeEvent, not here.
    m_glow = new Style::DecorativeGlow({.size = QSizeF(180, 180),
                                        .cornerRadius = 90,
                                        .lightOpacity = 0.10,
                                        .darkOpacity = 0.18,
                                        .blurRadius = 36},
                                       this);
}

QString HeaderCard::title() const {
    return m_title->fullText();
}

void HeaderCard::render(const UninstallProgressState& state, const QColor& tint) {
    const HeaderState header = headerState(state);
    // The card turns to the warning variant whenever the state has failures, even while the run is
    // still going.
    setVariant(UninstallProgressView::hasFailures(state) ? AppSurfaceVariant::warning
                                                         : AppSurfaceVariant::neutral);
    m_badge->render(header, tint);
    // Each of the three header states sets both the title and the subtitle, so no text from an
    // earlier state is left behind.
    switch (header) {
    case HeaderState::running:
        m_title->setFullText(UninstallProgressView::tr("Removing Files"));
        m_subtitle->setFullText(
            UninstallProgressView::tr("We are cleaning the app bundle and selected leftovers."));
        break;
    case HeaderState::finishedWithIssues:
        m_title->setFullText(UninstallProgressView::tr("Uninstall Finished with Issues"));
        m_subtitle->setFullText(
            UninstallProgressView::tr("Some items were removed, but a few files still need attention."));
        break;
    case HeaderState::finishedCleanly:
        m_title->setFullText(UninstallProgressView::tr("Uninstall Complete"));
        m_subtitle->setFullText(UninstallProgressView::tr(
            "The selected app bundle and leftover files were removed successfully."));
        break;
    }
    // The item line is hidden when the name is empty, but the text is still set, so an old name
    // cannot reappear later.
    m_itemLabel->setHidden(state.currentItemName.isEmpty());
    m_itemName->setFullText(state.currentItemName);
    m_itemName->setColor(tint);
    m_itemSymbol->setColor(tint);
    // The caption reads "Progress" while running and "Recovered Space" afterwards. The detail line
    // under the value only shows once the run has ended.
    m_caption->setFullText(state.isRunning ? UninstallProgressView::tr("Progress")
                                           : UninstallProgressView::tr("Recovered Space"));
    m_value->setFullText(UninstallProgressView::headerValue(state));
    m_detail->setFullText(UninstallProgressView::tr("Recovered from this cleanup"));
    m_detail->setHidden(state.isRunning);
    m_glow->setTint(tint);
}

void HeaderCard::resizeEvent(QResizeEvent* event) {
    AppSurface::resizeEvent(event);
    // The glow is anchored at the top trailing corner with an offset of 50 out and 50 up, so part
    // of it lies outside the card. It is then clipped to the card's 26 radius, the same radius the
    // constructor gave the surface. This must run on every resize because the trailing corner
    // moves with the width.
    m_glow->placeAtTopTrailing(QPointF(50, -50));
    WidgetLayout::clipToParentShape(m_glow, 26);
}

} // namespace UninstallProgress
