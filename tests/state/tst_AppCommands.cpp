/*
 * Tests AppCommands, the menu actions built over an app graph whose Applications folder holds one
 * fake bundle. makeApp builds that graph with a helper socket path inside the temporary folder. It
 * then waits until the app list is loaded and sized and the helper's status has been reported, so
 * each test starts from a settled model. The tests check which actions are enabled for each
 * selection, active-window and access state. They also check that uninstalling the selection
 * removes the bundle without a confirmation sheet, and the order, titles and shortcuts of the
 * menus that populate fills in.
 */
#include "TestSupport.h"

#include "cleanup/PrivilegedHelperManager.h"
#include "state/AppCommands.h"
#include "state/AppUninstallerViewModel.h"
#include "state/AppUpdater.h"
#include "state/Brivane_DodevApp.h"
#include "state/PermissionViewModel.h"

#include <QAction>
#include <QCoroTask>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

class AppCommandsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The bundle is written again on each call, so a test that runs after the uninstall test still
    // finds exactly one app.
    std::unique_ptr<Brivane_DodevApp> makeApp() {
        testsupport::makeBundle(m_dir.path() + "/Applications/Tool.app",
                                {{"CFBundleIdentifier", "com.example.tool"}, {"CFBundleName", "Tool"}});
        testsupport::makeFolder(m_dir.path() + "/Library/Caches");
        auto app = std::make_unique<Brivane_DodevApp>(Brivane_DodevApp::Options{
            {m_dir.path() + "/Applications"}, {}, m_dir.path() + "/no-helper.socket", m_dir.path()});
        // The graph starts work that a short test would outlast: the background sizing and the helper's
        // status check. Both are waited for, or they would still be waiting when the process ends.
        QSignalSpy statusRead(&app->helperManager(), &PrivilegedHelperManager::detailMessageChanged);
        QSignalSpy sized(&app->appViewModel(), &AppUninstallerViewModel::backgroundSizingFinished);
        QCoro::waitFor(app->appViewModel().loadApplications());
        // The lambda is called at once because QCOMPARE and QVERIFY return from their function on
        // failure, which a function returning a value cannot do.
        [&] {
            QCOMPARE(app->appViewModel().apps().size(), 1);
            // A size below zero means sizing has not finished. If it already finished during the
            // load, waiting on the spy would only time out.
            if (app->appViewModel().apps().first()->size < 0)
                QVERIFY(sized.wait(20000));
            QTRY_VERIFY_WITH_TIMEOUT(statusRead.count() > 0, 20000);
        }();
        return app;
    }

