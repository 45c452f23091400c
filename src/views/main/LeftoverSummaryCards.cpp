/*
 * Builds one card with three metric cells, separated by vertical dividers: the leftover count, the
 * selected count and the formatted size of the selection. setLeftovers recomputes all three values
 * from the two lists it is given.
 */
#include "LeftoverSummaryCards.h"

#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Card.h"
#include "views/widgets/CardShadowEffect.h"
#include "views/widgets/Divider.h"
#include "views/widgets/Style.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

LeftoverSummaryCards::LeftoverSummaryCards(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("summaryCards"));
    // Returns the card's shadow effect, which is sized at the end once the layout is complete.
    CardShadowEffect* shadow = decorateAsCard(this, AppSurfaceVariant::neutral, 14);
    QWidget* content = this;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(0);
    struct Metric {
        QString title;
        const char* symbol;
        ColorRole color;
    };
    const Metric metrics[] = {
        {tr("Leftover Files"), "doc.on.doc", ColorRole::blue},
        {tr("Selected"), "checkmark.circle", ColorRole::green},
        {tr("Selected Cleanup Size"), "arrow.3.trianglepath", ColorRole::orange},
    };
    // Index i matches both the metrics array and m_values, so value(metric) reads back in the same
    // order. Dividers go only between cells, two for three cells, each with 4 points of spacing on
    // both sides.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto* divider = new Divider(content, Qt::Vertical);
            divider->setFixedHeight(36);
            row->addSpacing(4);
            row->addWidget(divider, 0, Qt::AlignVCenter);
            row->addSpacing(4);
        }
        auto* cell = new QVBoxLayout;
        cell->setSpacing(6);
        cell->addWidget(new SymbolLabel(QLatin1String(metrics[i].symbol), Style::pointSize(TextStyle::title3),
                                        metrics[i].color, content),
                        0, Qt::AlignHCenter);
        // Values stay empty until setLeftovers fills them; their object names run from
        // metricValue1 to metricValue3.
        m_values[i] = TextLabel::line(
            {}, Style::systemFont(Style::pointSize(TextStyle::title3), QFont::Bold, Style::Design::rounded),
            ColorRole::primary, content);
        m_values[i]->setObjectName(QStringLiteral("metricValue%1").arg(i + 1));
        m_values[i]->setAlignment(Qt::AlignCenter);
        cell->addWidget(m_values[i], 0, Qt::AlignHCenter);
        QLabel* title = TextLabel::line(metrics[i].title, Style::font(TextStyle::caption2),
                                        ColorRole::secondary, content);
        title->setAlignment(Qt::AlignCenter);
        cell->addWidget(title, 0, Qt::AlignHCenter);
        // A stretch of 1 on each cell splits the row's width equally among the three.
        row->addLayout(cell, 1);
    }
    // Runs after all three cells are in the layout, so the shadow is prepared for the card's full
    // size.
    shadow->prepareFor(sizeHint());
}

void LeftoverSummaryCards::setLeftovers(const QList<RelatedFile>& visible,
                                        const QList<RelatedFile>& selected) {
    // A 64-bit sum of the selected sizes. For example, sizes 1500 and 2500 give 4000, which
    // byteCountFormatter turns into the third value; the two counts are plain list sizes.
    qint64 cleanup = 0;
    for (const RelatedFile& file : selected)
        cleanup += file.size;
    m_values[0]->setFullText(QString::number(visible.size()));
    m_values[1]->setFullText(QString::number(selected.size()));
    m_values[2]->setFullText(byteCountFormatter().string(cleanup));
}
