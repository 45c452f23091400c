#include "UninstallProgressView.h"

#include "platform/Symbols.h"
#include "views/flow/UninstallFlowText.h"
#include "views/flow/UninstallProgressRows.h"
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

namespace UninstallProgress {

namespace {

enum class HeaderState { running, finishedWithIssues, finishedCleanly };

HeaderState headerState(const UninstallProgressState& state) {
    if (state.isRunning)
        return HeaderState::running;
    return UninstallProgressView::hasFailures(state) ? HeaderState::finishedWithIssues
                                                     : HeaderState::finishedCleanly;
}

QString percentText(const UninstallProgressState& state) {
    return QString::number(UninstallFlowText::roundedPercentage(state.progress)) + QLatin1Char('%');
}

// The linear progress bar, drawn in the status tint.
class ProgressBar : public QProgressBar {
public:
    explicit ProgressBar(QWidget* parent)
        : QProgressBar(parent) {
        setObjectName(QStringLiteral("progressBar"));
        setRange(0, 1000);
        setTextVisible(false);
        // The platform's bar is 6 points high; it is scaled vertically by 1.15.
        setFixedHeight(7);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setTint(const QColor& tint) {
        m_tint = tint;
        update();
    }
    void setFraction(double fraction) {
        m_fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        setValue(int(std::lround(m_fraction * 1000)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        const qreal radius = track.height() / 2;
        painter.fillPath(
            Style::roundedRect(track, radius),
            Style::withOpacity(Style::color(ColorRole::primary, this), Style::isDark(this) ? 0.16 : 0.1));
        if (m_fraction > 0) {
            QRectF filled = track;
            filled.setWidth(std::max(track.height(), track.width() * m_fraction));
            painter.fillPath(Style::roundedRect(filled, radius), m_tint);
        }
    }

private:
    QColor m_tint;
    double m_fraction = 0;
};

} // namespace

// The round badge of the header: the state's gradient with its symbol in white.
class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent)
        : QWidget(parent)
        , m_shadow(new QGraphicsDropShadowEffect(this)) {
        setObjectName(QStringLiteral("statusBadge"));
        setFixedSize(74, 74);
        setAttribute(Qt::WA_TranslucentBackground);
        setGraphicsEffect(m_shadow);
        m_shadow->setBlurRadius(22);
        m_shadow->setOffset(0, 10);
        m_symbol = new SymbolLabel(QString(), 26, ColorRole::white, this);
        m_symbol->setObjectName(QStringLiteral("statusSymbol"));
        m_symbol->setFrame(QSize(74, 74));
        m_symbol->move(0, 0);
        m_rotation = new QVariantAnimation(this);
        connect(m_rotation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { m_symbol->setRotation(value.toReal()); });
    }

    SymbolLabel* symbol() const { return m_symbol; }

    void render(HeaderState state, const QColor& tint) {
        m_state = state;
        switch (state) {
        case HeaderState::running:
            m_symbol->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
            m_symbol->setPointSize(26);
            break;
        case HeaderState::finishedWithIssues:
            m_symbol->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
            m_symbol->setPointSize(28);
            break;
        case HeaderState::finishedCleanly:
            m_symbol->setSymbol(QStringLiteral("checkmark"));
            m_symbol->setPointSize(28);
            break;
        }
        m_shadow->setColor(Style::withOpacity(tint, Style::isDark(this) ? 0.42 : 0.24));
        update();
    }

