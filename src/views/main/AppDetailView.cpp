#include "AppDetailView.h"

#include "views/main/AppDetailHeader.h"
#include "views/main/AppInfoBox.h"
#include "views/main/LeftoverBody.h"
#include "views/main/LeftoverSection.h"
#include "views/main/LeftoverSummaryCards.h"
#include "views/main/LibraryAccessCard.h"
#include "views/main/ScanProgressCard.h"
#include "views/main/UninstallCard.h"
#include "views/widgets/Accessibility.h"
#include "views/widgets/Button.h"
#include "views/widgets/CardShadowEffect.h"
#include "views/widgets/EaseInOutTransition.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int autoScanDelayMs = 200;
constexpr int infoAnimationMs = 250;
constexpr int stackSpacing = 20;
// Focusable widgets whose middles lie this close stand on one line for Tab.
constexpr int sameLineTolerance = 6;

void call(const std::function<void()>& callback) {
    if (callback)
        callback();
}

} // namespace

// The automatic scan's pause, with the callback of the application it was started for.
struct AppDetailView::PendingScan {
    QTimer* timer = nullptr;
    std::function<void()> onScan;
};

AppDetailView::AppDetailView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("appDetailView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("detailScrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->viewport()->setBackgroundRole(QPalette::Window);
    // Scrolled by the controls Tab reaches in it, not a stop of its own.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scrollArea);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("detailContent"));
    content->setBackgroundRole(QPalette::Window);
    m_stack = new QVBoxLayout(content);
    m_stack->setContentsMargins(24, 24, 24, 24);
    m_stack->setSpacing(stackSpacing);
    // Given to the scroll area while still empty: with its sections in it, the scroll area would measure
    // them all at once, the costliest step of showing the first application, rather than when it lays
    // them out.
    m_scrollArea->setWidget(content);

    // The information box is not in the stack: a spacer below the header grows with the animation and
    // the box slides down into it while fading in, so the sections below move with it.
    auto* headerGroup = new QWidget(content);
    auto* headerLayout = new QVBoxLayout(headerGroup);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    m_header = new AppDetailHeader(headerGroup);
    headerLayout->addWidget(m_header);
    m_infoClip = new QWidget(headerGroup);
    m_infoClip->setFixedHeight(0);
    m_infoClip->installEventFilter(this);
    headerLayout->addWidget(m_infoClip);
    m_stack->addWidget(headerGroup);
    m_infoBox = new AppInfoBox(content);
    m_infoBox->hide();
    m_infoTransition = new EaseInOutTransition(
        infoAnimationMs, [this](qreal) { placeInfoBox(); }, this);

    m_accessCard = new LibraryAccessCard(content);
    m_progressCard = new ScanProgressCard(content);
    m_summary = new LeftoverSummaryCards(content);
    m_leftovers = new LeftoverSection(content);
    m_uninstallCard = new UninstallCard(content);
    for (QWidget* section : std::initializer_list<QWidget*>{m_accessCard, m_progressCard, m_summary,
                                                            m_leftovers, m_uninstallCard})
        m_stack->addWidget(section);
    m_stack->addStretch(1);

    // Buttons call the callbacks of the latest inputs.
    auto connectButton = [this](QAbstractButton* button, std::function<void(const Inputs&)> action) {
        connect(button, &QAbstractButton::clicked, this, [this, action] { action(m_inputs); });
    };
    connectButton(m_header->launchButton(), [](const Inputs& in) { call(in.onLaunchApplication); });
    connectButton(m_header->revealButton(), [](const Inputs& in) { call(in.onRevealApplication); });
    connect(m_header->infoButton(), &QAbstractButton::clicked, this,
            [this] { setInfoExpanded(!m_isInfoExpanded); });
    connectButton(m_accessCard->grantButton(), [](const Inputs& in) { call(in.onRequestPermission); });
    connectButton(m_leftovers->selectAllButton(), [](const Inputs& in) { call(in.onSelectAll); });
    connectButton(m_leftovers->deselectButton(), [](const Inputs& in) { call(in.onDodevSelection); });
    connectButton(m_leftovers->scanButton(), [](const Inputs& in) { call(in.onScanRelatedFiles); });
    connectButton(m_leftovers->excludeButton(), [](const Inputs& in) { call(in.onExcludeSuppressedFiles); });
    connectButton(m_leftovers->loginItemsButton(), [](const Inputs& in) { call(in.onOpenLoginItems); });
    connectButton(m_uninstallCard->uninstallButton(), [](const Inputs& in) { call(in.onUninstall); });

    render();
}

AppDetailView::~AppDetailView() {
    cancelAutoScanTask();
}

