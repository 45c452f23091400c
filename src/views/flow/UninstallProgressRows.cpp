/*
 * Rows and cards of the progress panel: a metric card with a title, a value that shrinks to fit, a
 * coloured dot with a detail line and a decorative glow; a row for one removal failure and its
 * reason; and a summary of containers the system retains, with a toggle that expands three
 * numbered steps. Each is an AppSurface card that lays out TextLabel and SymbolLabel children and
 * sets accessible names from its texts.
 */
#include "UninstallProgressRows.h"

#include "platform/Symbols.h"
#include "views/flow/UninstallProgressView.h"
#include "views/widgets/Collapsible.h"
#include "views/widgets/DecorativeGlow.h"
#include "views/widgets/Divider.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/PlainButton.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallProgress {

namespace {

// A filled circle of a given colour.
class Dot : public QWidget {
public:
    // Fixed to a square of the given edge with a translucent background, so only the circle shows.
    Dot(int edge, QWidget* parent)
        : QWidget(parent) {
        setFixedSize(edge, edge);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setColor(const QColor& color) {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// A step number in white on an orange circle.
class StepNumber : public QWidget {
public:
    // The number is only painted, so it is also given as the accessible name.
    StepNumber(const QString& number, QWidget* parent)
        : QWidget(parent)
        , m_number(number) {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(number);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The orange role at 80% opacity, resolved at each paint so that it follows the colour
        // scheme.
        painter.setBrush(Style::withOpacity(Style::color(ColorRole::orange, this), 0.8));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Qt::white);
        painter.setFont(Style::font(TextStyle::caption2, QFont::Bold, Style::Design::standard, true));
        painter.drawText(rect(), Qt::AlignCenter, m_number);
    }

private:
    QString m_number;
};

} // namespace

MetricCard::MetricCard(const QString& title, const QString& value, const QString& detail, const QColor& tint,
                       QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 20, parent) {
    setObjectName(QStringLiteral("metricCard"));
    QVBoxLayout* column = WidgetLayout::vbox(this, 10, QMargins(18, 18, 18, 18));
    // The labels start empty; set, called at the end of the constructor, fills them, so
    // construction and later updates take one path.
    m_title = new TextLabel(QString(), Style::font(TextStyle::caption, QFont::DemiBold), ColorRole::secondary,
                            this);
    m_title->setObjectName(QStringLiteral("metricTitle"));
    m_value = new TextLabel(QString(), Style::systemFont(24, QFont::Bold, Style::Design::rounded, true),
                            ColorRole::primary, this);
    m_value->setObjectName(QStringLiteral("metricValue"));
    // The value may shrink to 75% of its font size on one line before its end is elided.
    m_value->setFit(TextLabel::Fit::shrinkThenElide, 1, 0.75);
    auto* detailRow = new QWidget(this);
    QHBoxLayout* detailLayout = WidgetLayout::hbox(detailRow, 8);
    m_dot = new Dot(8, detailRow);
    m_dot->setObjectName(QStringLiteral("metricDot"));
    detailLayout->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_detail = new TextLabel(QString(), Style::font(TextStyle::caption), ColorRole::secondary, detailRow);
    m_detail->setObjectName(QStringLiteral("metricDetail"));
    // Up to two detail lines, the second shortened at its end.
    m_detail->setFit(TextLabel::Fit::linesThenElideEnd, 2);
    detailLayout->addWidget(m_detail, 1, Qt::AlignVCenter);
    column->addWidget(m_title);
    column->addWidget(m_value);
    column->addWidget(detailRow);
    // The stretch keeps the texts at the top when the card is taller than they need.
    column->addStretch(1);
    // The glow is a child of the card but not in its layout; resizeEvent places it and clips it.
    m_glow = new Style::DecorativeGlow({.tint = tint}, // the default shape
                                       this);
    set(title, value, detail, tint);
}

void MetricCard::set(const QString& title, const QString& value, const QString& detail, const QColor& tint) {
    m_title->setFullText(title);
    m_value->setFullText(value);
    m_detail->setFullText(detail);
    // m_dot was created as a Dot in the constructor, so the cast reaches its setColor.
    static_cast<Dot*>(m_dot)->setColor(tint);
    m_glow->setTint(tint);
    // Screen readers get the title and value together, such as "Freed: 1.2 GB".
    setAccessibleName(title + QStringLiteral(": ") + value);
}

void MetricCard::resizeEvent(QResizeEvent* event) {
    AppSurface::resizeEvent(event);
    // Placed after the base class has resized, then masked again, since the mask depends on the
    // card's current size and the glow's position.
    m_glow->placeAtTopTrailing(QPointF(18, -18));
    WidgetLayout::clipToParentShape(m_glow, 20);
}

FailureRow::FailureRow(const RemovalFailure& failure, QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 18, parent)
    , m_failure(failure) {
    setObjectName(QStringLiteral("failureRow"));
    // Local files show as a file path, other URLs as their full string; the same text is the
    // accessible name.
    const QString path = failure.url.isLocalFile() ? failure.url.toLocalFile() : failure.url.toString();
    setAccessibleName(path);
    // The reason becomes the accessible description, read after the path.
    setAccessibleDescription(failure.reason);
    QHBoxLayout* row = WidgetLayout::hbox(this, 12, QMargins(16, 16, 16, 16));
    row->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.circle.fill"),
                                   Style::pointSize(TextStyle::title3), ColorRole::orange, this),
                   0, Qt::AlignTop);
    auto* texts = new QWidget(this);
    QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 6);
    auto* pathLabel =
        new TextLabel(path, Style::font(TextStyle::body, QFont::DemiBold), ColorRole::primary, texts);
    pathLabel->setObjectName(QStringLiteral("failurePath"));
    // Selectable so that the path can be copied.
    pathLabel->setSelectable(true);
    auto* reason =
        new TextLabel(failure.reason, Style::font(TextStyle::caption), ColorRole::secondary, texts);
    reason->setObjectName(QStringLiteral("failureReason"));
    textLayout->addWidget(pathLabel);
    textLayout->addWidget(reason);
    row->addWidget(texts, 1, Qt::AlignTop);
}

