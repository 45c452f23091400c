/*
 * Shows the confirmation sheet before an app and its related files are removed. A scrolling column
 * of cards covers the app, its counts and sizes, the item list, the deletion mode, a
 * protected-container notice and the admin helper status, above a footer with cancel and confirm.
 * The inputs are held in fields, and render redraws every card from them at construction, on
 * setInputs and on disclosure changes. Helper signals call only renderHelper, which updates the
 * permission card and the footer's confirm state. The first show decides which disclosures start
 * open, and every show after a hide asks the manager to refresh its status.
 */
#include "UninstallConfirmSheet.h"

#include "cleanup/PrivilegedHelperManager.h"
#include "model/FileType.h"
#include "platform/Symbols.h"
#include "views/flow/UninstallFlowText.h"
#include "views/flow/confirm/AdminPermissionCard.h"
#include "views/flow/confirm/DeletionModeCard.h"
#include "views/flow/confirm/FooterBar.h"
#include "views/flow/confirm/HeaderCard.h"
#include "views/flow/confirm/SelectedItemsSection.h"
#include "views/flow/confirm/SummaryStatsRow.h"
#include "views/widgets/Button.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Collapsible.h"
#include "views/widgets/Divider.h"
#include "views/widgets/EaseInOutTransition.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/PlainButton.h"
#include "views/widgets/RoleSymbolTile.h"
#include "views/widgets/Surface.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"
#include "views/widgets/WidgetLayout.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using Style::ColorRole;
using Style::TextStyle;

using namespace UninstallConfirm;

UninstallConfirmSheet::UninstallConfirmSheet(PrivilegedHelperManager* helperManager, InstalledApp app,
                                             QList<RelatedFile> files, UninstallPreflight preflight,
                                             DeletionMode deletionMode, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_helperManager(helperManager)
    , m_app(std::move(app))
    , m_files(std::move(files))
    , m_preflight(std::move(preflight))
    , m_deletionMode(deletionMode) {
    setObjectName(QStringLiteral("uninstallConfirmSheet"));
    // The sheet may grow between 560 x 460 and 740 x 840; sizeHint asks for 640 x 700 within that
    // range.
    setMinimumSize(560, 460);
    setMaximumSize(740, 840);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QVBoxLayout* stack = WidgetLayout::vbox(this, 0);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("sectionsScrollArea"));
    // The sections scroll with the focus; the area itself is no stop of its own.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport and the column do not fill, so the sheet's background shows behind the cards.
    m_scrollArea->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget(m_scrollArea);
    column->setObjectName(QStringLiteral("sectionColumn"));
    QVBoxLayout* sections = WidgetLayout::vbox(column, 20, QMargins(24, 24, 24, 24));

    m_headerCard = new HeaderCard(column);
    m_summaryStatsRow = new SummaryStatsRow(column);
    m_selectedItemsSection = new SelectedItemsSection(this, column);
    m_deletionModeCard = new DeletionModeCard(column);

    m_protectedContainersNotice = new AppSurface(AppSurfaceVariant::warning, 20, column);
    m_protectedContainersNotice->setObjectName(QStringLiteral("protectedContainersNotice"));
    QVBoxLayout* notice = WidgetLayout::vbox(m_protectedContainersNotice, 10, QMargins(18, 18, 18, 18));
    notice->addWidget(WidgetLayout::symbolWithText(
        QStringLiteral("trash.slash"), tr("Protected containers will be deleted directly"),
        Style::font(TextStyle::headline), ColorRole::orange, m_protectedContainersNotice));
    notice->addWidget(
        new TextLabel(tr("macOS protects sandbox containers, so Admin Helper removes them immediately "
                         "instead of moving them to Trash."),
                      Style::font(TextStyle::footnote), ColorRole::secondary, m_protectedContainersNotice));

    // The callbacks are moved out one at a time into the widgets that fire them; the footer takes
    // the remaining two below.
    m_adminPermissionCard = new AdminPermissionCard(std::move(callbacks.onHelperAction),
                                                    std::move(callbacks.onOpenHelperSettings), this, column);

    auto* footnote = new TextLabel(
        tr("This action may require reauthorization if some files are locked or managed by another process."),
        Style::font(TextStyle::footnote), ColorRole::tertiary, column);
    footnote->setObjectName(QStringLiteral("footnote"));
    footnote->setContentsMargins(0, 2, 0, 0);

    // The order of this list is the top-to-bottom order of the cards.
    for (QWidget* section : std::initializer_list<QWidget*>{
             m_headerCard, m_summaryStatsRow, m_selectedItemsSection, m_deletionModeCard,
             m_protectedContainersNotice, m_adminPermissionCard, footnote})
        sections->addWidget(section);
    sections->addStretch(1);
    m_scrollArea->setWidget(column);
    column->setAutoFillBackground(false);
    stack->addWidget(m_scrollArea, 1);

    m_footerBar = new FooterBar(std::move(callbacks.onCancel), std::move(callbacks.onConfirm), this);
    stack->addWidget(m_footerBar);

    // Without a manager no helper signal is connected, and canConfirm fails whenever protected
    // items exist.
    if (m_helperManager) {
        for (auto signal :
             {&PrivilegedHelperManager::stateChanged, &PrivilegedHelperManager::detailMessageChanged,
              &PrivilegedHelperManager::isWorkingChanged})
            connect(m_helperManager, signal, this, &UninstallConfirmSheet::renderHelper);
    }
    // The first render uses the default disclosure state; configureDisclosureState replaces it on
    // the first show.
    render();
}

QString UninstallConfirmSheet::title() const {
    return m_headerCard->title();
}

UninstallConfirmSheet::~UninstallConfirmSheet() = default;