    // Half a turn while running, none otherwise; only a change animates.
    void setRunning(bool running, bool animated) {
        m_rotation->stop();
        if (!animated) {
            m_symbol->setRotation(running ? 180 : 0);
            return;
        }
        if (running) {
            m_rotation->setStartValue(0.0);
            m_rotation->setEndValue(180.0);
            m_rotation->setDuration(1400);
            m_rotation->setEasingCurve(QEasingCurve::Linear);
            m_rotation->setLoopCount(-1);
        } else {
            m_rotation->setStartValue(m_symbol->rotation());
            m_rotation->setEndValue(0.0);
            m_rotation->setDuration(200);
            m_rotation->setEasingCurve(QEasingCurve::OutCubic);
            m_rotation->setLoopCount(1);
        }
        m_rotation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        const QColor accent = Style::color(ColorRole::accent, this);
        switch (m_state) {
        case HeaderState::running:
            gradient.setColorAt(0, Style::withOpacity(accent, 0.95));
            gradient.setColorAt(1, Style::withOpacity(accent, 0.62));
            break;
        case HeaderState::finishedWithIssues:
            gradient.setColorAt(0, Style::rgb(0.98, 0.72, 0.24));
            gradient.setColorAt(1, Style::rgb(0.86, 0.44, 0.14));
            break;
        case HeaderState::finishedCleanly:
            gradient.setColorAt(0, Style::rgb(0.24, 0.88, 0.42));
            gradient.setColorAt(1, Style::rgb(0.08, 0.62, 0.30));
            break;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QGraphicsDropShadowEffect* m_shadow;
    SymbolLabel* m_symbol;
    QVariantAnimation* m_rotation;
    HeaderState m_state = HeaderState::running;
};

class HeaderCard : public AppSurface {
public:
    explicit HeaderCard(QWidget* parent)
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
        row->addSpacerItem(new QSpacerItem(16, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));

        auto* values = new QWidget(this);
        QVBoxLayout* valueLayout = WidgetLayout::vbox(values, 6);
        m_caption = new TextLabel(QString(), Style::font(TextStyle::caption, QFont::DemiBold),
                                  ColorRole::secondary, values);
        m_caption->setObjectName(QStringLiteral("headerCaption"));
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

        m_glow = new Style::DecorativeGlow({.size = QSizeF(180, 180),
                                            .cornerRadius = 90,
                                            .lightOpacity = 0.10,
                                            .darkOpacity = 0.18,
                                            .blurRadius = 36},
                                           this);
    }

    Badge* badge() const { return m_badge; }

    void render(const UninstallProgressState& state, const QColor& tint) {
        const HeaderState header = headerState(state);
        setVariant(UninstallProgressView::hasFailures(state) ? AppSurfaceVariant::warning
                                                             : AppSurfaceVariant::neutral);
        m_badge->render(header, tint);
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
        m_itemLabel->setHidden(state.currentItemName.isEmpty());
        m_itemName->setFullText(state.currentItemName);
        m_itemName->setColor(tint);
        m_itemSymbol->setColor(tint);
        m_caption->setFullText(state.isRunning ? UninstallProgressView::tr("Progress")
                                               : UninstallProgressView::tr("Recovered Space"));
        m_value->setFullText(UninstallProgressView::headerValue(state));
        m_detail->setFullText(UninstallProgressView::tr("Recovered from this cleanup"));
        m_detail->setHidden(state.isRunning);
        m_glow->setTint(tint);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        AppSurface::resizeEvent(event);
        m_glow->placeAtTopTrailing(QPointF(50, -50));
        WidgetLayout::clipToParentShape(m_glow, 26);
    }

private:
    Badge* m_badge;
    TextLabel* m_title;
    TextLabel* m_subtitle;
    QWidget* m_itemLabel;
    TextLabel* m_itemName = nullptr;
    SymbolLabel* m_itemSymbol;
    TextLabel* m_caption;
    TextLabel* m_value;
    TextLabel* m_detail;
    Style::DecorativeGlow* m_glow;
};

// The sections are widgets of the panel itself, placed by nested layouts: a widget between them and the
// panel would cut off the cards' shadows at its edges.
class Section {
public:
    void setHidden(bool hidden) {
        for (QWidget* widget : std::as_const(m_widgets))
            widget->setHidden(hidden);
    }

protected:
    template <typename W> W* own(W* widget) {
        m_widgets.append(widget);
        return widget;
    }

private:
    QList<QWidget*> m_widgets;
};

class RunningSection : public Section {
public:
    RunningSection(QWidget* owner, QVBoxLayout* parentColumn) {
        auto* column = new QVBoxLayout;
        column->setSpacing(16);
        parentColumn->addLayout(column);

        auto* progressCard = own(new AppSurface(AppSurfaceVariant::neutral, 22, owner));
        progressCard->setObjectName(QStringLiteral("progressCard"));
        QVBoxLayout* cardLayout = WidgetLayout::vbox(progressCard, 14, QMargins(20, 20, 20, 20));
        auto* heading = new QWidget(progressCard);
        QHBoxLayout* headingLayout = WidgetLayout::hbox(heading, 8);
        headingLayout->addWidget(new TextLabel(UninstallProgressView::tr("Progress"),
                                               Style::font(TextStyle::headline), ColorRole::primary,
                                               heading));
        headingLayout->addStretch(1);
        m_percent = new TextLabel(
            QString(), Style::font(TextStyle::headline, std::nullopt, Style::Design::standard, true),
            ColorRole::accent, heading);
        m_percent->setObjectName(QStringLiteral("progressPercent"));
        m_percent->setWordWrap(false);
        headingLayout->addWidget(m_percent);
        cardLayout->addWidget(heading);
        m_bar = new ProgressBar(progressCard);
        cardLayout->addWidget(m_bar);
        cardLayout->addWidget(new TextLabel(
            UninstallProgressView::tr(
                "This panel will switch to a cleanup summary as soon as the uninstall finishes."),
            Style::font(TextStyle::footnote), ColorRole::secondary, progressCard));
        column->addWidget(progressCard);

        auto* currentLayout = new QVBoxLayout;
        currentLayout->setSpacing(10);
        column->addLayout(currentLayout);
        currentLayout->addWidget(
            own(new TextLabel(UninstallProgressView::tr("Current Item"), Style::font(TextStyle::headline),
                              ColorRole::primary, owner)));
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
        m_itemName = new TextLabel(QString(), Style::font(TextStyle::body, QFont::DemiBold),
                                   ColorRole::primary, texts);
        m_itemName->setObjectName(QStringLiteral("currentItemName"));
        m_itemName->setFit(TextLabel::Fit::linesThenElideEnd, 2);
        textLayout->addWidget(m_itemName);
        textLayout->addWidget(
            new TextLabel(UninstallProgressView::tr("Removing the app bundle or one of its related files."),
                          Style::font(TextStyle::caption), ColorRole::secondary, texts));
        itemLayout->addWidget(texts, 1, Qt::AlignVCenter);
        currentLayout->addWidget(itemCard);
    }

