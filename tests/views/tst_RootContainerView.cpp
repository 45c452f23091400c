/*
 * Checks that RootContainerView shows onboarding until the settings mark it completed, then swaps
 * in the content view and runs its startup task: a scan of the application list plus an access
 * check. The task's key is "<onboarding completed>-<show system apps>", and the task runs only
 * when that key changes while onboarding is completed and the window is shown. Each test builds a
 * fresh graph over a temporary home holding two bundles. It counts scans through the view model's
 * isScanningChanged signal and completed tasks through startupTaskFinished. The last test checks
 * the minimum size that MainWindow keeps for the root.
 */
#include "TestSupport.h"

#include "cleanup/PermissionManager.h"
#include "platform/UserDefaults.h"
#include "state/AppCommands.h"
#include "state/AppDelegate.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/flow/OnboardingView.h"
#include "views/flow/UninstallConfirmSheet.h"
#include "views/main/AppListView.h"
#include "views/main/ContentView.h"
#include "views/main/MainWindow.h"
#include "views/main/RootContainerView.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Returns the application names sorted, so comparisons do not depend on scan order; Tool and Notes
// found in either order give {"Notes", "Tool"}.
QStringList names(const SharedApps& apps) {
    QStringList result;
    for (const InstalledApp& app : apps)
        result << app.name;
    result.sort();
    return result;
}

// Returns the first push button whose text matches exactly and that would be visible with root
// shown, or nullptr, which the callers check with QVERIFY.
QPushButton* visibleButton(const QWidget& root, const QString& title) {
    for (QPushButton* candidate : root.findChildren<QPushButton*>())
        if (candidate->text() == title && candidate->isVisibleTo(&root))
            return candidate;
    return nullptr;
}

} // namespace

class RootContainerViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reset before m_dir is replaced, so a graph never outlives the home it reads.
    std::unique_ptr<Brivane_DodevApp> m_graph;
    // Scans started on the current graph, counted each time isScanning turns true.
    int m_loads = 0;

    // A home with one ordinary and one Apple application, and a graph on it with the settings given.
    void makeGraph(bool completedOnboarding) {
        // Destroys the old graph while its temporary directory still exists; the next line deletes
        // that directory.
        m_graph.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        const QString home = m_dir->path();
        // Tool is the ordinary application and the only one listed while system applications are
        // hidden; Notes appears only when they are shown.
        testsupport::makeBundle(home + "/Applications/Tool.app",
                                {{"CFBundleIdentifier", "com.example.tool"}, {"CFBundleName", "Tool"}});
        testsupport::makeBundle(home + "/Applications/Notes.app",
                                {{"CFBundleIdentifier", "com.apple.Notes"}, {"CFBundleName", "Notes"}});
        testsupport::makeFolder(home + "/Library/Caches");
        // The helper socket path points into the fresh home, where no such file exists.
        m_graph = std::make_unique<Brivane_DodevApp>(
            Brivane_DodevApp::Options{{home + "/Applications"}, {}, home + "/no-helper.socket", home});
        // The settings outlive a graph in this process's defaults.
        m_graph->settings().setHasCompletedOnboarding(completedOnboarding);
        // Set explicitly so every test starts with system applications hidden, whatever an earlier
        // test left in the defaults.
        m_graph->settings().setShowSystemApps(false);
        // The new view model has run no scan yet.
        m_loads = 0;
        AppUninstallerViewModel& model = m_graph->appViewModel();
        // The connection's context is the model, so the lambda goes with the model when the graph
        // is reset.
        connect(&model, &AppUninstallerViewModel::isScanningChanged, &model, [this, &model] {
            if (model.isScanning())
                ++m_loads;
        });
    }

    // The root only refers to the graph's objects, so it must not be used after the graph is
    // reset.
    std::unique_ptr<RootContainerView> makeRoot() {
        return std::make_unique<RootContainerView>(m_graph->settings(), m_graph->permissionViewModel(),
                                                   m_graph->helperManager(), m_graph->appViewModel());
    }

