/*
 * Builds the end-of-run view into the parent column: a row of three metric cards, a warning
 * section for failures and a success section. render fills every part from the state, and
 * hasFailures decides which one of the two sections shows. Failure rows live in a LazyColumn
 * inside a BoundedScrollArea and are rebuilt only when the visible failures change. The row for
 * retained containers shows only when hiddenCount is positive. Top-level widgets are parented to
 * owner and passed through own().
 */
#include "ResultSummary.h"

#include "views/flow/UninstallProgressView.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Style.h"
#include "views/widgets/TextLabel.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallProgress {

ResultSummary::ResultSummary(QWidget* owner, QVBoxLayout* parentColumn) {
    auto* column = new QVBoxLayout;
    column->setSpacing(18);
    parentColumn->addLayout(column);
    auto* metricLayout = new QHBoxLayout;
    metricLayout->setSpacing(14);
    // Each of the three slots gets a placeholder card with empty texts and an invalid colour until
    // render fills it. The equal stretch gives all three cards the same width.
    for (MetricCard*& card : m_cards) {
        card = own(new MetricCard(QString(), QString(), QString(), QColor(), owner));
        metricLayout->addWidget(card, 1);
    }
    column->addLayout(metricLayout);

    m_failureSection = own(new AppSurface(AppSurfaceVariant::warning, 22, owner));
    m_failureSection->setObjectName(QStringLiteral("failureSection"));
    // The list spans the card so that its rows' shadows are not cut off at the list's edges; its rows
    // keep the card's padding inside it.
    m_sectionLayout = WidgetLayout::vbox(m_failureSection, 14, QMargins(0, 20, 0, 20));
    QVBoxLayout* sectionLayout = m_sectionLayout;
    m_failureLayout = new QVBoxLayout;
    m_failureLayout->setSpacing(14);
    // The 20-pixel side margins give the heading and the hidden-containers row the card's padding,
    // which the section layout leaves out.
    m_failureLayout->setContentsMargins(20, 0, 20, 0);
    sectionLayout->addLayout(m_failureLayout);
    auto* heading = new QWidget(m_failureSection);
    QVBoxLayout* headingLayout = WidgetLayout::vbox(heading, 4);
    headingLayout->addWidget(new TextLabel(UninstallProgressView::tr("Needs Attention"),
                                           Style::font(TextStyle::headline), ColorRole::primary, heading));
    headingLayout->addWidget(
        new TextLabel(UninstallProgressView::tr(
                          "These items could not be removed. Close the app, check permissions, or try "
                          "again after enabling Admin Helper if needed."),
                      Style::font(TextStyle::footnote), ColorRole::secondary, heading));
    m_failureLayout->addWidget(heading);
    // The list grows with its rows up to 190 pixels and scrolls beyond that.
    m_failureList = new BoundedScrollArea(190, m_failureSection);
    m_failureList->setObjectName(QStringLiteral("failureList"));
    m_failureList->setAccessibleName(UninstallProgressView::tr("Items that could not be removed"));
    // Rows get 20-pixel side padding inside the list. The bottom margin set here is replaced in
    // render depending on whether there are rows.
    m_rows = new LazyColumn(12, QMargins(20, 2, 20, 2), m_failureList);
    m_rows->setObjectName(QStringLiteral("failureRows"));
    m_failureList->setWidget(m_rows);
    m_rows->setAutoFillBackground(false); // the card shows through
    sectionLayout->addWidget(m_failureList);
    // Made after the list, so that its shadow falls over the list's top edge.
    m_hiddenRow = new HiddenFailureSummaryRow(0, m_failureSection);
    // The row starts hidden, with a count of 0, until render finds retained containers.
    // m_failureLayout comes before the list in the section, so this row shows between the heading
    // and the list even though it is made after the list.
    m_hiddenRow->hide();
    m_failureLayout->addWidget(m_hiddenRow);
    column->addWidget(m_failureSection);

    m_successSection = own(new AppSurface(AppSurfaceVariant::neutral, 22, owner));
    m_successSection->setObjectName(QStringLiteral("successSection"));
    QHBoxLayout* success = WidgetLayout::hbox(m_successSection, 14, QMargins(20, 20, 20, 20));
    m_sparkles = new RoleSymbolTile({.symbol = QStringLiteral("sparkles"),
                                     .size = 50,
                                     .cornerRadius = 16,
                                     .symbolPointSize = Style::pointSize(TextStyle::title2),
                                     .lightOpacity = 0.10,
                                     .darkOpacity = 0.18},
                                    ColorRole::green, m_successSection);
    success->addWidget(m_sparkles, 0, Qt::AlignVCenter);
    auto* texts = new QWidget(m_successSection);
    QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 4);
    textLayout->addWidget(new TextLabel(UninstallProgressView::tr("Everything selected for cleanup is gone."),
                                        Style::font(TextStyle::headline), ColorRole::primary, texts));
    textLayout->addWidget(new TextLabel(
        UninstallProgressView::tr(
            "You can continue scanning other apps, or close this panel and return to the library."),
        Style::font(TextStyle::footnote), ColorRole::secondary, texts));
    success->addWidget(texts, 1, Qt::AlignVCenter);
    column->addWidget(m_successSection);
}