    void render(const UninstallProgressState& state, const QColor& tint) {
        //: Percentage of the running uninstall
        m_percent->setFullText(localizedFormat(UninstallProgressView::tr("%lld%%"),
                                               {UninstallFlowText::roundedPercentage(state.progress)}));
        m_percent->setColor(tint);
        m_bar->setTint(tint);
        m_bar->setFraction(state.progress);
        m_tile->setTintColor(tint);
        m_itemName->setFullText(state.currentItemName.isEmpty()
                                    ? UninstallProgressView::tr("Preparing cleanup…")
                                    : state.currentItemName);
    }

private:
    TextLabel* m_percent;
    ProgressBar* m_bar;
    RoleSymbolTile* m_tile;
    TextLabel* m_itemName;
};

// A scroll area as tall as its content at its width, up to a limit.
class BoundedScrollArea : public QScrollArea {
public:
    BoundedScrollArea(int maximumHeight, QWidget* parent)
        : QScrollArea(parent)
        , m_limit(maximumHeight) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    int heightForWidth(int width) const override {
        if (!widget())
            return 0;
        const int content =
            widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
        return std::min(content, m_limit);
    }
    QSize sizeHint() const override {
        if (!widget())
            return QScrollArea::sizeHint();
        const int width = viewport()->width() > 0 ? viewport()->width() : widget()->sizeHint().width();
        return {widget()->sizeHint().width(), heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

private:
    int m_limit;
};

class ResultSummary : public Section {
public:
    ResultSummary(QWidget* owner, QVBoxLayout* parentColumn) {
        auto* column = new QVBoxLayout;
        column->setSpacing(18);
        parentColumn->addLayout(column);
        auto* metricLayout = new QHBoxLayout;
        metricLayout->setSpacing(14);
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
        m_failureLayout->setContentsMargins(20, 0, 20, 0);
        sectionLayout->addLayout(m_failureLayout);
        auto* heading = new QWidget(m_failureSection);
        QVBoxLayout* headingLayout = WidgetLayout::vbox(heading, 4);
        headingLayout->addWidget(new TextLabel(UninstallProgressView::tr("Needs Attention"),
                                               Style::font(TextStyle::headline), ColorRole::primary,
                                               heading));
        headingLayout->addWidget(
            new TextLabel(UninstallProgressView::tr(
                              "These items could not be removed. Close the app, check permissions, or try "
                              "again after enabling Admin Helper if needed."),
                          Style::font(TextStyle::footnote), ColorRole::secondary, heading));
        m_failureLayout->addWidget(heading);
        m_failureList = new BoundedScrollArea(190, m_failureSection);
        m_failureList->setObjectName(QStringLiteral("failureList"));
        auto* rows = new QWidget(m_failureList);
        m_rowsLayout = WidgetLayout::vbox(rows, 12, QMargins(20, 2, 20, 2));
        m_failureList->setWidget(rows);
        rows->setAutoFillBackground(false); // the card shows through
        sectionLayout->addWidget(m_failureList);
        // Made after the list, so that its shadow falls over the list's top edge.
        m_hiddenRow = new HiddenFailureSummaryRow(0, m_failureSection);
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
        textLayout->addWidget(
            new TextLabel(UninstallProgressView::tr("Everything selected for cleanup is gone."),
                          Style::font(TextStyle::headline), ColorRole::primary, texts));
        textLayout->addWidget(new TextLabel(
            UninstallProgressView::tr(
                "You can continue scanning other apps, or close this panel and return to the library."),
            Style::font(TextStyle::footnote), ColorRole::secondary, texts));
        success->addWidget(texts, 1, Qt::AlignVCenter);
        column->addWidget(m_successSection);
    }

    void render(const UninstallProgressState& state, const QColor& tint) {
        const RemovalResult& result = state.result;
        const bool failures = UninstallProgressView::hasFailures(state);
        const QColor accent = Style::color(ColorRole::accent, m_successSection);
        m_cards[0]->set(UninstallProgressView::tr("Recovered Space"),
                        byteCountFormatter().string(result.reclaimedSize),
                        UninstallProgressView::tr("Recovered from this cleanup"), tint);
        m_cards[1]->set(UninstallProgressView::tr("Items Removed"), QString::number(result.succeeded.size()),
                        UninstallProgressView::tr("Successfully removed"), accent);
        m_cards[2]->set(UninstallProgressView::tr("Issues Found"), QString::number(result.failed.size()),
                        failures ? UninstallProgressView::tr("Needs review")
                                 : UninstallProgressView::tr("All clear"),
                        failures ? Style::color(ColorRole::orange, m_successSection)
                                 : UninstallProgressView::successGreen());

        m_failureSection->setHidden(!failures);
        m_successSection->setHidden(failures);
        m_sparkles->setTintColor(tint);

        const qsizetype hidden = UninstallProgressView::hiddenCount(state);
        m_hiddenRow->setCount(hidden);
        m_hiddenRow->setVisible(hidden > 0);

        const QList<RemovalFailure> visible = result.visibleFailures();
        if (visible != m_shownFailures) {
            m_shownFailures = visible;
            qDeleteAll(m_rows);
            m_rows.clear();
            for (const RemovalFailure& failure : visible) {
                auto* row = new FailureRow(failure, m_failureList->widget());
                m_rowsLayout->addWidget(row);
                row->show();
                m_rows.append(row);
            }
            m_failureList->updateGeometry();
        }
        // With only retained containers the list is not drawn at all. Otherwise it takes the card's bottom
        // padding inside it, where the last row's shadow falls.
        m_failureList->setHidden(visible.isEmpty());
        m_sectionLayout->setContentsMargins(0, 20, 0, visible.isEmpty() ? 20 : 0);
        m_rowsLayout->setContentsMargins(20, 2, 20, visible.isEmpty() ? 2 : 20);
    }

private:
    MetricCard* m_cards[3] = {};
    AppSurface* m_failureSection;
    QVBoxLayout* m_sectionLayout;
    QVBoxLayout* m_failureLayout;
    HiddenFailureSummaryRow* m_hiddenRow;
    BoundedScrollArea* m_failureList;
    QVBoxLayout* m_rowsLayout;
    QList<RemovalFailure> m_shownFailures;
    QList<FailureRow*> m_rows;
    AppSurface* m_successSection;
    RoleSymbolTile* m_sparkles;
};

} // namespace UninstallProgress

using namespace UninstallProgress;

UninstallProgressView::UninstallProgressView(UninstallProgressState state, std::function<void()> onDismiss,
                                             QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_onDismiss(std::move(onDismiss)) {
    setObjectName(QStringLiteral("uninstallProgressView"));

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
    for (Style::DecorativeGlow* glow : {m_backGlow, m_frontGlow})
        glow->lower();

    QVBoxLayout* outer = WidgetLayout::vbox(this, 0, QMargins(28, 28, 28, 28));
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(20);
    m_header = new HeaderCard(this);
    column->addWidget(m_header);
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
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });

    m_header->badge()->setRunning(m_state.isRunning, false);
    render();
    Style::followPalette(this, [this] { render(); });
}

UninstallProgressView::~UninstallProgressView() = default;

void UninstallProgressView::setState(UninstallProgressState state) {
    const bool wasRunning = m_state.isRunning;
    m_state = std::move(state);
    if (m_state.isRunning != wasRunning)
        m_header->badge()->setRunning(m_state.isRunning, true);
    render();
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
    return hasFailures(state) ? Style::color(ColorRole::orange, context) : successGreen();
}

QString UninstallProgressView::headerValue(const UninstallProgressState& state) {
    return state.isRunning ? percentText(state) : byteCountFormatter().string(state.result.reclaimedSize);
}

qsizetype UninstallProgressView::hiddenCount(const UninstallProgressState& state) {
    return state.result.failed.size() - state.result.visibleFailures().size();
}

QSize UninstallProgressView::minimumSizeHint() const {
    return QWidget::minimumSizeHint().expandedTo(QSize(560, 420));
}

void UninstallProgressView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backGlow->placeAtTopTrailing(QPointF(90, -90));
    // The shape's bottom-leading corner at the view's, moved 90 to the leading side and 120 down.
    const QSize glow = m_frontGlow->size();
    const qreal margin = (glow.width() - 220) / 2.0;
    m_frontGlow->move(int(std::lround(-90 - margin)), int(std::lround(height() + 120 - 220 - margin)));
    m_backGlow->lower();
    m_frontGlow->lower();
}

void UninstallProgressView::render() {
    const QColor tint = statusTint(m_state, this);
    m_backGlow->setTint(tint);
    m_frontGlow->setTint(Style::color(ColorRole::accent, this));
    m_header->render(m_state, tint);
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
    m_doneButton->setHidden(m_state.isRunning);
}
