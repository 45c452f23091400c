/*
 * Builds the application sidebar: a header with a search field, rescan button, total count, sort
 * picker, scan progress and filtered count, above the list of applications and two overlaid empty
 * states. All state arrives as an Inputs value. render copies it into the widgets while
 * m_rendering is set, and user edits flow back through the Inputs setters, so the view's own
 * updates do not loop back. Refresh and drop callbacks run as detached coroutine tasks. follow
 * connects a view model's change signals to inputsFrom and setInputs, so the view re-renders after
 * each change.
 */
#include "AppListView.h"

#include "platform/Symbols.h"
#include "state/AppUninstallerViewModel.h"
#include "views/main/AppListAccessible.h"
#include "views/main/AppListModel.h"
#include "views/main/AppRowDelegate.h"
#include "views/main/EmptyStateView.h"
#include "views/widgets/ElidedLabel.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/Picker.h"
#include "views/widgets/Style.h"
#include "views/widgets/WidgetLayout.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The field colour and border of the search field and the rescan button.
QColor fieldFill(const QWidget* w) {
    // The field is translucent white on dark schemes and translucent black on light ones, so it
    // tints whatever lies behind it instead of covering it.
    return Style::isDark(w) ? Style::rgb(1, 1, 1, 0.06) : Style::rgb(0, 0, 0, 0.04);
}
QColor fieldBorder(const QWidget* w) {
    return Style::isDark(w) ? Style::rgb(1, 1, 1, 0.08) : Style::rgb(0, 0, 0, 0.08);
}

void paintField(QPainter& painter, const QRectF& rect, qreal radius, const QWidget* w) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Style::roundedRect(rect, radius), fieldFill(w));
    QPen pen(fieldBorder(w), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // Centred on the edge: half of the line lies outside the shape, so the shape is inset by half.
    painter.drawPath(Style::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius));
}

// Callbacks started by a button run as a task of their own on a later turn of the main loop, not tied
// to the view: they finish even when the view goes away.
// The callback is a parameter of the coroutine, so whatever it captured lives until its task ends.
QCoro::Task<> runHeld(std::function<QCoro::Task<>()> work) {
    co_await work();
}

void startTask(std::function<QCoro::Task<>()> work) {
    if (!work)
        return;
    // The call is queued on qApp rather than on the view, so it runs after the current event (for
    // example the click) returns, and it still runs if the view is deleted first. The task
    // returned by runHeld is not awaited.
    QMetaObject::invokeMethod(
        qApp, [work = std::move(work)] { runHeld(work); }, Qt::QueuedConnection);
}

// The QPointer makes the task skip a view model destroyed before the queued call runs. It is
// checked only once, before the await.
QCoro::Task<> loadApplications(QPointer<AppUninstallerViewModel> model) {
    if (model)
        co_await model->loadApplications();
}

QCoro::Task<> handleDroppedApp(QPointer<AppUninstallerViewModel> model, QUrl url) {
    if (model)
        co_await model->handleDroppedApp(url);
}

class SearchBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintField(painter, QRectF(rect()), 12, this);
    }
};

class RescanButton : public QAbstractButton {
public:
    explicit RescanButton(QWidget* parent)
        : QAbstractButton(parent) {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        // TabFocus makes the button reachable by Tab but not by clicking, so a click leaves
        // keyboard focus in the search field or list.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintField(painter, QRectF(rect()), 10, this);
        // While pressed, a quaternary overlay darkens the same rounded shape the field fill uses.
        if (isDown())
            painter.fillPath(Style::roundedRect(QRectF(rect()), 10),
                             Style::color(Style::ColorRole::quaternary, this));
        const QPixmap symbol =
            Symbols::pixmap(QStringLiteral("arrow.clockwise"), 13,
                            Style::color(Style::ColorRole::primary, this), devicePixelRatioF());
        // The pixmap's pixel size is divided by its device pixel ratio to get logical points for
        // centring. For example, a 26 by 26 pixmap at ratio 2 is centred as 13 by 13 in the 34 by
        // 34 button.
        const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
        Style::paintFocusRing(painter, this, QRectF(rect()), 10);
    }
};

} // namespace

