/*
 * Builds the main window's content: a toolbar with Find Leftovers and Uninstall, a splitter with
 * the application list and a stacked detail column, a window-wide drop overlay, and window-modal
 * sheets for confirmation, progress and errors. The view's own selection lives in m_selectedAppID;
 * the list changes it through a binding, the view re-renders, and a deferred sync hands it on to
 * the view model. followModelSelection carries it back only when the model picks a different
 * application. View model signals drive the four render methods, each of which reads current state
 * and builds, updates or tears down its widget. Work started from callbacks is queued on the view
 * model with a zero-delay timer, so it runs after the current event.
 */
#include "ContentView.h"

#include "cleanup/PrivilegedHelperManager.h"
#include "platform/Symbols.h"
#include "platform/Workspace.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/PermissionViewModel.h"
#include "views/flow/UninstallConfirmSheet.h"
#include "views/flow/UninstallProgressView.h"
#include "views/main/AppDetailView.h"
#include "views/main/AppListView.h"
#include "views/main/EmptyStateView.h"
#include "views/main/WindowDropOverlay.h"
#include "views/widgets/Alert.h"
#include "views/widgets/LoginItemsPane.h"
#include "views/widgets/SheetGeometry.h"
#include "views/widgets/Style.h"

#include <QAction>
#include <QDialog>
#include <QDragEnterEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The sidebar never shrinks below this width; the splitter starts it at the ideal width.
constexpr int sidebarMinimumWidth = 280;
constexpr int sidebarIdealWidth = 340;

// Maps an optional application to its optional id, for comparing selections by identity rather
// than by record.
std::optional<QString> idOf(const std::optional<InstalledApp>& app) {
    return app ? std::optional<QString>(app->id) : std::nullopt;
}

// A dialog that presents content (none yet: added later) as a window-modal sheet of the window.
QDialog* sheet(QWidget* content, QWidget* window) {
    // Parented to the window rather than to this view, so the sheet is modal over the whole
    // window.
    auto* dialog = new QDialog(window);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    return dialog;
}