void ResultSummary::render(const UninstallProgressState& state, const QColor& tint) {
    const RemovalResult& result = state.result;
    const bool failures = UninstallProgressView::hasFailures(state);
    // The accent colour is looked up for the success section widget, which is also where the
    // orange is looked up below.
    const QColor accent = Style::color(ColorRole::accent, m_successSection);
    // The first card shows the reclaimed bytes as formatted text, in the caller's tint.
    m_cards[0]->set(UninstallProgressView::tr("Recovered Space"),
                    byteCountFormatter().string(result.reclaimedSize),
                    UninstallProgressView::tr("Recovered from this cleanup"), tint);
    m_cards[1]->set(UninstallProgressView::tr("Items Removed"), QString::number(result.succeeded.size()),
                    UninstallProgressView::tr("Successfully removed"), accent);
    // The third card shows the failure count. With failures it reads "Needs review" in orange;
    // otherwise it reads "All clear" in success green.
    m_cards[2]->set(
        UninstallProgressView::tr("Issues Found"), QString::number(result.failed.size()),
        failures ? UninstallProgressView::tr("Needs review") : UninstallProgressView::tr("All clear"),
        failures ? Style::color(ColorRole::orange, m_successSection) : UninstallProgressView::successGreen());

    // Exactly one of the two sections is visible after every render.
    m_failureSection->setHidden(!failures);
    m_successSection->setHidden(failures);
    m_sparkles->setTintColor(tint);

    const qsizetype hidden = UninstallProgressView::hiddenCount(state);
    m_hiddenRow->setCount(hidden);
    m_hiddenRow->setVisible(hidden > 0);

    const QList<RemovalFailure> visible = result.visibleFailures();
    // Rows are rebuilt only when the visible failures differ from the last ones, so repeated
    // renders with the same result keep the existing rows. The row factory reads m_shownFailures,
    // so that list is updated before setRows. updateGeometry follows because the list's height
    // depends on its rows.
    if (visible != m_shownFailures) {
        m_shownFailures = visible;
        m_rows->setRows(visible.size(), [this](qsizetype index, QWidget* parent) {
            return new FailureRow(m_shownFailures.at(index), parent);
        });
        m_failureList->updateGeometry();
    }
    // With only retained containers the list is not drawn at all. Otherwise it takes the card's bottom
    // padding inside it, where the last row's shadow falls.
    m_failureList->setHidden(visible.isEmpty());
    // With rows, the section drops its bottom padding and the rows take 20 instead, so the last
    // row's shadow falls inside the list. Without rows, the section keeps its 20 and the rows keep
    // 2.
    m_sectionLayout->setContentsMargins(0, 20, 0, visible.isEmpty() ? 20 : 0);
    m_rows->setContentsMargins(QMargins(20, 2, 20, visible.isEmpty() ? 2 : 20));
}

} // namespace UninstallProgress