// The list itself: the drop target with its highlight.
class AppListWidget : public QListView {
public:
    // Every drag event goes to the owner, which decides acceptance and tracks the highlight. The
    // list never handles a drop itself.
    explicit AppListWidget(AppListView* owner)
        : QListView(owner)
        , m_owner(owner) {
        setAcceptDrops(true);
        // In a scroll area, drag events arrive at the viewport, so the viewport must accept drops
        // as well as the list.
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
        // A drop targets the whole list rather than a position between rows, so no insertion
        // indicator is drawn.
        setDropIndicatorShown(false);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { m_owner->dragEvent(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { m_owner->dragEvent(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override { m_owner->dragEvent(event); }
    void dropEvent(QDropEvent* event) override { m_owner->dragEvent(event); }
    void paintEvent(QPaintEvent* event) override {
        // The tint is painted before QListView::paintEvent, so rows and selection draw on top of
        // it.
        if (m_owner->isDropTargeted()) {
            QPainter painter(viewport());
            painter.fillRect(viewport()->rect(),
                             Style::withOpacity(Style::color(Style::ColorRole::accent, this), 0.14));
        }
        QListView::paintEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        // The empty-state overlays copy the viewport's geometry, so they are re-placed whenever
        // the list moves or resizes.
        m_owner->placeEmptyState();
    }
    void moveEvent(QMoveEvent* event) override {
        QListView::moveEvent(event);
        m_owner->placeEmptyState();
    }

private:
    AppListView* m_owner;
};

AppListView::AppListView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_model(new AppListModel(this))
    , m_delegate(new AppRowDelegate(this))
    , m_spinnerTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("appListView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // A. Header.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    auto* headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(16, 12, 16, 10);
    headerStack->setSpacing(12);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    m_searchBox = new SearchBox(header);
    auto* searchStack = new QHBoxLayout(m_searchBox);
    searchStack->setContentsMargins(12, 9, 12, 9);
    searchStack->setSpacing(8);
    auto* magnifier = new QLabel(m_searchBox);
    magnifier->setObjectName(QStringLiteral("searchSymbol"));
    Style::followPalette(magnifier, [magnifier] {
        magnifier->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), 13,
                                             Style::color(Style::ColorRole::secondary, nullptr),
                                             magnifier->devicePixelRatioF()));
    });
    searchStack->addWidget(magnifier);
    m_searchField = new QLineEdit(m_searchBox);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(tr("Search applications"));
    // The placeholder in the tertiary colour, legible in every scheme (some desktops' own is not).
    Style::followPalette(m_searchField, [field = m_searchField] {
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, Style::applicationColor(Style::ColorRole::tertiary));
        field->setPalette(palette);
    });
    m_searchField->setAccessibleName(tr("Search applications"));
    m_searchField->setFont(Style::font(Style::TextStyle::body));
    m_searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent Base lets SearchBox's painted field show through the frameless line edit.
    Style::followPalette(m_searchField, [field = m_searchField] {
        QPalette p = field->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        field->setPalette(p);
    });
    searchStack->addWidget(m_searchField, 1);
    searchRow->addWidget(m_searchBox, 1);
    auto* rescan = new RescanButton(header);
    rescan->setObjectName(QStringLiteral("rescanButton"));
    rescan->setToolTip(tr("Rescan Applications"));
    rescan->setAccessibleName(tr("Rescan Applications"));
    m_rescanButton = rescan;
    searchRow->addWidget(rescan);
    headerStack->addLayout(searchRow);

    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(12);
    m_totalCount = new ElidedLabel(header);
    m_totalCount->setObjectName(QStringLiteral("totalCount"));
    m_totalCount->setFont(Style::font(Style::TextStyle::footnote));
    Style::setForeground(m_totalCount, Style::ColorRole::secondary);
    countRow->addWidget(m_totalCount, 1);
    countRow->addSpacing(8);
    auto* picker = new QWidget(header);
    picker->setFixedWidth(120);
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(6);
    auto* sortLabel = new QLabel(tr("Sort"), picker);
    sortLabel->setFont(Style::font(Style::TextStyle::body));
    pickerRow->addWidget(sortLabel);
    m_sortPicker = new Picker(tr("Sort"), picker);
    m_sortPicker->setObjectName(QStringLiteral("sortPicker"));
    m_sortPicker->setFont(Style::font(Style::TextStyle::body));
    // Each item stores the enum as an int. The activated handler reads it back, and render finds
    // the current entry with findData.
    for (SortOrder order : {SortOrder::name, SortOrder::size, SortOrder::date})
        m_sortPicker->addItem(title(order), QVariant::fromValue(int(order)));
    sortLabel->setBuddy(m_sortPicker);
    pickerRow->addWidget(m_sortPicker, 1);
    countRow->addWidget(picker);
    headerStack->addLayout(countRow);

    m_progressRow = new QWidget(header);
    m_progressRow->setObjectName(QStringLiteral("scanProgressRow"));
    auto* progressStack = new QVBoxLayout(m_progressRow);
    progressStack->setContentsMargins(0, 0, 0, 0);
    progressStack->setSpacing(4);
    m_progressBar = new QProgressBar(m_progressRow);
    m_progressBar->setObjectName(QStringLiteral("scanProgress"));
    // The 0 to 1000 range gives 0.1 % steps. render scales the 0 to 1 fraction by 1000 to fill it.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    Style::followPalette(m_progressBar, [bar = m_progressBar] {
        bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                          "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                               .arg(Style::color(Style::ColorRole::quaternary, nullptr).name(QColor::HexArgb),
                                    Style::color(Style::ColorRole::accent, nullptr).name(QColor::HexArgb)));
    });
    progressStack->addWidget(m_progressBar);
    m_statusText = new ElidedLabel(m_progressRow);
    m_statusText->setObjectName(QStringLiteral("scanStatus"));
    m_statusText->setFont(Style::font(Style::TextStyle::caption));
    m_statusText->setAlignment(Qt::AlignCenter);
    Style::setForeground(m_statusText, Style::ColorRole::secondary);
    progressStack->addWidget(m_statusText);
    headerStack->addWidget(m_progressRow);

    m_filteredRow = new QWidget(header);
    auto* filteredStack = new QHBoxLayout(m_filteredRow);
    filteredStack->setContentsMargins(0, 0, 0, 0);
    m_filteredCount = new ElidedLabel(m_filteredRow);
    m_filteredCount->setObjectName(QStringLiteral("filteredCount"));
    m_filteredCount->setFont(Style::font(Style::TextStyle::footnote));
    Style::setForeground(m_filteredCount, Style::ColorRole::secondary);
    filteredStack->addWidget(m_filteredCount, 1);
    headerStack->addWidget(m_filteredRow);
    outer->addWidget(header);

    // B. The list.
    m_list = new AppListWidget(this);
    m_list->setObjectName(QStringLiteral("appList"));
    m_list->setAccessibleName(tr("Applications"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(m_model);
    // Installed after setModel, because the accessible interface reads rows through this model.
    AppListAccessible::install(m_list, m_model);
    m_list->setItemDelegate(m_delegate);
    // Uniform sizes let the view measure one row instead of every row, which matters for long
    // lists.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    outer->addWidget(m_list, 1);

    m_emptyState = new EmptyStateView(
        QStringLiteral("tray"), tr("No Applications Found"),
        tr("Rescan the Applications folders or drop a .app bundle here to inspect it directly."),
        tr("Rescan"), [this] { startRefresh(); }, this);
    // Over the list but a child of this view, so that screen readers reach its button (the list's
    // accessible children are its rows only); drags over it are the list's.
    // A search that matches nothing says so: the applications are there, a rescan would not help.
    m_noMatches = new EmptyStateView(QStringLiteral("magnifyingglass"), tr("No Matching Applications"),
                                     tr("No application matches the search."), std::nullopt, {}, this);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    m_noMatches->setObjectName(QStringLiteral("noMatchesState"));
    // The overlays sit above the list viewport, so drags over them would miss the list. The event
    // filter routes their drag events to dragEvent instead.
    for (EmptyStateView* state : {m_emptyState, m_noMatches}) {
        state->setAcceptDrops(true);
        state->installEventFilter(this);
    }
    placeEmptyState();

    auto* refreshAction = new QAction(tr("Refresh"), m_list);
    refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    // WidgetWithChildrenShortcut limits F5 to times when focus is in the list.
    refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_list->addAction(refreshAction);
    // F5 goes through runRefreshAction, which ignores presses while an earlier refresh is still
    // awaited. The rescan button starts a detached task on each click.
    connect(refreshAction, &QAction::triggered, this, [this] { runRefreshAction(); });

    connect(rescan, &QAbstractButton::clicked, this, [this] { startRefresh(); });
    // Every change of the text, typed or set by an accessibility client, filters; only this view's
    // own echo of the model's value does not.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_rendering && m_inputs.searchText.set)
            m_inputs.searchText.set(text);
    });
    // activated fires only on user choices, not on render's setCurrentIndex, so echoing the
    // model's order does not call the setter.
    connect(m_sortPicker, &QComboBox::activated, this, [this](int index) {
        if (m_inputs.sortOrder.set)
            m_inputs.sortOrder.set(SortOrder(m_sortPicker->itemData(index).toInt()));
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Clearing or moving the selection inside render is ignored here. Otherwise an
                // invalid current index clears the selection binding by passing nullopt.
                if (m_rendering || !m_inputs.selectedAppID.set)
                    return;
                m_inputs.selectedAppID.set(
                    current.isValid() ? std::optional<QString>(current.data(AppListModel::IdRole).toString())
                                      : std::nullopt);
            });
    // The spinner turns while a size is being computed.
    m_spinnerTimer->setInterval(100);
    m_spinnerTimer->setObjectName(QStringLiteral("spinnerTimer"));
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_delegate->advanceSpinner();
        // Only the rows on screen that still wait for their size: redrawing the whole list ten times a
        // second costs a frame's worth of work each time.
        const QRect shown = m_list->viewport()->rect();
        // indexAt returns an invalid index when the list is empty or its top-left corner is blank.
        // In that case the whole viewport is repainted.
        const QModelIndex first = m_list->indexAt(shown.topLeft());
        if (!first.isValid()) {
            m_list->viewport()->update();
            return;
        }
        // The loop walks down from the first visible row until a row's top passes the viewport's
        // bottom. For example, with 20-pixel rows, a 100-pixel viewport and row 5 at the top, rows
        // 5 to 10 are checked.
        for (int row = first.row(); row < m_model->rowCount(); ++row) {
            const QModelIndex index = m_model->index(row);
            const QRect rect = m_list->visualRect(index);
            if (rect.top() > shown.bottom())
                break;
            // A negative size marks a row still being computed. render uses the same test to start
            // and stop the timer.
            if (m_model->app(row).size < 0)
                m_list->update(index);
        }
    });
    // This first render fills the widgets from the Inputs passed to the constructor.
    render();
}