private Q_SLOTS:
    // Runs after each test function, so no graph, and none of its connections, carries over into
    // the next test.
    void cleanup() { m_graph.reset(); }

    void nothingRunsUntilOnboardingIsCompleted() {
        makeGraph(false);
        AppSettings& settings = m_graph->settings();
        AppUninstallerViewModel& model = m_graph->appViewModel();
        auto root = makeRoot();
        // Any access check during onboarding would show up in this spy.
        QSignalSpy access(&m_graph->permissionManager(), &PermissionManager::permissionChanged);
        QSignalSpy finished(root.get(), &RootContainerView::startupTaskFinished);
        root->show();
        QVERIFY(root->onboardingView() && root->onboardingView()->isVisible());
        QVERIFY(!root->contentView());
        // Onboarding is not completed and system applications are hidden.
        QCOMPARE(root->startupTaskKey(), QString("false-false"));

        // Switching system applications during onboarding only changes the key.
        settings.setShowSystemApps(true);
        QCOMPARE(root->startupTaskKey(), QString("false-true"));
        settings.setShowSystemApps(false);
        // Gives queued work time to run, so the zero counts below mean nothing started, not that
        // nothing had started yet.
        QTest::qWait(50);
        QCOMPARE(m_loads, 0);
        QCOMPARE(access.count(), 0);
        QVERIFY(model.apps().isEmpty());

        // Completing onboarding swaps in the working window and runs the task once.
        QPushButton* proceed = visibleButton(*root, "Continue");
        QVERIFY(proceed);
        proceed->click();
        QVERIFY(settings.hasCompletedOnboarding());
        // QTRY_ because the swap and the task can complete in later turns of the event loop.
        QTRY_VERIFY(root->contentView() && root->contentView()->isVisible());
        QVERIFY(!root->onboardingView());
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(m_loads, 1);
        QVERIFY(access.count() > 0);
        // Only Tool, since system applications are still hidden.
        QCOMPARE(names(model.apps()), QStringList{"Tool"});

        // The same value again is no new key.
        settings.setHasCompletedOnboarding(true);
        QTest::qWait(50);
        QCOMPARE(m_loads, 1);

        // Resetting onboarding brings it back and loads nothing.
        settings.setHasCompletedOnboarding(false);
        // Checked without waiting: the swap back happens within the settings change.
        QVERIFY(root->onboardingView() && !root->contentView());
        QTest::qWait(50);
        QCOMPARE(m_loads, 1);
    }

    void switchingSystemAppsReloadsTheList() {
        makeGraph(true);
        AppUninstallerViewModel& model = m_graph->appViewModel();
        auto root = makeRoot();
        QSignalSpy finished(root.get(), &RootContainerView::startupTaskFinished);
        // Nothing runs before the window is on screen.
        QTest::qWait(20);
        QCOMPARE(m_loads, 0);
        root->show();
        QVERIFY(root->contentView());
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(m_loads, 1);
        QCOMPARE(names(model.apps()), QStringList{"Tool"});

        m_graph->settings().setShowSystemApps(true);
        // Changing the setting alone changes the key, which starts a second run.
        QCOMPARE(root->startupTaskKey(), QString("true-true"));
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(m_loads, 2);
        // The extra parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(names(model.apps()), (QStringList{"Notes", "Tool"}));

        m_graph->settings().setShowSystemApps(false);
        QTRY_COMPARE(finished.count(), 3);
        QCOMPARE(names(model.apps()), QStringList{"Tool"});
        // Each change of the setting gives one more full run: three scans for three keys.
        QCOMPARE(m_loads, 3);
    }

    void resettingOnboardingTakesTheOpenSheetAlong() {
        makeGraph(true);
        auto root = makeRoot();
        QSignalSpy finished(root.get(), &RootContainerView::startupTaskFinished);
        root->show();
        QTRY_COMPARE(finished.count(), 1);
        ContentView* content = root->contentView();
        QTRY_VERIFY(content->uninstallAction()->isEnabled());
        // Opens the uninstall confirmation sheet as a child of the root.
        content->uninstallAction()->trigger();
        QTRY_VERIFY(root->findChild<UninstallConfirmSheet*>());
        // "Reset Onboarding" from the settings window while the sheet is open: a sheet left behind
        // would call into the view that has gone.
        m_graph->settings().setHasCompletedOnboarding(false);
        QVERIFY(root->onboardingView());
        // The sheet leaves with the content view, and no other dialog stays behind.
        QTRY_VERIFY(!root->findChild<UninstallConfirmSheet*>());
        QVERIFY(!root->findChild<QDialog*>());
    }

    // "Reset Onboarding" is pressed in the settings window: back in the main window, Return presses
    // "Continue" at once.
    void afterResettingOnboardingReturnContinues() {
        makeGraph(true);
        auto root = makeRoot();
        QSignalSpy finished(root.get(), &RootContainerView::startupTaskFinished);
        root->show();
        root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(root.get()));
        QTRY_COMPARE(finished.count(), 1);
        // Focus starts in the list, inside the content view that the reset removes.
        root->contentView()->appList()->list()->setFocus(Qt::OtherFocusReason);
        // A second top-level window holds activation while onboarding is reset, as the settings
        // window would.
        QWidget settingsWindow;
        settingsWindow.show();
        settingsWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settingsWindow));
        m_graph->settings().setHasCompletedOnboarding(false);
        QVERIFY(root->onboardingView());
        settingsWindow.hide();
        root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(root.get()));
        QWidget* focused = QApplication::focusWidget();
        // Once the root is active again, the focus is already inside the onboarding page, so
        // Return reaches it.
        QVERIFY(focused && root->onboardingView()->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Return);
        QTRY_VERIFY(m_graph->settings().hasCompletedOnboarding());
        // The keyboard goes on in the list: Down selects the next application.
        QListView* list = root->contentView()->appList()->list();
        // Completing onboarding puts the focus back in the list.
        QCOMPARE(QApplication::focusWidget(), list);
        QTRY_VERIFY(list->model()->rowCount() > 0);
        list->setCurrentIndex(list->model()->index(0, 0));
        // From the first row, End moves to the last, so the list is taking keys.
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), list->model()->rowCount() - 1);
    }

    // A settings file that could not be read is named in the window once, with where it was kept, during
    // onboarding too (which unreadable settings bring back); later windows and starts say nothing.
    void unreadableSettingsAreToldOnce() {
        // The same defaults file that a new graph reads for this bundle identifier.
        const QString file = UserDefaults::defaultFilePath(Brivane_DodevApp::bundleIdentifier);
        // Content that the defaults reader cannot parse.
        testsupport::writeFile(file, "<plist version=\"1.0\"><dict><key>a&;</key><true/></dict></plist>");
        makeGraph(false);
        // Visible alerts of this object name under the given root.
        const auto alerts = [](const QWidget& root) {
            QList<QMessageBox*> shown;
            for (QMessageBox* box : root.findChildren<QMessageBox*>("unreadableSettingsAlert"))
                if (box->isVisible())
                    shown << box;
            return shown;
        };
        auto root = makeRoot();
        root->show();
        QTRY_COMPARE(alerts(*root).size(), 1);
        const QString text = alerts(*root).first()->informativeText();
        // The unreadable file is moved aside, next to the original, under its name plus
        // ".unreadable-" and a suffix; exactly one such file must exist.
        const QStringList aside = QDir(QFileInfo(file).path())
                                      .entryList({QFileInfo(file).fileName() + ".unreadable-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The alert names the file it was moved to.
        QVERIFY2(text.contains(aside.first()), qPrintable(text));
        alerts(*root).first()->accept();
        QTRY_VERIFY(alerts(*root).isEmpty());

        // A second window on the same graph gives no alert, and neither does a new graph, which
        // stands for a later start.
        auto second = makeRoot();
        second->show();
        QTest::qWait(50);
        QVERIFY(alerts(*second).isEmpty());
        makeGraph(false);
        auto third = makeRoot();
        third->show();
        QTest::qWait(50);
        QVERIFY(alerts(*third).isEmpty());
        // Removing the moved-aside file keeps later runs at one match.
        QVERIFY(QFile::remove(QFileInfo(file).path() + '/' + aside.first()));
    }

    void windowKeepsItsMinimumSize_data() {
        QTest::addColumn<bool>("completedOnboarding");
        QTest::newRow("onboarding") << false;
        QTest::newRow("working window") << true;
    }
    // The working window and onboarding must both keep the root at least 1180 x 760.
    void windowKeepsItsMinimumSize() {
        QFETCH(bool, completedOnboarding);
        makeGraph(completedOnboarding);
        AppDelegate delegate;
        AppCommands commands(m_graph->appViewModel(), m_graph->permissionViewModel(), m_graph->appUpdater(),
                             {});
        // An empty callback is passed as the window's last argument.
        MainWindow window(*m_graph, delegate, commands, [] {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Resizes below the minimum; the window must grow back.
        window.resize(600, 400);
        QTRY_VERIFY(window.root()->width() >= 1180);
        QVERIFY(window.root()->height() >= 760);
        QVERIFY(window.width() >= 1180);
        // The content view exists only once onboarding is completed.
        QCOMPARE(bool(window.root()->contentView()), completedOnboarding);
    }
};

BV_TEST_MAIN(RootContainerViewTest)
#include "tst_RootContainerView.moc"
