/*
 * Builds the Dock menu, or the tray icon's context menu, from the view model's selection, and
 * stops library access at termination. The view model is watched through a QPointer and the
 * permission manager through a weak pointer, so each action checks that its target still exists
 * before using it.
 */
#include "AppDelegate.h"

#include "cleanup/PermissionManager.h"
#include "platform/Workspace.h"
#include "state/AppUninstallerViewModel.h"

#include <QMenu>
#include <QTimer>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent) {}

void AppDelegate::setViewModel(AppUninstallerViewModel* viewModel) {
    m_viewModel = viewModel;
}

QMenu* AppDelegate::applicationDockMenu() const {
    auto* menu = new QMenu;
    menu->addAction(tr("Rescan Applications"), this, &AppDelegate::rescanApplications);
    if (m_viewModel && m_viewModel->selectedApp())
        menu->addAction(tr("Reveal Selected App"), this, &AppDelegate::revealSelectedApplication);
    return menu;
}

void AppDelegate::attachDockMenu(QMenu* menu) const {
    connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        menu->clear();
        // Each action is reparented to menu before fresh is deleted at the end of this block, so
        // the actions live on with the menu instead of dying with fresh.
        const std::unique_ptr<QMenu> fresh(applicationDockMenu());
        for (QAction* action : fresh->actions()) {
            action->setParent(menu);
            menu->addAction(action);
        }
    });
}

void AppDelegate::rescanApplications() {
    // A task of its own on a later turn of the main loop; the delegate is held weakly meanwhile.
    QTimer::singleShot(0, this, [delegate = QPointer<AppDelegate>(this)] {
        if (delegate && delegate->m_viewModel)
            delegate->m_viewModel->loadApplications();
    });
}

void AppDelegate::revealSelectedApplication() {
    if (m_viewModel && m_viewModel->selectedApp())
        Workspace::revealInFileViewer({m_viewModel->selectedApp()->path});
}

void AppDelegate::applicationWillTerminate() {
    // If the manager is already destroyed, the lock gives null and nothing is stopped.
    if (const std::shared_ptr<PermissionManager> manager = m_permissionManager.lock())
        manager->stopAccessingLibrary();
}