AppListView::~AppListView() = default;

QListView* AppListView::list() const {
    return m_list;
}

void AppListView::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    render();
}

QString AppListView::totalCountText() const {
    //: Total number of applications shown in the sidebar
    return localizedFormat(tr("%lld applications"), {m_inputs.totalAppCount});
}

QString AppListView::filteredCountText() const {
    //: Visible and total application counts shown in the sidebar while filtering
    return localizedFormat(tr("%1$lld / %2$lld applications"),
                           {m_inputs.visibleAppCount, m_inputs.totalAppCount});
}

void AppListView::render() {
    // m_rendering stays set for the whole function, so the textChanged and currentRowChanged
    // signals raised by setText, setCurrentIndex and clear do not write back through the bindings.
    m_rendering = true;
    const QString search = m_inputs.searchText.get ? m_inputs.searchText.get() : QString();
    // Text is set only when it differs, because setText moves the cursor to the end and would
    // disturb typing as the model echoes each keystroke.
    if (m_searchField->text() != search)
        m_searchField->setText(search);
    m_totalCount->setFullText(totalCountText());
    // Without a getter the picker shows size order, the same fallback that inputsFrom's getter
    // uses for a destroyed view model.
    const SortOrder order = m_inputs.sortOrder.get ? m_inputs.sortOrder.get() : SortOrder::size;
    m_sortPicker->setCurrentIndex(m_sortPicker->findData(int(order)));
    m_progressRow->setVisible(m_inputs.isScanning);
    WidgetLayout::setProgressValue(m_progressBar,
                                   int(std::lround(std::clamp(m_inputs.scanProgress, 0.0, 1.0) * 1000)));
    m_statusText->setFullText(m_inputs.scanStatusText);
    // "No matches" needs a non-empty search, an empty filtered list and at least one application.
    // An empty list with an empty search, or with no applications at all, shows the general empty
    // state instead.
    const bool noMatches = m_inputs.apps.isEmpty() && !search.isEmpty() && m_inputs.totalAppCount > 0;
    // With nothing matched the total above is the one count worth reading.
    m_filteredRow->setVisible(!search.isEmpty() && !noMatches);
    m_filteredCount->setFullText(filteredCountText());

    // The model takes the new list before the selected id is looked up, so row refers to the list
    // just shown.
    m_model->setApps(m_inputs.apps);
    const std::optional<QString> selected =
        m_inputs.selectedAppID.get ? m_inputs.selectedAppID.get() : std::nullopt;
    const int row = selected ? m_model->row(*selected) : -1;
    QItemSelectionModel* selection = m_list->selectionModel();
    // The row is -1 when nothing is selected or when the selected application was filtered out,
    // and the selection is then cleared.
    if (row < 0) {
        selection->clear();
    } else if (selection->currentIndex().row() != row || !selection->isRowSelected(row)) {
        selection->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    }
    m_emptyState->setVisible(m_inputs.apps.isEmpty() && !noMatches);
    // The overlays are raised on every render so they stay stacked above the list whenever they
    // are visible.
    m_emptyState->raise();
    m_noMatches->setVisible(noMatches);
    m_noMatches->raise();

    bool sizing = false;
    // Read through a const reference: the list is shared with the view model, and a detach would copy
    // every record.
    for (const InstalledApp& app : std::as_const(m_inputs.apps))
        if (app.size < 0) {
            sizing = true;
            break;
        }
    // QTimer::start restarts the interval. Calling it on every render while already running would
    // postpone ticks whenever renders come faster than 100 ms.
    if (sizing && !m_spinnerTimer->isActive())
        m_spinnerTimer->start();
    else if (!sizing)
        m_spinnerTimer->stop();
    m_rendering = false;
}