HiddenFailureSummaryRow::HiddenFailureSummaryRow(qint64 count, QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 18, parent) {
    setObjectName(QStringLiteral("hiddenFailureSummaryRow"));
    // No spacing, as the summary, divider, toggle and steps each bring their own margins.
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
    // The divider sits in a holder with 16-pixel side margins, so it lines up with the text
    // instead of spanning the card.
    WidgetLayout::hbox(dividerHolder, 0, QMargins(16, 0, 16, 0))->addWidget(new Divider(dividerHolder));
    column->addWidget(dividerHolder);

    m_disclosure = new PlainButton(this);
    m_disclosure->setObjectName(QStringLiteral("resolveTipsToggle"));
    m_disclosure->setAccessibleName(UninstallProgressView::tr("How to resolve this"));
    // The toggle's label is its own layout of chevron and text; the stretch leaves the rest of the
    // row empty but still clickable.
    QHBoxLayout* label = WidgetLayout::hbox(m_disclosure, 8, QMargins(16, 10, 16, 10));
    m_chevron = new SymbolLabel(QStringLiteral("chevron.right"), Style::pointSize(TextStyle::caption2),
                                ColorRole::secondary, m_disclosure);
    m_chevron->setObjectName(QStringLiteral("resolveTipsChevron"));
    // A fixed 14-pixel width, so swapping the right and down chevrons does not shift the text
    // beside them.
    m_chevron->setFrame(
        QSize(14, int(std::ceil(Symbols::squareEdge(Style::pointSize(TextStyle::caption2))))));
    label->addWidget(m_chevron, 0, Qt::AlignVCenter);
    label->addWidget(new TextLabel(UninstallProgressView::tr("How to resolve this"),
                                   Style::font(TextStyle::caption, QFont::DemiBold), ColorRole::orange,
                                   m_disclosure),
                     0, Qt::AlignVCenter);
    label->addStretch(1);
    column->addWidget(m_disclosure);
    // A click anywhere on the toggle row expands or collapses the steps.
    QObject::connect(m_disclosure, &QAbstractButton::clicked, this, [this] { toggleTips(); });

    m_steps = new Collapsible(200, this);
    m_steps->setObjectName(QStringLiteral("resolveTips"));
    QVBoxLayout* steps = WidgetLayout::vbox(m_steps, 10, QMargins(16, 0, 16, 14));
    // QT_TR_NOOP only marks these texts for translation; each is translated when its step label is
    // made below.
    const char* texts3[] = {
        QT_TR_NOOP(
            "Log out and log back in, or restart your Mac. This releases the container references held by "
            "macOS."),
        QT_TR_NOOP(
            "Re-scan this app's leftover files. The previously locked containers should now appear as normal "
            "leftovers."),
        QT_TR_NOOP("Select and remove them again. They should be deletable after the session reset."),
    };
    // Three steps, numbered 1 to 3, one for each text above.
    for (int i = 0; i < 3; ++i) {
        auto* step = new QWidget(m_steps);
        step->setObjectName(QStringLiteral("resolveStep"));
        QHBoxLayout* stepLayout = WidgetLayout::hbox(step, 10);
        stepLayout->addWidget(new StepNumber(QString::number(i + 1), step), 0, Qt::AlignTop);
        auto* text = new TextLabel(UninstallProgressView::tr(texts3[i]), Style::font(TextStyle::caption),
                                   ColorRole::secondary, step);
        text->setObjectName(QStringLiteral("resolveStepText"));
        stepLayout->addWidget(text, 1, Qt::AlignTop);
        steps->addWidget(step);
    }
    column->addWidget(m_steps);
    // Starts collapsed, without animation.
    m_steps->setExpanded(false, false);
    setCount(count);
}

// The count fills the %lld placeholder, so 3 gives "3 protected containers retained by macOS".
void HiddenFailureSummaryRow::setCount(qint64 count) {
    //: Summary shown when system-retained leftovers are hidden from the failure list
    m_countLine->setFullText(
        localizedFormat(UninstallProgressView::tr("%lld protected containers retained by macOS"), {count}));
}

bool HiddenFailureSummaryRow::showsTips() const {
    // The collapsible's target, so a second click during the animation reverses it.
    return m_steps->isExpanded();
}

void HiddenFailureSummaryRow::toggleTips() {
    // The new state is the opposite of the current target; the chevron changes at once while the
    // steps animate.
    const bool shows = !showsTips();
    m_chevron->setSymbol(shows ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    m_steps->setExpanded(shows, true);
}

} // namespace UninstallProgress
