/*
 * Builds a fixed column between two stretches: the header card, the running section, the result
 * summary, and a footer with a status line and the Done button. Two decorative glows sit beneath
 * all of these. Every value on screen comes from render(), which reads m_state and runs at
 * construction, on each setState and on each palette change. The static helpers take only a state,
 * so they need no view instance. Done calls the dismiss callback, and once a state is no longer
 * running, focus goes to the first control.
 */
#include "UninstallProgressView.h"

#include "platform/Symbols.h"
#include "views/flow/UninstallFlowText.h"
#include "views/flow/progress/HeaderCard.h"
#include "views/flow/progress/ResultSummary.h"
#include "views/flow/progress/RunningSection.h"
#include "views/widgets/Button.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/DecorativeGlow.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/RoleSymbolTile.h"
#include "views/widgets/Surface.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"
#include "views/widgets/WidgetLayout.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using Style::ColorRole;
using Style::TextStyle;

namespace {

// Rounds the state's progress through UninstallFlowText and appends a percent sign; a rounded
// value of 42 gives "42%".
QString percentText(const UninstallProgressState& state) {
    return QString::number(UninstallFlowText::roundedPercentage(state.progress)) + QLatin1Char('%');
}

} // namespace

using namespace UninstallProgress;

UninstallProgressView::UninstallProgressView(UninstallProgressState state, std::function<void()> onDismiss,
                                             QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_onDismiss(std::move(onDismiss)) {
    setObjectName(QStringLiteral("uninstallProgressView"));

    // Both glows are circles: the corner radius is half the side, 260 for the back glow and 220
    // for the front.
    m_backGlow = new Style::DecorativeGlow({.size = QSizeF(260, 260),
                                            .cornerRadius = 130,
                                            .lightOpacity = 0.10,
                                            .darkOpacity = 0.18,
                                            .blurRadius = 56},
                                           this);
    m_frontGlow = new Style::DecorativeGlow({.size = QSizeF(220, 220),
                                             .cornerRadius = 110,
                                             .lightOpacity = 0.05,
                                             .darkOpacity = 0.10,
                                             .blurRadius = 52},
                                            this);
    // Lowering puts the glows beneath every widget in the layout; resizeEvent lowers them again
    // after moving them.
    for (Style::DecorativeGlow* glow : {m_backGlow, m_frontGlow})
        glow->lower();

    QVBoxLayout* outer = WidgetLayout::vbox(this, 0, QMargins(28, 28, 28, 28));
    // This stretch and the one after the column keep the content vertically centered when the view
    // is taller than it.
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(20);
    m_header = new HeaderCard(this);
    column->addWidget(m_header);
    // RunningSection and ResultSummary add their widgets to column themselves, so this order fixes
    // the order on screen: header, running, result, footer.
    m_running = std::make_unique<RunningSection>(this, column);
    m_result = std::make_unique<ResultSummary>(this, column);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("progressFooter"));
    QHBoxLayout* footerLayout = WidgetLayout::hbox(footer, 8, QMargins(0, 4, 0, 0));
    m_statusLine = new TextLabel(QString(), Style::font(TextStyle::footnote), ColorRole::secondary, footer);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setWordWrap(false);
    footerLayout->addWidget(m_statusLine, 0, Qt::AlignVCenter);
    footerLayout->addStretch(1);
    auto* done = new Button(tr("Done"), Button::Kind::prominent, Button::Size::largeSheet, footer);
    done->setObjectName(QStringLiteral("doneButton"));
    // The window's default action: Return presses it.
    done->setAutoDefault(true);
    done->setDefault(true);
    m_doneButton = done;
    footerLayout->addWidget(done, 0, Qt::AlignVCenter);
    column->addWidget(footer);
    outer->addLayout(column);
    outer->addStretch(1);
    // The constructor accepts an empty std::function, so the callback is checked first; calling an
    // empty one would throw std::bad_function_call.
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });

    // Sets the badge's starting state with false as the second argument; setState passes true when
    // the running flag flips.
    m_header->badge()->setRunning(m_state.isRunning, false);
    render();
    // Re-runs render on palette changes so that tints taken from color roles are looked up again.
    Style::followPalette(this, [this] { render(); });
}