void AppListView::startRefresh() {
    // startTask does nothing when onRefresh is empty.
    startTask(m_inputs.onRefresh);
}

QCoro::Task<> AppListView::runRefreshAction() {
    if (m_refreshing || !m_inputs.onRefresh)
        co_return;
    m_refreshing = true;
    // The QPointer detects a view deleted during the await. refresh is a copy, so the callback
    // survives if setInputs replaces m_inputs meanwhile.
    QPointer<AppListView> self(this);
    const auto refresh = m_inputs.onRefresh;
    co_await refresh();
    if (self)
        self->m_refreshing = false;
}

void AppListView::placeEmptyState() {
    for (EmptyStateView* state : {m_emptyState, m_noMatches})
        if (state)
            state->setGeometry(QRect(m_list->viewport()->mapTo(this, QPoint(0, 0)), m_list->viewport()->size()));
}

bool AppListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_emptyState || watched == m_noMatches) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            dragEvent(event);
            // Returning true consumes the event, so EmptyStateView's own handlers never see it.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppListView::dragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (!firstFileURL(move->mimeData())) {
            move->ignore();
            return;
        }
        // A drag is accepted only when it carries at least one local file URL. Any other drag is
        // ignored and leaves the highlight unchanged.
        move->acceptProposedAction();
        setDropTargeted(true);
        return;
    }
    case QEvent::DragLeave:
        setDropTargeted(false);
        event->accept();
        return;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The highlight is cleared before the data is checked, so a rejected drop leaves no
        // highlight either.
        setDropTargeted(false);
        const std::optional<QUrl> url = firstFileURL(drop->mimeData());
        if (!url) {
            drop->ignore();
            return;
        }
        drop->acceptProposedAction();
        handleDrop(*url);
        return;
    }
    default:
        return;
    }
}