void AppDetailView::setInputs(Inputs inputs) {
    const bool appChanged = inputs.app.id != m_inputs.app.id;
    const bool findingChanged = inputs.isFindingRelatedFiles != m_inputs.isFindingRelatedFiles ||
                                inputs.relatedFilesScanAppID != m_inputs.relatedFilesScanAppID;
    // Also one scan followed by another before the presenter passed on the first one's end.
    const bool scanEnded = m_inputs.isFindingRelatedFiles && findingChanged;
    const QString previousScanAppID = m_inputs.relatedFilesScanAppID;
    // Leftovers that go while the application stays (all excluded, or removed by an uninstall that kept
    // the bundle) were found by a scan: the application stays scanned and clean. Only a reload of the
    // list forgets that (forgetScans).
    const bool leftoversWent =
        !appChanged && !m_inputs.app.relatedFiles.isEmpty() && inputs.app.relatedFiles.isEmpty();
    const bool sameApp = !appChanged && inputs.app.drawsAs(m_inputs.app);
    // A scan reports its progress many times a second: only the progress card shows it.
    const bool onlyProgress =
        sameApp && !findingChanged && inputs.hasLibraryAccess == m_inputs.hasLibraryAccess;
    m_inputs = std::move(inputs);
    if (onlyProgress) {
        if (m_inputs.isFindingRelatedFiles)
            m_progressCard->setProgress(m_inputs.relatedFilesStatusText, m_inputs.relatedFilesProgress);
        return;
    }
    if (appChanged)
        m_hasTriggeredAutoScan = false;
    // Only the scan's own end (markScanned) marks an application. One shown while another's scan ran was
    // refused its own scan then: it is asked for after the pause, rather than left unscanned.
    const bool otherScanEnded = scanEnded && previousScanAppID != m_inputs.app.id;
    const bool askAgain = otherScanEnded && !m_pendingScan && !m_scannedAppIDs.contains(m_inputs.app.id);
    if (askAgain)
        m_hasTriggeredAutoScan = false;
    if (leftoversWent)
        m_scannedAppIDs.insert(m_inputs.app.id);
    render(!sameApp);
    if ((appChanged || askAgain) && m_hasAppeared)
        startAutoScanTask();
}

void AppDetailView::forgetScans(const QSet<QString>& appIDs) {
    for (const QString& id : appIDs)
        m_scannedAppIDs.remove(id);
    // The application shown, if its leftovers were dropped, is scanned anew.
    if (!appIDs.contains(m_inputs.app.id) || !m_inputs.app.relatedFiles.isEmpty())
        return;
    m_hasTriggeredAutoScan = false;
    render();
    if (m_hasAppeared)
        startAutoScanTask();
}

void AppDetailView::markScanned(const QString& appID) {
    m_scannedAppIDs.insert(appID);
    if (appID == m_inputs.app.id)
        render(false);
}

QList<QWidget*> AppDetailView::tabChain() const {
    QList<QWidget*> chain;
    for (QWidget* section : std::initializer_list<QWidget*>{m_header, m_infoBox, m_accessCard, m_progressCard,
                                                            m_summary, m_leftovers, m_uninstallCard}) {
        if (!section->isVisible())
            continue;
        QList<std::pair<QPoint, QWidget*>> found;
        for (QWidget* widget : section->findChildren<QWidget*>())
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled())
                found.append({widget->mapTo(this, QPoint(0, widget->height() / 2)), widget});
        // Top to bottom by line, and along each line from the leading edge.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            if (std::abs(a.first.y() - b.first.y()) > sameLineTolerance)
                return a.first.y() < b.first.y();
            return a.first.x() < b.first.x();
        });
        for (const auto& entry : std::as_const(found))
            chain.append(entry.second);
    }
    return chain;
}

bool AppDetailView::focusNextPrevChild(bool next) {
    // Rows made after the pane (a scan's results) would join the window's chain after the uninstall
    // card; Tab follows the screen instead.
    QWidget* focused = window()->focusWidget();
    const QList<QWidget*> chain = tabChain();
    const qsizetype at = chain.indexOf(focused);
    if (at < 0)
        return QWidget::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const qsizetype to = at + (next ? 1 : -1);
    if (to >= 0 && to < chain.size()) {
        chain.at(to)->setFocus(reason);
        return true;
    }
    for (QWidget* widget = focused;;) {
        widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
        if (widget == focused)
            return false;
        if (!isAncestorOf(widget) && widget->window() == window() && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isVisible() && widget->isEnabled()) {
            widget->setFocus(reason);
            return true;
        }
    }
}