UninstallProgressView::~UninstallProgressView() = default;

void UninstallProgressView::setState(UninstallProgressState state) {
    // The badge is told only when the running flag changes, not on every state update.
    const bool wasRunning = m_state.isRunning;
    m_state = std::move(state);
    if (m_state.isRunning != wasRunning)
        m_header->badge()->setRunning(m_state.isRunning, true);
    render();
}

QString UninstallProgressView::title() const {
    return m_header->title();
}

bool UninstallProgressView::hasFailures(const UninstallProgressState& state) {
    return !state.result.failed.isEmpty();
}

QColor UninstallProgressView::successGreen() {
    return Style::rgb(0.20, 0.82, 0.42);
}

QColor UninstallProgressView::statusTint(const UninstallProgressState& state, const QWidget* context) {
    if (state.isRunning)
        return Style::color(ColorRole::accent, context);
    // Precedence: a running state gets the accent, a finished state with any failed item gets
    // orange, otherwise the fixed green.
    return hasFailures(state) ? Style::color(ColorRole::orange, context) : successGreen();
}

QString UninstallProgressView::headerValue(const UninstallProgressState& state) {
    // Shows the percentage while running and the formatted reclaimed byte count afterwards.
    return state.isRunning ? percentText(state) : byteCountFormatter().string(state.result.reclaimedSize);
}

qsizetype UninstallProgressView::hiddenCount(const UninstallProgressState& state) {
    // Counts the failures that visibleFailures() leaves out; with 5 failed and 3 visible this
    // gives 2.
    return state.result.failed.size() - state.result.visibleFailures().size();
}

QSize UninstallProgressView::minimumSizeHint() const {
    // Keeps at least 560 x 420, while a larger layout hint still wins.
    return QWidget::minimumSizeHint().expandedTo(QSize(560, 420));
}

void UninstallProgressView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backGlow->placeAtTopTrailing(QPointF(90, -90));
    // The shape's bottom-leading corner at the view's, moved 90 to the leading side and 120 down.
    const QSize glow = m_frontGlow->size();
    // The glow widget may be larger than its 220 shape, and margin is half the excess. For a width
    // of 324 the margin is 52, which places the widget at x = -142 and y = height - 152, so the
    // shape's bottom lands at height + 120.
    const qreal margin = (glow.width() - 220) / 2.0;
    m_frontGlow->move(int(std::lround(-90 - margin)), int(std::lround(height() + 120 - 220 - margin)));
    // The glows are lowered again after moving so they stay behind the content.
    m_backGlow->lower();
    m_frontGlow->lower();
}

void UninstallProgressView::render() {
    const QColor tint = statusTint(m_state, this);
    m_backGlow->setTint(tint);
    m_frontGlow->setTint(Style::color(ColorRole::accent, this));
    m_header->render(m_state, tint);
    // The running section is rendered only while running, and the result only when not running and
    // completed, so a state that is neither shows neither section.
    m_running->setHidden(!m_state.isRunning);
    if (m_state.isRunning)
        m_running->render(m_state, tint);
    const bool showsResult = !m_state.isRunning && m_state.completed;
    m_result->setHidden(!showsResult);
    if (showsResult)
        m_result->render(m_state, tint);
    m_statusLine->setHidden(!m_state.completed);
    m_statusLine->setFullText(hasFailures(m_state) ? tr("Cleanup finished with partial results.")
                                                   : tr("Cleanup finished successfully."));
    // The status line depends on completed and Done depends on isRunning, so while running Done is
    // hidden.
    m_doneButton->setHidden(m_state.isRunning);
    // The result opens on its first control.
    if (!m_state.isRunning && isVisible())
        WidgetLayout::focusFirstControl(this);
}

void UninstallProgressView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // render skips focusing while the view is hidden, so focus is applied here when the view first
    // appears.
    if (!m_state.isRunning)
        WidgetLayout::focusFirstControl(this);
}
