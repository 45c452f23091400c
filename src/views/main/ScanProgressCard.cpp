/*
 * Builds a neutral card with a busy indicator, a status line, a percentage and a progress bar.
 * setProgress pushes one status text and one fraction into all of them at once. The status also
 * serves as the tooltip and as the bar's accessible name, so a status cut short by the card's
 * width can still be read.
 */
#include "ScanProgressCard.h"

#include "views/main/DetailPaneText.h"
#include "views/widgets/BusyIndicator.h"
#include "views/widgets/Card.h"
#include "views/widgets/Style.h"
#include "views/widgets/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

ScanProgressCard::ScanProgressCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("scanProgressCard"));
    decorateAsCard(this, AppSurfaceVariant::neutral, 12);
    QWidget* content = this;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->addWidget(new BusyIndicator(16, content), 0, Qt::AlignVCenter);
    m_status = TextLabel::line({}, Style::font(TextStyle::caption), ColorRole::secondary, content);
    m_status->setObjectName(QStringLiteral("scanStatus"));
    // An ignored horizontal policy keeps a long status from widening the card. With stretch 1 it
    // takes whatever width the indicator and percentage leave.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    m_percentage =
        TextLabel::line({}, Style::font(TextStyle::caption, std::nullopt, Style::Design::standard, true),
                        ColorRole::secondary, content);
    m_percentage->setObjectName(QStringLiteral("scanPercentage"));
    // As wide as the widest value from the start, so that no figure is cut and the line does not jump.
    m_percentage->setMinimumWidth(
        m_percentage->fontMetrics().horizontalAdvance(DetailPaneText::percentage(1)) + 1);
    row->addWidget(m_percentage, 0, Qt::AlignVCenter);
    stack->addLayout(row);

    m_bar = new ProgressBar(content);
    m_bar->setObjectName(QStringLiteral("scanProgressBar"));
    // The tint is set in a callback rather than once, so followPalette can apply it again with the
    // accent colour of the current palette.
    Style::followPalette(m_bar, [this] { m_bar->setTint(Style::color(ColorRole::appAccent, this)); });
    stack->addWidget(m_bar);
}

// fraction is passed unchanged to both the percentage text and the bar, so 0.5 shows
// DetailPaneText::percentage(0.5) beside a half-filled bar.
void ScanProgressCard::setProgress(const QString& statusText, double fraction) {
    m_status->setFullText(statusText);
    m_status->setToolTip(statusText);
    m_percentage->setFullText(DetailPaneText::percentage(fraction));
    m_bar->setFraction(fraction);
    m_bar->setAccessibleName(statusText);
}