bool AppDetailView::hasScanResults() const {
    return !m_inputs.app.relatedFiles.isEmpty() || m_scannedAppIDs.contains(m_inputs.app.id);
}

void AppDetailView::setInfoExpanded(bool expanded) {
    m_isInfoExpanded = expanded;
    m_infoTransition->setTarget(expanded);
    Accessibility::setExpanded(m_header->infoButton(), expanded);
}

void AppDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        startAutoScanTask();
    }
}

bool AppDetailView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_infoClip && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeInfoBox();
    return QWidget::eventFilter(watched, event);
}

void AppDetailView::placeInfoBox() {
    const qreal amount = m_infoTransition->value();
    const int width = m_infoClip->width();
    const int boxHeight =
        m_infoBox->hasHeightForWidth() ? m_infoBox->heightForWidth(width) : m_infoBox->sizeHint().height();
    const int room = qRound(amount * (stackSpacing + boxHeight));
    if (m_infoClip->height() != room)
        m_infoClip->setFixedHeight(room); // moves the box again through the event filter
    const QPoint bottomLeft = m_infoClip->mapTo(m_infoBox->parentWidget(), QPoint(0, room));
    m_infoBox->setGeometry(bottomLeft.x(), bottomLeft.y() - boxHeight, width, boxHeight);
    m_infoBox->card()->setOpacity(amount);
    m_infoBox->setVisible(amount > 0);
}

void AppDetailView::render(bool withApp) {
    const InstalledApp& app = m_inputs.app;
    const QList<RelatedFile> visible = app.visibleRelatedFiles();
    QList<RelatedFile> selected;
    for (const RelatedFile& file : visible) {
        if (file.isSelected)
            selected.append(file);
    }

    if (withApp) {
        m_header->setApp(app);
        m_infoBox->setApp(app);
        // The pane scrolls as one: named after the application it shows.
        m_scrollArea->setAccessibleName(app.name);
        placeInfoBox();
    }
    m_accessCard->setVisible(!m_inputs.hasLibraryAccess);
    m_progressCard->setVisible(m_inputs.isFindingRelatedFiles);
    if (m_inputs.isFindingRelatedFiles)
        m_progressCard->setProgress(m_inputs.relatedFilesStatusText, m_inputs.relatedFilesProgress);
    m_summary->setVisible(!visible.isEmpty());
    if (!visible.isEmpty())
        m_summary->setLeftovers(visible, selected);

    const LeftoverSection::State state{
        leftoverBody(app, m_scannedAppIDs.contains(app.id), m_inputs.isFindingRelatedFiles),
        m_inputs.hasLibraryAccess,
        m_inputs.isFindingRelatedFiles,
        hasScanResults(),
        !visible.isEmpty(),
    };
    m_leftovers->setState(
        state, visible,
        [this](const QUuid& id, bool isSelected) {
            if (m_inputs.onToggleRelatedFile)
                m_inputs.onToggleRelatedFile(id, isSelected);
        },
        [this](const QUrl& url) {
            if (m_inputs.onRevealFile)
                m_inputs.onRevealFile(url);
        });
}

void AppDetailView::startAutoScanTask() {
    cancelAutoScanTask();
    // What the check and the call use is fixed now, for the application the task starts with.
    const Inputs& at = m_inputs;
    if (!at.hasLibraryAccess || !at.app.relatedFiles.isEmpty() || m_scannedAppIDs.contains(at.app.id) ||
        at.isFindingRelatedFiles || m_hasTriggeredAutoScan)
        return;
    m_hasTriggeredAutoScan = true;

    m_pendingScan = std::make_unique<PendingScan>();
    m_pendingScan->onScan = at.onScanRelatedFiles;
    m_pendingScan->timer = new QTimer;
    m_pendingScan->timer->setSingleShot(true);
    m_pendingScan->timer->setTimerType(Qt::PreciseTimer);
    connect(m_pendingScan->timer, &QTimer::timeout, this, [this] {
        std::unique_ptr<PendingScan> ended = std::move(m_pendingScan);
        ended->timer->deleteLater();
        call(ended->onScan);
    });
    m_pendingScan->timer->start(autoScanDelayMs);
}

void AppDetailView::cancelAutoScanTask() {
    if (!m_pendingScan)
        return;
    std::unique_ptr<PendingScan> cut = std::move(m_pendingScan);
    cut->timer->stop();
    cut->timer->deleteLater();
    // A pause cut short still asks for the scan it was waiting for, on the next turn of the event loop
    // so that the presenter is not re-entered while it is rebuilding this pane.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [onScan = std::move(cut->onScan)] { call(onScan); },
        Qt::QueuedConnection);
}