void AppListView::setDropTargeted(bool value) {
    // Skipping unchanged values avoids a viewport repaint on every drag-move event.
    if (m_isDropTargeted == value)
        return;
    m_isDropTargeted = value;
    m_list->viewport()->update();
}

void AppListView::handleDrop(const QUrl& url) {
    const auto drop = m_inputs.onDropApplication;
    if (!drop)
        return;
    // The lambda holds copies of the callback and URL, so the task does not depend on this view
    // outliving it.
    startTask([drop, url] { return drop(url); });
}

std::optional<QUrl> AppListView::firstFileURL(const QMimeData* data) {
    // Only text/uri-list data counts, and the first valid local file wins. For example, a drop
    // holding a web link followed by a file yields the file.
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return std::nullopt;
    for (const QUrl& url : data->urls())
        if (url.isValid() && url.isLocalFile())
            return url;
    return std::nullopt;
}

AppListView::Inputs AppListView::inputsFrom(AppUninstallerViewModel& model,
                                            Binding<std::optional<QString>> selectedAppID) {
    // The getters and setters below outlive this call, so they hold a QPointer. Once the view
    // model is gone, the getters return defaults and the setters do nothing.
    QPointer<AppUninstallerViewModel> vm(&model);
    Inputs inputs;
    inputs.apps = model.filteredApps();
    // The visible count is taken from the same filtered list the rows show, so the filtered count
    // line matches the rows.
    inputs.visibleAppCount = model.filteredApps().size();
    inputs.totalAppCount = model.apps().size();
    inputs.selectedAppID = std::move(selectedAppID);
    inputs.searchText = {[vm] { return vm ? vm->searchText() : QString(); },
                         [vm](const QString& text) {
                             if (vm)
                                 vm->setSearchText(text);
                         }};
    inputs.sortOrder = {[vm] { return vm ? vm->sortOrder() : SortOrder::size; },
                        [vm](const SortOrder& order) {
                            if (vm)
                                vm->setSortOrder(order);
                        }};
    inputs.isScanning = model.isScanning();
    inputs.scanProgress = model.scanProgress();
    inputs.scanStatusText = model.scanStatusText();
    inputs.onRefresh = [vm] { return loadApplications(vm); };
    inputs.onDropApplication = [vm](QUrl url) { return handleDroppedApp(vm, std::move(url)); };
    return inputs;
}

void AppListView::follow(AppListView* view, AppUninstallerViewModel& model,
                         Binding<std::optional<QString>> selectedAppID) {
    QPointer<AppUninstallerViewModel> vm(&model);
    // view is the context of each connection, so the connections end when the view is destroyed
    // and update never reaches a deleted view through a signal.
    const auto update = [view, vm, selectedAppID] {
        if (vm)
            view->setInputs(inputsFrom(*vm, selectedAppID));
    };
    for (auto signal :
         {&AppUninstallerViewModel::appsChanged, &AppUninstallerViewModel::filteredAppsChanged,
          &AppUninstallerViewModel::searchTextChanged, &AppUninstallerViewModel::sortOrderChanged,
          &AppUninstallerViewModel::isScanningChanged, &AppUninstallerViewModel::scanProgressChanged,
          &AppUninstallerViewModel::scanStatusTextChanged, &AppUninstallerViewModel::selectedAppChanged})
        QObject::connect(&model, signal, view, update);
    // The view renders the model's current state at once, without waiting for the first change
    // signal.
    update();
}
