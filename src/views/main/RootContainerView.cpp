/*
 * Shows onboarding or the working window, whichever the settings call for, and swaps one for the
 * other whenever onboarding's completion changes. It also runs the start-up work: the first run
 * comes from the first showEvent, and later runs come from keyMayHaveChanged, but only when
 * startupTaskKey differs from the key last run. A run does nothing until onboarding is completed.
 * Otherwise it restores and starts library access, then loads the applications and signals
 * startupTaskFinished if the view still exists.
 */
#include "RootContainerView.h"

#include "cleanup/PermissionManager.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/PermissionViewModel.h"
#include "views/flow/OnboardingView.h"
#include "views/main/AppListView.h"
#include "views/main/ContentView.h"

#include <QCoroTask>
#include <QListView>
#include <QMessageBox>
#include <QVBoxLayout>

RootContainerView::RootContainerView(AppSettings& settings, PermissionViewModel& permissionViewModel,
                                     PrivilegedHelperManager& helperManager,
                                     AppUninstallerViewModel& appViewModel, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_permissionViewModel(permissionViewModel)
    , m_helperManager(helperManager)
    , m_appViewModel(appViewModel) {
    setMinimumSize(minimumContentSize);
    // No margins, so the single content widget fills the whole container.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content is swapped before the key is compared, so a completed onboarding has its
    // ContentView in place when the load starts.
    connect(&m_settings, &AppSettings::hasCompletedOnboardingChanged, this, [this] {
        chooseContent();
        keyMayHaveChanged();
    });
    connect(&m_settings, &AppSettings::showSystemAppsChanged, this, &RootContainerView::keyMayHaveChanged);
    chooseContent();
}

ContentView* RootContainerView::contentView() const {
    return m_content;
}

OnboardingView* RootContainerView::onboardingView() const {
    return m_onboarding;
}

// With onboarding completed and system applications shown, this gives "true-true".
QString RootContainerView::startupTaskKey() const {
    const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return text(m_settings.hasCompletedOnboarding()) + u'-' + text(m_settings.showSystemApps());
}

void RootContainerView::chooseContent() {
    const bool completed = m_settings.hasCompletedOnboarding();
    // Returns when the right widget exists and the other is gone. Completed with m_content set and
    // m_onboarding null gives true == true && true != false, so nothing is rebuilt. At
    // construction both are null and the check fails, so one is built.
    if (completed == bool(m_content) && completed != bool(m_onboarding))
        return;
    // The window keeps its focus widget while another window is active ("Reset Onboarding" in the
    // settings window): released here, the new content takes the focus when it is shown.
    QWidget* focused = window()->focusWidget();
    // True when nothing in the window has focus, or the focus is inside this view.
    const bool focusWasHere = !focused || isAncestorOf(focused);
    if (focused && isAncestorOf(focused))
        focused->clearFocus();
    // At most one of the two exists and deleting a null pointer does nothing. The QPointers clear
    // themselves on deletion, so the check above sees the right state on the next call.
    delete m_content;
    delete m_onboarding;
    QWidget* content = nullptr;
    if (completed)
        content = m_content =
            new ContentView(m_settings, m_permissionViewModel, m_helperManager, m_appViewModel, this);
    else
        content = m_onboarding = new OnboardingView(m_settings, m_permissionViewModel, this);
    layout()->addWidget(content);
    // A child added after its parent is visible stays hidden until it is shown explicitly.
    content->show();
    // The control that had the focus ("Continue") went with the old content: the keyboard goes on in the
    // list, not nowhere.
    if (m_content && focusWasHere)
        m_content->appList()->list()->setFocus(Qt::OtherFocusReason);
    Q_EMIT contentChanged();
}

void RootContainerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_hasAppeared)
        return;
    // showEvent comes on every show; the flag limits the notice and the first run to the first
    // appearance.
    m_hasAppeared = true;
    showUnreadableSettingsNotice();
    // The key is recorded even when the run returns at once because onboarding is incomplete.
    // Completing onboarding then turns "false-…" into "true-…", and that runs the task.
    m_runningKey = startupTaskKey();
    runStartupTask();
}

void RootContainerView::showUnreadableSettingsNotice() {
    // The notice is taken, so it is shown at most once. An empty optional means the settings were
    // read.
    const std::optional<QString> notice = m_settings.takeUnreadableSettingsNotice();
    if (!notice)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Settings Could Not Be Read"), *notice,
                                  QMessageBox::Ok, window());
    alert->setObjectName(QStringLiteral("unreadableSettingsAlert"));
    alert->setText(tr("Settings Could Not Be Read"));
    alert->setInformativeText(*notice);
    // Window-modal and opened without blocking. It deletes itself once closed.
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

void RootContainerView::keyMayHaveChanged() {
    // The task is tied to the view: it starts when the view appears and again for every new key.
    if (!m_hasAppeared || startupTaskKey() == m_runningKey)
        return;
    m_runningKey = startupTaskKey();
    runStartupTask();
}

void RootContainerView::runStartupTask() {
    if (!m_settings.hasCompletedOnboarding())
        return;
    PermissionManager& manager = m_permissionViewModel.manager();
    manager.restoreLibraryURL();
    manager.startAccessingLibrary();
    // The coroutine takes its values as parameters rather than captures, because parameters are
    // copied into the coroutine frame while captures live in this temporary lambda, which is gone
    // after the first suspension. The QPointer becomes null if the view is deleted during the
    // load.
    [](QPointer<RootContainerView> root, AppUninstallerViewModel* model) -> QCoro::Task<> {
        co_await model->loadApplications();
        if (root)
            Q_EMIT root->startupTaskFinished();
    }(this, &m_appViewModel);
}