void UninstallConfirmSheet::setInputs(InstalledApp app, QList<RelatedFile> files,
                                      UninstallPreflight preflight, DeletionMode deletionMode) {
    m_app = std::move(app);
    m_files = std::move(files);
    m_preflight = std::move(preflight);
    m_deletionMode = deletionMode;
    // The disclosure state is not chosen again here once it has been configured, so the sheet
    // keeps its open or closed sections across new inputs.
    render();
}

bool UninstallConfirmSheet::canConfirm() const {
    // With no protected items the helper has nothing to do. Otherwise confirming needs a manager
    // whose state is enabled.
    if (m_preflight.protectedItems.isEmpty())
        return true;
    return m_helperManager && m_helperManager->state() == AdminHelperState::enabled();
}

qint64 UninstallConfirmSheet::totalSize() const {
    // A negative app size counts as 0, while file sizes are added as they are. For example, an app
    // of -1 with files of 10 and 20 gives 30.
    qint64 total = std::max<qint64>(m_app.size, 0);
    for (const RelatedFile& file : m_files)
        total += file.size;
    return total;
}

QList<UninstallConfirmSheet::RemovalEntry> UninstallConfirmSheet::entries() const {
    return entries(m_app, m_files, QDir::homePath());
}

// The app comes first, keyed by its id; each file is keyed by its UUID in upper case without
// braces. Paths are shown with the given home abbreviated, which lets a caller pass a home other
// than the real one.
QList<UninstallConfirmSheet::RemovalEntry> UninstallConfirmSheet::entries(const InstalledApp& app,
                                                                          const QList<RelatedFile>& files,
                                                                          const QString& home) {
    using UninstallFlowText::abbreviatingHome;
    using UninstallFlowText::pathText;
    QList<RemovalEntry> list;
    const QString appPath = pathText(app.path.toLocalFile());
    list.append({app.id, QFileInfo(appPath).fileName(), abbreviatingHome(appPath, home), tr("Application"),
                 QStringLiteral("app.dashed"), app.size});
    for (const RelatedFile& file : files) {
        const QString path = pathText(file.url.toLocalFile());
        list.append({file.id.toString(QUuid::WithoutBraces).toUpper(), QFileInfo(path).fileName(),
                     abbreviatingHome(path, home), displayName(file.type), icon(file.type), file.size});
    }
    return list;
}

void UninstallConfirmSheet::setShowsSelectedItems(bool shows, bool animated) {
    m_showsSelectedItems = shows;
    // The section can animate its expansion; render then redraws the list for the new state.
    m_selectedItemsSection->setExpanded(shows, animated);
    render();
}

void UninstallConfirmSheet::setShowsPermissionDetails(bool shows) {
    m_showsPermissionDetails = shows;
    render();
}

void UninstallConfirmSheet::setHoveredEntryID(const std::optional<QString>& id) {
    m_hoveredEntryID = id;
    // Hover touches only the items section; no full render is needed.
    m_selectedItemsSection->setHovered(id);
}

QSize UninstallConfirmSheet::sizeHint() const {
    return {640, 700};
}

void UninstallConfirmSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The disclosure state is set before focus moves, so focus lands on the first control of the
    // layout that will be shown.
    configureDisclosureState();
    WidgetLayout::focusFirstControl(this);
    if (!m_refreshStarted) {
        m_refreshStarted = true;
        startHelperStatusRefresh();
    }
}

void UninstallConfirmSheet::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Clearing the flag makes the next show start another status refresh.
    m_refreshStarted = false;
}

void UninstallConfirmSheet::configureDisclosureState() {
    if (m_didConfigureDisclosureState)
        return;
    // Fewer than 8 related files start expanded, so 7 files show the list and 8 collapse it.
    // Permission details start open with at most 6 descriptions.
    m_showsSelectedItems = m_files.size() < 8;
    m_showsPermissionDetails = m_preflight.protectedItemDescriptions().size() < 7;
    m_didConfigureDisclosureState = true;
    // Applied without animation, because this is the starting state rather than a change.
    m_selectedItemsSection->setExpanded(m_showsSelectedItems, false);
    render();
}

void UninstallConfirmSheet::startHelperStatusRefresh() {
    if (!m_helperManager)
        return;
    // The refresh publishes through the manager, which outlives the sheet; nothing here runs after it.
    [](QPointer<PrivilegedHelperManager> manager) -> QCoro::Task<> {
        // The coroutine starts at once and its task is dropped, so the sheet does not wait for it.
        // The QPointer check skips the refresh when the manager is already gone.
        if (manager)
            co_await manager->refreshStatus();
    }(m_helperManager);
}

void UninstallConfirmSheet::render() {
    const QList<RemovalEntry> list = entries();
    m_headerCard->render(m_app);
    // The + 1 counts the app itself together with its related files.
    m_summaryStatsRow->render(m_files.size() + 1, totalSize(), m_deletionMode);
    m_selectedItemsSection->render(list, m_showsSelectedItems);
    m_deletionModeCard->render(m_deletionMode);
    // The notice appears only when moving to Trash and the preflight found sandbox container
    // items.
    m_protectedContainersNotice->setHidden(
        !(m_deletionMode == DeletionMode::moveToTrash && m_preflight.hasSandboxContainerItems()));
    // The card is rendered even while hidden, so it is current when protected items appear.
    m_adminPermissionCard->setHidden(m_preflight.protectedItems.isEmpty());
    m_adminPermissionCard->render(m_preflight, m_showsPermissionDetails);
    renderHelper();
}

void UninstallConfirmSheet::renderHelper() {
    m_adminPermissionCard->renderHelper(m_helperManager.data());
    // The footer is updated together with the helper card, because helper state alone can change
    // whether confirming is allowed.
    m_footerBar->render(totalSize(), canConfirm());
}