private Q_SLOTS:
    // Clears what the bookmark row sets, so later functions run with direct access.
    void cleanup() { qunsetenv("APP_SANDBOX_CONTAINER_ID"); }

    void enabledStatesFollowSelectionAndAccess_data() {
        QTest::addColumn<bool>("bookmarkMode");
        QTest::newRow("direct access") << false;
        QTest::newRow("bookmark mode without a bookmark") << true;
    }
    void enabledStatesFollowSelectionAndAccess() {
        QFETCH(bool, bookmarkMode);
        // Set before the graph is built so it starts in bookmark mode; with no bookmark stored,
        // library access stays off.
        if (bookmarkMode)
            qputenv("APP_SANDBOX_CONTAINER_ID", "com.brivane.Virur");
        auto app = makeApp();
        AppUninstallerViewModel& model = app->appViewModel();
        AppCommands commands(model, app->permissionViewModel(), app->appUpdater(), {});
        // Retried until it holds, since access need not be settled when the graph is built.
        QTRY_COMPARE(app->permissionViewModel().hasLibraryAccess(), !bookmarkMode);

        model.setSelectedApp(std::nullopt);
        QVERIFY(commands.scanApplications()->isEnabled());
        QVERIFY(!commands.findLeftovers()->isEnabled());
        QVERIFY(!commands.uninstallSelectedApp()->isEnabled());
        // A build without an update feed never checks.
        QVERIFY(!commands.checkForUpdates()->isEnabled());

        model.setSelectedApp(model.apps().first());
        QVERIFY(commands.scanApplications()->isEnabled());
        // Find Leftovers needs both a selection and library access.
        QCOMPARE(commands.findLeftovers()->isEnabled(), !bookmarkMode);
        // Removing without a sheet waits for the working window to be the active one.
        QVERIFY(!commands.uninstallSelectedApp()->isEnabled());
        commands.setWorkingWindowActive(true);
        QVERIFY(commands.uninstallSelectedApp()->isEnabled());
        // Selection and an active window are each required: losing either one disables the command
        // again.
        model.setSelectedApp(std::nullopt);
        QVERIFY(!commands.uninstallSelectedApp()->isEnabled());
        model.setSelectedApp(model.apps().first());
        commands.setWorkingWindowActive(false);
        QVERIFY(!commands.uninstallSelectedApp()->isEnabled());
    }

    void uninstallSelectedAppRunsWithoutASheet() {
        auto app = makeApp();
        AppUninstallerViewModel& model = app->appViewModel();
        AppCommands commands(model, app->permissionViewModel(), app->appUpdater(), {});
        model.setSelectedApp(model.apps().first());
        commands.setWorkingWindowActive(true);
        const QString bundle = model.apps().first()->path.toLocalFile();
        // A bundle of root's would need the admin helper; this one is an ordinary user's.
        testsupport::chownTree(bundle, testsupport::unprivilegedUid());
        commands.uninstallSelectedApp()->trigger();
        // Waits until the run either completes or records an error. The comparison below prints
        // that error's text if there is one.
        QTRY_VERIFY(model.uninstallProgress().completed || model.lastError());
        QCOMPARE(model.lastError() ? model.lastError()->errorDescription() : QString(), QString());
        QVERIFY(model.uninstallProgress().result.failed.isEmpty());
        QVERIFY(!QFileInfo::exists(bundle));
        // The removed app also leaves the model's list.
        QVERIFY(model.apps().isEmpty());
    }

    void menusInTheirOrder() {
        auto app = makeApp();
        AppCommands commands(app->appViewModel(), app->permissionViewModel(), app->appUpdater(), {});
        bool sidebarVisible = true;
        int settingsShown = 0;
        QMenuBar bar;
        // The callbacks record what the menus call, so the test can trigger the menu actions and
        // see the effect.
        commands.populate(bar, {.showAbout = [] {},
                                .showSettings = [&] { ++settingsShown; },
                                .setSidebarVisible = [&](bool visible) { sidebarVisible = visible; },
                                .isSidebarVisible = [&] { return sidebarVisible; }});
        QStringList menus;
        for (QAction* menu : bar.actions())
            menus << menu->text();
        QCOMPARE(menus, (QStringList{"Brivane Virur", "View", "Actions", "Help"}));

        QStringList titles;
        for (QAction* action : bar.actions().at(2)->menu()->actions())
            titles << action->text() + ' ' + action->shortcut().toString();
        QCOMPARE(titles, (QStringList{"Scan Applications Ctrl+R", "Find Leftovers Ctrl+Shift+F",
                                      "Uninstall Selected App Alt+Del"}));
        QCOMPARE(bar.actions().at(3)->menu()->actions().first()->text(), QString("Contact Support…"));

        QMenu* view = bar.actions().at(1)->menu();
        // The first View action hides the sidebar through setSidebarVisible. On aboutToShow its
        // title is rebuilt from isSidebarVisible, now false.
        view->actions().first()->trigger();
        QVERIFY(!sidebarVisible);
        Q_EMIT view->aboutToShow();
        QCOMPARE(view->actions().first()->text(), QString("Show Sidebar"));

        // The settings action is found by its menu role, not by its position.
        for (QAction* action : bar.actions().first()->menu()->actions())
            if (action->menuRole() == QAction::PreferencesRole)
                action->trigger();
        QCOMPARE(settingsShown, 1);
    }
};

BV_TEST_MAIN(AppCommandsTest)
#include "tst_AppCommands.moc"