// The message names dropped files and paths: shown as written, never read as markup.
void setAlertMessage(QMessageBox& alert, const QString& message) {
    // Qt's message box has no setting for the informative text format, so its internal label is
    // looked up by object name and switched to plain text; if it is not found, the text keeps Qt's
    // default handling.
    alert.setInformativeText(message);
    if (auto* label = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

} // namespace

ContentView::ContentView(AppSettings& settings, PermissionViewModel& permissionViewModel,
                         PrivilegedHelperManager& helperManager, AppUninstallerViewModel& appViewModel,
                         QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_permissionViewModel(permissionViewModel)
    , m_helperManager(helperManager)
    , m_appViewModel(appViewModel)
    , m_modelSelectedID(idOf(appViewModel.selectedApp())) {
    // The whole window accepts drops, not just the list.
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = new QToolBar(this);
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The expanding spacer pushes both actions to the trailing end of the toolbar.
    QWidget* spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(spacer);
    m_findLeftovers =
        m_toolBar->addAction(Symbols::icon(QStringLiteral("magnifyingglass")), tr("Find Leftovers"));
    m_uninstall = m_toolBar->addAction(Symbols::icon(QStringLiteral("trash")), tr("Uninstall"));
    for (QAction* action : {m_findLeftovers, m_uninstall})
        if (QWidget* button = m_toolBar->widgetForAction(action)) {
            button->setAccessibleName(action->text());
            // A tool button takes its action's text as its tooltip on every change of the action;
            // these two show none.
            button->installEventFilter(this);
        }
    // Symbols are monochrome art: tinted, they stay visible in the dark scheme.
    Style::followPalette(m_toolBar, [this] {
        // The icons are redrawn at 16 points, in the toolbar's primary colour and at its pixel
        // ratio, each time the callback runs.
        const QColor tint = Style::color(Style::ColorRole::primary, m_toolBar);
        m_findLeftovers->setIcon(QIcon(
            Symbols::pixmap(QStringLiteral("magnifyingglass"), 16, tint, m_toolBar->devicePixelRatioF())));
        m_uninstall->setIcon(
            QIcon(Symbols::pixmap(QStringLiteral("trash"), 16, tint, m_toolBar->devicePixelRatioF())));
    });
    connect(m_findLeftovers, &QAction::triggered, this, [this] {
        // With the model as the timer's context, the queued scan is dropped if the model is
        // destroyed first; this overload scans without naming an application.
        QTimer::singleShot(0, &m_appViewModel, [model = &m_appViewModel] { model->scanRelatedFiles(); });
    });
    connect(m_uninstall, &QAction::triggered, this, &ContentView::beginUninstall);
    layout->addWidget(m_toolBar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    // List clicks go through setSelectedAppID, the same path the view model's changes take, so
    // there is one place that re-renders and syncs.
    const Binding<std::optional<QString>> selection{
        [this] { return m_selectedAppID; },
        [this](const std::optional<QString>& id) { setSelectedAppID(id); }};
    m_appList = new AppListView(AppListView::inputsFrom(m_appViewModel, selection), m_splitter);
    // Keeps the list's inputs following the view model's changes, using the same selection
    // binding.
    AppListView::follow(m_appList, m_appViewModel, selection);
    m_appList->setMinimumWidth(sidebarMinimumWidth);
    m_detailColumn = new QStackedWidget(m_splitter);
    m_placeholder =
        new EmptyStateView(QStringLiteral("arrow.down.app"), tr("Select or Drop an App"),
                           tr("Choose an app from the sidebar, or drag and drop a .app bundle anywhere in "
                              "this window to inspect and uninstall it."),
                           std::nullopt, {}, m_detailColumn);
    m_detailColumn->addWidget(m_placeholder);
    m_splitter->addWidget(m_appList);
    m_splitter->addWidget(m_detailColumn);
    // A stretch factor of 0 keeps the sidebar's width on window resize; the detail column takes
    // all of the growth.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdealWidth, 10000});
    layout->addWidget(m_splitter, 1);

    // Created last and raised again in showEvent, so it stays above the splitter and the toolbar.
    m_dropOverlay = new WindowDropOverlay(this);

    // The model's selection comes back here first, and followModelSelection decides whether it
    // moves the list.
    connect(&m_appViewModel, &AppUninstallerViewModel::selectedAppChanged, this,
            &ContentView::followModelSelection);
    // Each of these changes may change what the pane shows; rebuildDetail skips the work when
    // nothing drawn differs.
    for (auto signal : {&AppUninstallerViewModel::appsChanged, &AppUninstallerViewModel::filteredAppsChanged,
                        &AppUninstallerViewModel::isFindingRelatedFilesChanged,
                        &AppUninstallerViewModel::relatedFilesProgressChanged,
                        &AppUninstallerViewModel::relatedFilesStatusTextChanged})
        connect(&m_appViewModel, signal, this, &ContentView::renderDetail);
    connect(&m_permissionViewModel, &PermissionViewModel::hasLibraryAccessChanged, this,
            &ContentView::renderDetail);
    // The confirmation sheet follows the application, its selected leftovers and the preflight; it
    // ignores these while no sheet is open.
    for (auto signal :
         {&AppUninstallerViewModel::selectedAppChanged, &AppUninstallerViewModel::appsChanged,
          &AppUninstallerViewModel::filteredAppsChanged, &AppUninstallerViewModel::uninstallPreflightChanged})
        connect(&m_appViewModel, signal, this, &ContentView::renderConfirmSheet);
    connect(&m_settings, &AppSettings::deletionModeChanged, this, &ContentView::renderConfirmSheet);
    connect(&m_appViewModel, &AppUninstallerViewModel::uninstallProgressChanged, this,
            &ContentView::renderProgressSheet);
    connect(&m_appViewModel, &AppUninstallerViewModel::lastErrorChanged, this, &ContentView::renderAlert);
    connect(&m_appViewModel, &AppUninstallerViewModel::applicationsReloaded, this,
            [this](const QSet<QString>& dropped) {
                if (m_detailPane)
                    m_detailPane->forgetScans(dropped);
            });
    connect(&m_appViewModel, &AppUninstallerViewModel::relatedFilesScanned, this, [this](const QString& id) {
        if (m_detailPane)
            m_detailPane->markScanned(id);
    });
    // The initial render; the confirmation sheet is skipped because no sheet can be open yet.
    renderDetail();
    renderProgressSheet();
    renderAlert();
}

ContentView::~ContentView() {
    // Invalidates any queued selection sync, so it returns without touching the view model.
    cancelSelectionSync();
    // The sheets belong to the window, which outlives this view when the root swaps in onboarding;
    // their callbacks reach this view, so they go with it.
    delete m_confirmDialog;
    delete m_progressDialog;
    delete m_alert;
}

std::optional<InstalledApp> ContentView::detailApp() const {
    // Prefers the record the view model lists under the view's selected id, falling back to the
    // view model's own selection when no listed application has that id.
    if (std::optional<InstalledApp> listed = m_appViewModel.appWithID(m_selectedAppID))
        return listed;
    return m_appViewModel.selectedApp();
}

QWidget* ContentView::sidebar() const {
    return m_appList;
}

void ContentView::setSelectedAppID(const std::optional<QString>& id) {
    // An unchanged id does nothing, which also stops the list binding and followModelSelection
    // from looping.
    if (id == m_selectedAppID)
        return;
    m_selectedAppID = id;
    // The list keeps its existing binding; only the rest of its inputs is read again from the
    // model.
    m_appList->setInputs(AppListView::inputsFrom(m_appViewModel, m_appList->inputs().selectedAppID));
    renderDetail();
    renderConfirmSheet();
    // Synced last, after the view shows the new selection.
    syncSelection(id);
}

void ContentView::syncSelection(const std::optional<QString>& id) {
    // Each new sync cancels the last; the captured generation lets the queued call tell whether it
    // is still the newest.
    cancelSelectionSync();
    m_hasSelectionSync = true;
    const quint64 generation = m_selectionSyncGeneration;
    // Yield once, so that a newer change made meanwhile cancels this one before it reads.
    QTimer::singleShot(0, this, [this, generation, id] {
        if (!m_hasSelectionSync || generation != m_selectionSyncGeneration)
            return;
        m_hasSelectionSync = false;
        // An id the model does not list gives an empty candidate, which clears the model's
        // selection if it differs.
        const std::optional<InstalledApp> candidate = m_appViewModel.appWithID(id);
        if (m_appViewModel.selectionDiffers(candidate))
            m_appViewModel.setSelectedApp(candidate);
        // The preflight is reset after every sync that runs, whether or not the selection moved.
        m_appViewModel.resetUninstallPreflight();
    });
}

void ContentView::cancelSelectionSync() {
    // Any queued sync holding an older generation now returns without acting.
    ++m_selectionSyncGeneration;
    m_hasSelectionSync = false;
}

void ContentView::followModelSelection() {
    // Only a new application in the view model's selection moves the list's; a new record of the same
    // one (sized, scanned, reloaded) does not, or it would undo a row chosen whose sync has not run yet.
    const std::optional<QString> id = idOf(m_appViewModel.selectedApp());
    // std::exchange stores the new id and yields the old one: a re-emitted record of the same app
    // gives changed = false, so only the pane refreshes.
    const bool changed = id != std::exchange(m_modelSelectedID, id);
    if (changed && id != m_selectedAppID)
        setSelectedAppID(id);
    else
        renderDetail();
}

void ContentView::renderToolbar() {
    const bool hasApp = detailApp().has_value();
    m_findLeftovers->setEnabled(hasApp && m_permissionViewModel.hasLibraryAccess() &&
                                !m_appViewModel.isFindingRelatedFiles());
    m_uninstall->setEnabled(hasApp);
}

void ContentView::keepFocusThrough(const std::function<void()>& rebuild) {
    // Held in a QPointer, because the rebuild may delete the focused widget, and the pointer then
    // reads null.
    const QPointer<QWidget> focused = window()->focusWidget();
    const bool inPane = m_detailPane && focused && m_detailPane->isAncestorOf(focused);
    // A rebuild may disable or hide the focused widget, and Qt would hand the focus on along the chain,
    // to the uninstall button at the bottom of the pane; parked on the pane meanwhile, the focus stays put
    // or goes back to the list.
    if (inPane)
        m_detailPane->setFocus(Qt::OtherFocusReason);
    rebuild();
    if (!inPane)
        return;
    // Focus goes back only to a widget that still exists, still lies inside the current pane and
    // can take focus; otherwise it goes to the list.
    if (focused && m_detailPane && m_detailPane->isAncestorOf(focused) && focused->isEnabled() &&
        focused->isVisible())
        focused->setFocus(Qt::OtherFocusReason);
    else
        m_appList->list()->setFocus(Qt::OtherFocusReason);
}

void ContentView::renderDetail() {
    keepFocusThrough([this] { rebuildDetail(); });
}

AppDetailView* ContentView::newDetailPane() {
    // Created with empty inputs; it shows nothing until setInputs gives it an application.
    auto* pane = new AppDetailView({}, m_detailColumn);
    m_detailColumn->addWidget(pane);
    return pane;
}

void ContentView::rebuildDetail() {
    renderToolbar();
    const std::optional<InstalledApp> app = detailApp();
    if (!app) {
        m_detailColumn->setCurrentWidget(m_placeholder);
        // Without a selection the pane's view state goes with it; the next selection starts afresh.
        if (AppDetailView* pane = std::exchange(m_detailPane, nullptr)) {
            m_detailColumn->removeWidget(pane);
            pane->hide();
            pane->deleteLater();
        }
        // A blank spare pane is kept ready, so the next selection has a pane without waiting to
        // build one.
        if (!m_sparePane)
            m_sparePane = newDetailPane();
        return;
    }
    // With thousands of applications the list changes often (each batch of sizes that comes in): the
    // pane is rebuilt only when what it shows has changed.
    if (m_detailPane && m_detailColumn->currentWidget() == m_detailPane) {
        const AppDetailView::Inputs& shown = m_detailPane->inputs();
        if (shown.app.drawsAs(*app) && shown.hasLibraryAccess == m_permissionViewModel.hasLibraryAccess() &&
            shown.isFindingRelatedFiles == m_appViewModel.isFindingRelatedFiles() &&
            shown.relatedFilesScanAppID == m_appViewModel.relatedFilesScanAppID() &&
            shown.relatedFilesProgress == m_appViewModel.relatedFilesProgress() &&
            shown.relatedFilesStatusText == m_appViewModel.relatedFilesStatusText())
            return;
    }
    // The pane may hand on a callback after it and this view have gone (a pending automatic scan),
    // so the callbacks reach the shared objects only while those exist.
    const QPointer<AppUninstallerViewModel> model(&m_appViewModel);
    // Queues work on the view model; it is dropped if the model is already gone, or goes before
    // the timer fires.
    const auto startTask = [model](std::function<void()> work) {
        if (model)
            QTimer::singleShot(0, model.data(), std::move(work));
    };
    // Copied once, so every callback below acts on the record the pane was built from, not on a
    // later selection.
    const InstalledApp shown = *app;
    AppDetailView::Inputs inputs{
        .app = shown,
        .hasLibraryAccess = m_permissionViewModel.hasLibraryAccess(),
        .isFindingRelatedFiles = m_appViewModel.isFindingRelatedFiles(),
        .relatedFilesProgress = m_appViewModel.relatedFilesProgress(),
        .relatedFilesStatusText = m_appViewModel.relatedFilesStatusText(),
        .relatedFilesScanAppID = m_appViewModel.relatedFilesScanAppID(),
        .onRequestPermission =
            [startTask, permissions = QPointer<PermissionViewModel>(&m_permissionViewModel)] {
                // The permission model is checked again when the queued call runs, since it may
                // have gone in between.
                startTask([permissions] {
                    if (permissions)
                        permissions->requestAccess();
                });
            },
        .onLaunchApplication = [shown] { Workspace::openUrl(shown.path); },
        .onRevealApplication = [shown] { Workspace::revealInFileViewer({shown.path}); },
        .onScanRelatedFiles = [startTask, model,
                               shown] { startTask([model, shown] { model->scanRelatedFiles(shown); }); },
        .onToggleRelatedFile =
            [model](const QUuid& id, bool isSelected) {
                // Each callback reaches the model only while the QPointer still holds it.
                if (model)
                    model->toggleRelatedFile(isSelected, id);
            },
        .onSelectAll =
            [model] {
                if (model)
                    model->setAllRelatedFilesSelected(true);
            },
        .onDodevSelection =
            [model] {
                if (model)
                    model->setAllRelatedFilesSelected(false);
            },
        .onRevealFile = [](const QUrl& url) { Workspace::revealInFileViewer({url}); },
        .onExcludeSuppressedFiles =
            [model, shown] {
                if (model)
                    model->excludeSuppressedFiles(shown);
            },
        .onOpenLoginItems =
            [helper = QPointer<PrivilegedHelperManager>(&m_helperManager), model] {
                // Errors from the login items pane become the model's last error, and so appear in
                // the alert.
                if (helper)
                    LoginItemsPane::open(*helper, [model](const QString& message) {
                        if (model)
                            model->setLastError(AppError::generic(message));
                    });
            },
        .onUninstall =
            [self = QPointer<ContentView>(this)] {
                // A guarded pointer, since the pane may call this after the view has gone.
                if (self)
                    self->beginUninstall();
            },
    };
    // Takes the spare pane if there is one, otherwise builds a new one.
    if (!m_detailPane)
        m_detailPane = m_sparePane ? std::exchange(m_sparePane, nullptr) : newDetailPane();
    m_detailPane->setInputs(std::move(inputs));
    m_detailColumn->setCurrentWidget(m_detailPane);
}

void ContentView::beginUninstall() {
    const std::optional<InstalledApp> app = detailApp();
    // One removed while the program ran has nothing left to confirm: it leaves the list instead.
    if (!app || m_appViewModel.dropIfBundleGone(*app))
        return;
    // The preflight is refreshed before the sheet opens, so its first render reads the current
    // check.
    m_appViewModel.refreshUninstallPreflight(app, std::nullopt);
    setShowingConfirmSheet(true);
}

void ContentView::setShowingConfirmSheet(bool showing) {
    // A repeated request changes nothing, so the finished signal and the callbacks can call this
    // freely.
    if (showing == m_isShowingConfirmSheet)
        return;
    m_isShowingConfirmSheet = showing;
    if (showing) {
        // A fresh sheet, with fresh view state, for every presentation.
        m_confirmDialog = sheet(nullptr, window());
        // Any way the dialog closes, including Escape, marks the sheet as gone.
        connect(m_confirmDialog, &QDialog::finished, this, [this] { setShowingConfirmSheet(false); });
        renderConfirmSheet();
        if (m_confirmSheet)
            SheetGeometry::fit(*m_confirmDialog, *m_confirmSheet);
        m_confirmDialog->open();
        return;
    }
    if (QDialog* dialog = std::exchange(m_confirmDialog, nullptr)) {
        m_confirmSheet = nullptr;
        // Disconnected before closing, so the dialog's finished signal cannot come back into this
        // method.
        dialog->disconnect(this);
        dialog->close();
        dialog->deleteLater();
    }
    // Only onConfirm sets a pending application; a cancel closes the sheet and removes nothing.
    if (!m_pendingUninstallApp)
        return;
    const InstalledApp pending = *std::exchange(m_pendingUninstallApp, std::nullopt);
    // Yield once, so that the sheet's closing is processed before the removal starts.
    QTimer::singleShot(0, &m_appViewModel,
                       [model = &m_appViewModel, pending] { model->uninstallApp(pending, std::nullopt); });
}

void ContentView::renderConfirmSheet() {
    // Renders only while the dialog is open; signals that come in between are ignored.
    if (!m_confirmDialog)
        return;
    const std::optional<InstalledApp> app = detailApp();
    if (!app) {
        // Nothing can be confirmed from a sheet whose application has gone.
        if (m_confirmSheet)
            m_confirmSheet->hide();
        return;
    }
    const QList<RelatedFile> files = app->selectedRelatedFiles();
    // An open sheet is updated in place, keeping its view state.
    if (m_confirmSheet) {
        m_confirmSheet->setInputs(*app, files, m_appViewModel.uninstallPreflight(),
                                  m_settings.deletionMode());
        m_confirmDialog->setWindowTitle(m_confirmSheet->title());
        m_confirmSheet->show();
        return;
    }
    m_confirmSheet = new UninstallConfirmSheet(
        &m_helperManager, *app, files, m_appViewModel.uninstallPreflight(), m_settings.deletionMode(),
        {.onConfirm =
             [this] {
                 // The application as the sheet shows it now: a scan or a reload may have changed it since
                 // the sheet opened, and the removal takes its selected leftovers from this record.
                 if (m_confirmSheet)
                     m_pendingUninstallApp = m_confirmSheet->app();
                 // The pending application is set before closing, so the close branch starts the
                 // removal.
                 setShowingConfirmSheet(false);
             },
         .onCancel = [this] { setShowingConfirmSheet(false); },
         .onHelperAction =
             [helper = &m_helperManager] {
                 // The helper toggle is queued on the helper, out of the click's handler.
                 QTimer::singleShot(0, helper, [helper] { helper->toggleHelper(); });
             },
         .onOpenHelperSettings =
             [this] {
                 // Over the sheet that asked.
                 LoginItemsPane::open(m_helperManager, [this](const QString& message) {
                     // Errors from here appear over the confirmation sheet, not as the model's
                     // error.
                     Alert::show(m_confirmSheet, message);
                 });
             }},
        m_confirmDialog);
    m_confirmDialog->layout()->addWidget(m_confirmSheet);
    m_confirmDialog->setWindowTitle(m_confirmSheet->title());
}

void ContentView::renderProgressSheet() {
    const UninstallProgressState& state = m_appViewModel.uninstallProgress();
    // The sheet stays while the removal runs and after it completes, until the state goes back to
    // idle.
    const bool presented = state.isRunning || state.completed;
    if (!presented) {
        if (QDialog* dialog = std::exchange(m_progressDialog, nullptr)) {
            m_progressView = nullptr;
            dialog->disconnect(this);
            dialog->close();
            dialog->deleteLater();
            // The result read, the user goes on from the list, not from the pane's last button.
            m_appList->list()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (m_progressView) {
        // An open sheet takes the new state, and is refitted since its content may change size.
        m_progressView->setState(state);
        m_progressDialog->setWindowTitle(m_progressView->title());
        SheetGeometry::fit(*m_progressDialog, *m_progressView);
        return;
    }
    AppUninstallerViewModel* model = &m_appViewModel;
    // Both the view's own dismiss button and the dialog's finished signal set the state to idle,
    // which is neither running nor completed, so the next render tears the sheet down.
    m_progressView = new UninstallProgressView(
        state, [model] { model->setUninstallProgress(UninstallProgressState::idle()); });
    m_progressDialog = sheet(m_progressView, window());
    // Closed by any means, the sheet leaves the state idle.
    connect(m_progressDialog, &QDialog::finished, this,
            [model] { model->setUninstallProgress(UninstallProgressState::idle()); });
    m_progressDialog->setWindowTitle(m_progressView->title());
    SheetGeometry::fit(*m_progressDialog, *m_progressView);
    m_progressDialog->open();
}

void ContentView::renderAlert() {
    const std::optional<AppError>& error = m_appViewModel.lastError();
    if (!error) {
        if (QMessageBox* alert = std::exchange(m_alert, nullptr)) {
            alert->disconnect(this);
            alert->close();
            alert->deleteLater();
        }
        return;
    }
    // One alert at a time; finishing it clears the model's error, which brings this method to the
    // teardown branch.
    if (!m_alert) {
        m_alert = new QMessageBox(window());
        m_alert->setWindowModality(Qt::WindowModal);
        m_alert->setIcon(QMessageBox::Warning);
        m_alert->setWindowTitle(tr("Unable to Complete Action"));
        m_alert->setText(tr("Unable to Complete Action"));
        QPushButton* ok = m_alert->addButton(tr("OK"), QMessageBox::RejectRole);
        m_alert->setDefaultButton(ok);
        m_alert->setEscapeButton(ok);
        connect(m_alert, &QMessageBox::finished, this,
                [model = &m_appViewModel] { model->setLastError(std::nullopt); });
        setAlertMessage(*m_alert, error->errorDescription());
        m_alert->open();
        return;
    }
    // An error that comes while the alert is open replaces its message in place.
    setAlertMessage(*m_alert, error->errorDescription());
}

bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    // Swallows tooltip events for the two tool buttons, so neither shows its action's text as a
    // tooltip.
    if (event->type() == QEvent::ToolTip && (watched == m_toolBar->widgetForAction(m_findLeftovers) ||
                                             watched == m_toolBar->widgetForAction(m_uninstall)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Raised on every show so the overlay stays above everything else.
    m_dropOverlay->raise();
    // On the first show only, the view takes the model's selection through the usual setter, which
    // renders and syncs it.
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    setSelectedAppID(idOf(m_appViewModel.selectedApp()));
}

void ContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden view drops its pending sync rather than writing into the model later.
    cancelSelectionSync();
}

void ContentView::setWindowDropTargeted(bool targeted) {
    m_isWindowDropTargeted = targeted;
    m_dropOverlay->setTargeted(targeted);
}

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    // Only a payload carrying a local file URL is accepted; anything else is ignored.
    if (!AppListView::firstFileURL(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setWindowDropTargeted(true);
}

void ContentView::dragMoveEvent(QDragMoveEvent* event) {
    // Moves are accepted only after the enter event accepted the payload.
    if (m_isWindowDropTargeted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    setWindowDropTargeted(false);
}

void ContentView::dropEvent(QDropEvent* event) {
    // The overlay is cleared first, whether or not the drop is used.
    setWindowDropTargeted(false);
    const std::optional<QUrl> url = AppListView::firstFileURL(event->mimeData());
    if (!url) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Handling the drop is queued, so the drag operation completes before the model acts.
    QTimer::singleShot(0, &m_appViewModel,
                       [model = &m_appViewModel, dropped = *url] { model->handleDroppedApp(dropped); });
}
