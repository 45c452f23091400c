/*
 * Builds a card that reports how many protected containers stay behind, with an explanation, a
 * divider and a disclosure button over three numbered steps that resolve them. Clicking the button
 * runs toggleTips, which swaps the chevron and expands or collapses the Collapsible that holds the
 * steps; showsTips reads that same expanded state. setCount can be called again at any time to
 * update the count line, and the constructor uses it for the first fill.
 */
#include "HiddenFailureSummaryRow.h"

#include "platform/Symbols.h"
#include "views/flow/UninstallProgressView.h"
#include "views/flow/progress/StepNumber.h"
#include "views/widgets/Divider.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/Style.h"
#include "views/widgets/WidgetLayout.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallProgress {

HiddenFailureSummaryRow::HiddenFailureSummaryRow(qint64 count, QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 18, parent) {
    setObjectName(QStringLiteral("hiddenFailureSummaryRow"));
    // The outer column has no spacing because each piece carries its own margins.
    QVBoxLayout* column = WidgetLayout::vbox(this, 0);

    auto* summary = new QWidget(this);
    QHBoxLayout* summaryLayout = WidgetLayout::hbox(summary, 12, QMargins(16, 16, 16, 16));
    summaryLayout->addWidget(new SymbolLabel(QStringLiteral("lock.shield.fill"),
                                             Style::pointSize(TextStyle::title3), ColorRole::orange, summary),
                             0, Qt::AlignTop);
    auto* texts = new QWidget(summary);
    QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 4);
    m_countLine =
        new TextLabel(QString(), Style::font(TextStyle::body, QFont::DemiBold), ColorRole::primary, texts);
    m_countLine->setObjectName(QStringLiteral("hiddenFailureCount"));
    textLayout->addWidget(m_countLine);
    textLayout->addWidget(new TextLabel(
        UninstallProgressView::tr("macOS's container manager is still holding references to these sandbox "
                                  "directories. They cannot be removed in the current session."),
        Style::font(TextStyle::caption), ColorRole::secondary, texts));
    summaryLayout->addWidget(texts, 1, Qt::AlignTop);
    column->addWidget(summary);

    auto* dividerHolder = new QWidget(this);
    // The divider is inset by 16 on both sides to line up with the padding of the summary above
    // it.
    WidgetLayout::hbox(dividerHolder, 0, QMargins(16, 0, 16, 0))->addWidget(new Divider(dividerHolder));
    column->addWidget(dividerHolder);

    m_disclosure = new PlainButton(this);
    m_disclosure->setObjectName(QStringLiteral("resolveTipsToggle"));
    m_disclosure->setAccessibleName(UninstallProgressView::tr("How to resolve this"));
    QHBoxLayout* label = WidgetLayout::hbox(m_disclosure, 8, QMargins(16, 10, 16, 10));
    m_chevron = new SymbolLabel(QStringLiteral("chevron.right"), Style::pointSize(TextStyle::caption2),
                                ColorRole::secondary, m_disclosure);
    m_chevron->setObjectName(QStringLiteral("resolveTipsChevron"));
    // The chevron's frame is fixed at 14 wide, with the symbol's square edge rounded up as its
    // height. Swapping chevron.right for chevron.down therefore keeps the same size and does not
    // move the label beside it.
    m_chevron->setFrame(
        QSize(14, int(std::ceil(Symbols::squareEdge(Style::pointSize(TextStyle::caption2))))));
    label->addWidget(m_chevron, 0, Qt::AlignVCenter);
    label->addWidget(new TextLabel(UninstallProgressView::tr("How to resolve this"),
                                   Style::font(TextStyle::caption, QFont::DemiBold), ColorRole::orange,
                                   m_disclosure),
                     0, Qt::AlignVCenter);
    // The stretch keeps the chevron and label at the leading edge while the button itself spans
    // the row.
    label->addStretch(1);
    column->addWidget(m_disclosure);
    QObject::connect(m_disclosure, &QAbstractButton::clicked, this, [this] { toggleTips(); });

    m_steps = new Collapsible(200, this);
    m_steps->setObjectName(QStringLiteral("resolveTips"));
    QVBoxLayout* steps = WidgetLayout::vbox(m_steps, 10, QMargins(16, 0, 16, 14));
    // QT_TR_NOOP only marks these texts for translation; tr() translates them as each step is made
    // below. The loop's count of 3 matches the three entries.
    const char* texts3[] = {
        QT_TR_NOOP(
            "Log out and log back in, or restart your Mac. This releases the container references held by "
            "macOS."),
        QT_TR_NOOP(
            "Re-scan this app's leftover files. The previously locked containers should now appear as normal "
            "leftovers."),
        QT_TR_NOOP("Select and remove them again. They should be deletable after the session reset."),
    };
    for (int i = 0; i < 3; ++i) {
        auto* step = new QWidget(m_steps);
        step->setObjectName(QStringLiteral("resolveStep"));
        QHBoxLayout* stepLayout = WidgetLayout::hbox(step, 10);
        // Steps are numbered from 1 with i + 1, so they read 1 to 3.
        stepLayout->addWidget(new StepNumber(QString::number(i + 1), step), 0, Qt::AlignTop);
        auto* text = new TextLabel(UninstallProgressView::tr(texts3[i]), Style::font(TextStyle::caption),
                                   ColorRole::secondary, step);
        text->setObjectName(QStringLiteral("resolveStepText"));
        stepLayout->addWidget(text, 1, Qt::AlignTop);
        steps->addWidget(step);
    }
    column->addWidget(m_steps);
    // The steps start collapsed, which matches the chevron.right symbol set above. toggleTips
    // passes true as the second argument, where this call passes false.
    m_steps->setExpanded(false, false);
    setCount(count);
}

// The count goes to localizedFormat as %lld. A count of zero still produces a line; whether the
// row is shown is left to the caller.
void HiddenFailureSummaryRow::setCount(qint64 count) {
    //: Summary shown when system-retained leftovers are hidden from the failure list
    m_countLine->setFullText(
        localizedFormat(UninstallProgressView::tr("%lld protected containers retained by macOS"), {count}));
}

bool HiddenFailureSummaryRow::showsTips() const {
    return m_steps->isExpanded();
}

void HiddenFailureSummaryRow::toggleTips() {
    // The new state is worked out from the current expanded state before anything changes, so the
    // chevron and the steps always switch together.
    const bool shows = !showsTips();
    m_chevron->setSymbol(shows ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    m_steps->setExpanded(shows, true);
}

} // namespace UninstallProgress
