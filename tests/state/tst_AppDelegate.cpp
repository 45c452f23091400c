/*
 * Tests AppDelegate against an app graph over one fake bundle. The delegate returns dock menus,
 * fills a tray menu each time it opens, queues rescans and ends library access at termination. The
 * view model is handed to it by pointer after construction and the permission manager separately,
 * so each can be present or absent. The tests check that menus follow the model's selection, that
 * a rescan starts on a later event-loop turn, that actions do nothing once the graph is gone, and
 * that termination stops bookmark access. waitForLoadStartedBy keeps each graph alive until the
 * load and sizing it started are over.
 */
#include "TestSupport.h"

#include "cleanup/PermissionManager.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "state/AppDelegate.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>

namespace {

// Action texts in menu order, so whole menus are compared at once.
QStringList titles(const QMenu& menu) {
    QStringList result;
    for (const QAction* action : menu.actions())
        result << action->text();
    return result;
}

// A load started by a menu action runs on after the action; the test waits for all of it, background
// sizing included, before the graph goes.
void waitForLoadStartedBy(AppUninstallerViewModel& model, const std::function<void()>& action) {
    // The spies are made before the action, so signals sent by a load that starts at once are
    // counted.
    QSignalSpy scanning(&model, &AppUninstallerViewModel::isScanningChanged);
    QSignalSpy sized(&model, &AppUninstallerViewModel::backgroundSizingFinished);
    action();
    // A load changes isScanning at least twice, on and then off. Requiring two changes and
    // isScanning false waits for a load that the action may start only on a later turn.
    QTRY_VERIFY(scanning.count() >= 2 && !model.isScanning());
    // Either sizing has signalled, or every app already has a size and no signal is waited for.
    QTRY_VERIFY(sized.count() > 0 || std::all_of(model.apps().begin(), model.apps().end(),
                                                 [](const InstalledApp& app) { return app.size >= 0; }));
}

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    std::unique_ptr<Brivane_DodevApp> makeApp() {
        testsupport::makeBundle(m_dir.path() + "/Applications/Tool.app",
                                {{"CFBundleIdentifier", "com.example.tool"}, {"CFBundleName", "Tool"}});
        return std::make_unique<Brivane_DodevApp>(Brivane_DodevApp::Options{
            {m_dir.path() + "/Applications"}, {}, m_dir.path() + "/no-helper.socket", m_dir.path()});
    }

private Q_SLOTS:
    void dockMenuFollowsTheSelection() {
        auto app = makeApp();
        AppUninstallerViewModel& model = app->appViewModel();
        AppDelegate delegate;
        // The test owns and deletes each menu the delegate returns. Without a model, only Rescan
        // is offered.
        std::unique_ptr<QMenu> menu(delegate.applicationDockMenu());
        QCOMPARE(titles(*menu), QStringList{"Rescan Applications"});

        delegate.setViewModel(&model);
        // The selection below needs the list loaded first.
        waitForLoadStartedBy(model, [&] { model.loadApplications(); });
        QCOMPARE(model.apps().size(), 1);
        model.setSelectedApp(std::nullopt);
        // Each call returns a new menu; reset deletes the previous one.
        menu.reset(delegate.applicationDockMenu());
        QCOMPARE(titles(*menu), QStringList{"Rescan Applications"});

        model.setSelectedApp(model.apps().first());
        menu.reset(delegate.applicationDockMenu());
        QCOMPARE(titles(*menu), (QStringList{"Rescan Applications", "Reveal Selected App"}));

        // The tray's context menu is built anew each time it opens.
        QMenu tray;
        delegate.attachDockMenu(&tray);
        Q_EMIT tray.aboutToShow();
        QCOMPARE(titles(tray), (QStringList{"Rescan Applications", "Reveal Selected App"}));
        model.setSelectedApp(std::nullopt);
        Q_EMIT tray.aboutToShow();
        QCOMPARE(titles(tray), QStringList{"Rescan Applications"});
        // The rescan from the tray must end before the graph is destroyed at the end of the
        // function.
        waitForLoadStartedBy(model, [&] { tray.actions().first()->trigger(); });
    }

    void rescanRunsTheLoadOnALaterTurn() {
        auto app = makeApp();
        AppUninstallerViewModel& model = app->appViewModel();
        AppDelegate delegate;
        delegate.setViewModel(&model);
        QSignalSpy scanning(&model, &AppUninstallerViewModel::isScanningChanged);
        waitForLoadStartedBy(model, [&] {
            // No scanning change has happened by the time rescanApplications returns, so the load
            // must run on a later turn; waitForLoadStartedBy then waits for it.
            delegate.rescanApplications();
            QCOMPARE(scanning.count(), 0);
        });
        QVERIFY(!model.apps().isEmpty());
    }

    void actionsDoNothingOnceTheViewModelIsGone() {
        AppDelegate delegate;
        {
            auto app = makeApp();
            delegate.setViewModel(&app->appViewModel());
        }
        std::unique_ptr<QMenu> menu(delegate.applicationDockMenu());
        QCOMPARE(titles(*menu), QStringList{"Rescan Applications"});
        delegate.rescanApplications();
        delegate.revealSelectedApplication();
        // Gives any queued rescan a turn of the event loop in which to run.
        QTest::qWait(10);
        delegate.applicationWillTerminate();
    }

    void terminationStopsLibraryAccess() {
        const QString library = m_dir.path() + "/home/Library";
        testsupport::makeFolder(library);
        // The bookmark is stored under the key the manager reads. The manager then starts in
        // bookmark mode with a home inside the temporary folder.
        auto defaults = std::make_shared<UserDefaults>("com.brivane.Virur", m_dir.path() + "/defaults.plist");
        const Bookmark::Creation bookmark = Bookmark::create(QUrl::fromLocalFile(library));
        QVERIFY(!bookmark.error);
        QVERIFY(defaults->setValue(PermissionManager::defaultBookmarkKey, bookmark.data));
        auto manager = std::make_shared<PermissionManager>(defaults, PermissionManager::defaultBookmarkKey,
                                                           AccessModeOverride::securityScopedBookmarks,
                                                           m_dir.path() + "/home");
        // Precondition: the stored bookmark grants access before termination.
        QVERIFY(manager->hasLibraryAccess());

        AppDelegate delegate;
        delegate.setPermissionManager(manager);
        delegate.applicationWillTerminate();
        QVERIFY(!manager->hasLibraryAccess());
        QVERIFY(!manager->isAccessingScopedResource());
    }
};

BV_TEST_MAIN(AppDelegateTest)
#include "tst_AppDelegate.moc"
