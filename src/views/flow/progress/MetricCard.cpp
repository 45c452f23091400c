/*
 * Builds one metric card with a title, a large value, and a detail line led by a dot, plus a glow
 * in the card's tint. The constructor creates empty labels and then calls set, so the first fill
 * and every later update take the same path. set can be called any number of times to replace all
 * four inputs. resizeEvent keeps the glow at the top trailing corner as the card resizes.
 */
#include "MetricCard.h"

#include "views/flow/progress/Dot.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallProgress {

MetricCard::MetricCard(const QString& title, const QString& value, const QString& detail, const QColor& tint,
                       QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 20, parent) {
    setObjectName(QStringLiteral("metricCard"));
    QVBoxLayout* column = WidgetLayout::vbox(this, 10, QMargins(18, 18, 18, 18));
    m_title = new TextLabel(QString(), Style::font(TextStyle::caption, QFont::DemiBold), ColorRole::secondary,
                            this);
    m_title->setObjectName(QStringLiteral("metricTitle"));
    m_value = new TextLabel(QString(), Style::systemFont(24, QFont::Bold, Style::Design::rounded, true),
                            ColorRole::primary, this);
    m_value->setObjectName(QStringLiteral("metricValue"));
    // Long values shrink first and are elided only if shrinking is not enough, so large figures
    // still fit the card's width.
    m_value->setFit(TextLabel::Fit::shrinkThenElide, 1, 0.75);
    auto* detailRow = new QWidget(this);
    QHBoxLayout* detailLayout = WidgetLayout::hbox(detailRow, 8);
    m_dot = new Dot(8, detailRow);
    m_dot->setObjectName(QStringLiteral("metricDot"));
    detailLayout->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_detail = new TextLabel(QString(), Style::font(TextStyle::caption), ColorRole::secondary, detailRow);
    m_detail->setObjectName(QStringLiteral("metricDetail"));
    // The detail text wraps to at most two lines and is then elided at the end.
    m_detail->setFit(TextLabel::Fit::linesThenElideEnd, 2);
    detailLayout->addWidget(m_detail, 1, Qt::AlignVCenter);
    column->addWidget(m_title);
    column->addWidget(m_value);
    column->addWidget(detailRow);
    // The stretch keeps the content at the top when a card is taller than it needs to be, for
    // example when it sits beside a taller card in the same row.
    column->addStretch(1);
    m_glow = new Style::DecorativeGlow({.tint = tint}, // the default shape
                                       this);
    set(title, value, detail, tint);
}

void MetricCard::set(const QString& title, const QString& value, const QString& detail, const QColor& tint) {
    m_title->setFullText(title);
    m_value->setFullText(value);
    m_detail->setFullText(detail);
    // m_dot is stored as a QWidget*, so it is cast back to the Dot made in the constructor to
    // reach setColor.
    static_cast<Dot*>(m_dot)->setColor(tint);
    m_glow->setTint(tint);
    // The accessible name joins the title and the value, for example "Issues Found: 2".
    setAccessibleName(title + QStringLiteral(": ") + value);
}

void MetricCard::resizeEvent(QResizeEvent* event) {
    AppSurface::resizeEvent(event);
    // The glow sits 18 out and 18 up from the top trailing corner and is clipped to the card's 20
    // radius, the radius the constructor gave the surface.
    m_glow->placeAtTopTrailing(QPointF(18, -18));
    WidgetLayout::clipToParentShape(m_glow, 20);
}

} // namespace UninstallProgress
