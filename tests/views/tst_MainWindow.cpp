/*
 * Drives the real main window end to end over a temporary home holding two user-owned bundles,
 * checking how the uninstall key and menu item are routed, the settings window's keys, onboarding,
 * reopening and accessibility. makeWindow builds the objects in dependency order (graph, delegate,
 * commands, window), and cleanup tears them down in reverse after letting any background scan
 * finish, so each test starts from a fresh directory. Tests that uninstall really delete files, so
 * verifyNothingRemoved checks both the progress state and the bundles on disk.
 */
#include "TestSupport.h"

#include "state/AppCommands.h"
#include "state/AppDelegate.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/flow/OnboardingView.h"
#include "views/flow/PermissionRequestView.h"
#include "views/settings/SettingsView.h"
#include "views/main/AppListModel.h"
#include "views/main/AppListView.h"
#include "views/main/ContentView.h"
#include "views/main/MainWindow.h"
#include "views/main/MenuBarStatusView.h"
#include "views/main/RootContainerView.h"
#include "views/widgets/Button.h"

#include <QAccessible>
#include <QAction>
#include <QBackingStore>
#include <QCoroTask>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

// The main window as the program builds it, on a home whose bundles an ordinary user owns, so that an
// uninstall needs no helper and really removes them.
class MainWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // The graph, delegate and commands are handed to the window's constructor, which is why
    // cleanup resets the window before them.
    std::unique_ptr<Brivane_DodevApp> m_graph;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<AppCommands> m_commands;
    std::unique_ptr<MainWindow> m_window;
    // QPointer because the settings window deletes itself on close; it then reads as null, which
    // settingsWindowKeys relies on and which makes the delete in cleanup do nothing.
    QPointer<SettingsView> m_settingsWindow;

    QString home() const { return m_dir->path(); }
    AppUninstallerViewModel& model() const { return m_graph->appViewModel(); }
    QString bundle(const QString& name) const { return home() + "/Applications/" + name + ".app"; }

    // beforeShowing runs after the window is constructed but before show(), so a test can inspect
    // state that exists before the first exposure.
    void makeWindow(bool completedOnboarding, const std::function<void()>& beforeShowing = {}) {
        m_dir = std::make_unique<QTemporaryDir>();
        // Identifiers are derived from the names: Pixel Forge is lowered to pixel forge, loses its
        // space and becomes com.example.pixelforge.
        for (const char* name : {"Pixel Forge", "Lumen Photo"}) {
            const QString identifier = "com.example." + QString(name).toLower().remove(' ');
            testsupport::makeBundle(bundle(name), QVariantMap{{"CFBundleIdentifier", identifier},
                                                              {"CFBundleName", QString(name)}});
            testsupport::chownTree(bundle(name), testsupport::unprivilegedUid());
        }
        testsupport::makeFolder(home() + "/Library/Caches");
        m_graph = std::make_unique<Brivane_DodevApp>(
            Brivane_DodevApp::Options{{home() + "/Applications"}, {}, home() + "/no-helper.socket", home()});
        m_graph->settings().setHasCompletedOnboarding(completedOnboarding);
        // System apps are hidden so the list holds just the two bundles made above, which the
        // count of 2 below expects.
        m_graph->settings().setShowSystemApps(false);
        m_delegate = std::make_unique<AppDelegate>();
        m_commands = std::make_unique<AppCommands>(model(), m_graph->permissionViewModel(),
                                                   m_graph->appUpdater(), QVariantMap{});
        // The callback builds a fresh settings window each time it is invoked and keeps only a
        // guarded pointer to it.
        m_window = std::make_unique<MainWindow>(*m_graph, *m_delegate, *m_commands, [this] {
            m_settingsWindow = new SettingsView(m_graph->appUpdater(), m_graph->settings(),
                                                m_graph->permissionViewModel(), m_graph->helperManager());
            m_settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
            m_settingsWindow->show();
            m_settingsWindow->activateWindow();
        });
        if (beforeShowing)
            beforeShowing();
        // The spy is attached before show() so a startup task that finishes while showing is not
        // missed.
        QSignalSpy loaded(m_window->root(), &RootContainerView::startupTaskFinished);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        if (completedOnboarding) {
            // Only the completed-onboarding path waits for the load; onboarding tests load the
            // list or wait for the content themselves.
            QVERIFY(loaded.wait());
            QTRY_COMPARE(model().apps().size(), 2);
        }
    }

    ContentView* content() const { return m_window->root()->contentView(); }

    void select(const QString& name) {
        for (const InstalledApp& app : model().apps())
            if (app.name == name)
                model().setSelectedApp(app);
        // Selection goes through the model and is confirmed in the detail pane, retrying until it
        // arrives; a name with no match leaves the wait to fail.
        QTRY_VERIFY(content() && content()->detailApp() && content()->detailApp()->name == name);
    }

    // Searches every top-level menu for an item with exactly this text and returns null if none
    // matches.
    QAction* menuAction(const QString& text) const {
        for (QAction* menu : m_window->menuBar()->actions())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
        return nullptr;
    }

    // Nothing was removed and no removal started.
    void verifyNothingRemoved() {
        // A removal would have started on a later turn of the event loop.
        QTest::qWait(100);
        // Checking both flags catches a removal that is still running as well as one that has
        // already finished.
        QVERIFY(!model().uninstallProgress().isRunning && !model().uninstallProgress().completed);
        QVERIFY(QFileInfo::exists(bundle("Pixel Forge")));
        QVERIFY(QFileInfo::exists(bundle("Lumen Photo")));
    }

private Q_SLOTS:
    void cleanup() {
        // An automatic leftover scan may be pending or running; the graph outlives it.
        if (m_graph) {
            // The fixed wait gives a scan that was only scheduled time to start, so the check
            // below does not pass before it begins.
            QTest::qWait(250);
            QTRY_VERIFY(!model().isFindingRelatedFiles());
        }
        // Teardown runs from the settings window and main window down to the directory, the
        // reverse of construction.
        delete m_settingsWindow;
        m_window.reset();
        m_commands.reset();
        m_delegate.reset();
        m_graph.reset();
        m_dir.reset();
    }

    // The window's first frame is drawn into memory touched while the window was built: the store then
    // has the size showing gives the window, and showing it allocates no other.
    void theFirstFrameUsesTheStoreMadeBeforeShowing() {
        // Captured inside the callback, before the window is shown, and compared once it is
        // exposed.
        const uchar* bitsBeforeShowing = nullptr;
        QSize sizeBeforeShowing;
        makeWindow(true, [&] {
            QBackingStore* store = m_window->backingStore();
            QVERIFY(store);
            QCOMPARE(store->size(), m_window->size());
            // The store must be image-backed for its bits to be read through QImage.
            QCOMPARE(store->paintDevice()->devType(), int(QInternal::Image));
            bitsBeforeShowing = static_cast<QImage*>(store->paintDevice())->constBits();
            sizeBeforeShowing = m_window->size();
        });
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(m_window->size(), sizeBeforeShowing);
        QBackingStore* store = m_window->backingStore();
        QCOMPARE(store->size(), m_window->size());
        // The same pixel address after exposure shows that no new buffer was allocated for the
        // first frame.
        QCOMPARE(static_cast<QImage*>(store->paintDevice())->constBits(), bitsBeforeShowing);
    }

    void keysInTheSearchFieldEditAndRemoveNothing_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("textAfter");
        QTest::newRow("Ctrl+Backspace deletes the word") << (Qt::CTRL | Qt::Key_Backspace) << "";
        // Only plain Backspace and Ctrl+Backspace change the text; in the other rows the field
        // takes the key but leaves pix as it is, and no row may start a removal.
        QTest::newRow("the uninstall key") << AppCommands::uninstallSelectedAppShortcut()[0] << "pix";
        QTest::newRow("Ctrl+Delete") << (Qt::CTRL | Qt::Key_Delete) << "pix";
        QTest::newRow("Shift+Delete") << (Qt::SHIFT | Qt::Key_Delete) << "pix";
        QTest::newRow("Backspace") << QKeyCombination(Qt::Key_Backspace) << "pi";
    }
    void keysInTheSearchFieldEditAndRemoveNothing() {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, textAfter);
        makeWindow(true);
        select("Pixel Forge");
        QLineEdit* field = content()->findChild<QLineEdit*>("searchField");
        field->setFocus();
        QTest::keyClicks(field, "pix");
        // The model's search text follows the field asynchronously, so it is polled.
        QTRY_COMPARE(model().searchText(), QString("pix"));
        // The field keeps the uninstall key: the menu item is off while it has the keyboard.
        QVERIFY(model().selectedApp().has_value());
        QTRY_VERIFY(!m_commands->uninstallSelectedApp()->isEnabled());
        // The cursor is put after the x, so Backspace leaves pi and the word deletion empties the
        // field.
        field->setCursorPosition(3);
        QTest::keyClick(field, key.key(), key.keyboardModifiers());
        QCOMPARE(field->text(), textAfter);
        verifyNothingRemoved();
        content()->appList()->list()->setFocus();
        // Moving focus to the list must enable the action again, showing that the disabling was
        // tied to the field.
        QTRY_VERIFY(m_commands->uninstallSelectedApp()->isEnabled());
    }

    void uninstallKeyRunsFromTheListAndShowsTheProgressPanel() {
        makeWindow(true);
        select("Pixel Forge");
        content()->appList()->list()->setFocus();
        QTRY_VERIFY(m_commands->uninstallSelectedApp()->isEnabled());
        const QKeyCombination key = AppCommands::uninstallSelectedAppShortcut()[0];
        QTest::keyClick(content()->appList()->list(), key.key(), key.keyboardModifiers());
        // The panel must appear; the test then waits for completion and checks that only the
        // selected bundle is gone.
        QTRY_VERIFY(content()->progressSheet() && content()->progressSheet()->isVisible());
        QTRY_VERIFY(model().uninstallProgress().completed);
        QVERIFY(!QFileInfo::exists(bundle("Pixel Forge")));
        QVERIFY(QFileInfo::exists(bundle("Lumen Photo")));
    }

    void uninstallCommandOnlyInTheActiveWorkingWindow() {
        makeWindow(false);
        // makeWindow waits for no load under onboarding, so the list is loaded here by hand and
        // its first app selected.
        QCoro::waitFor(model().loadApplications());
        model().setSelectedApp(model().apps().value(0));
        QVERIFY(model().selectedApp());
        // Under onboarding the key and the menu item do nothing.
        QVERIFY(!m_commands->uninstallSelectedApp()->isEnabled());
        const QKeyCombination key = AppCommands::uninstallSelectedAppShortcut()[0];
        QTest::keyClick(m_window.get(), key.key(), key.keyboardModifiers());
        verifyNothingRemoved();

        // Finishing onboarding through the setting alone must bring up the content view.
        m_graph->settings().setHasCompletedOnboarding(true);
        QTRY_VERIFY(content() && content()->isVisible());
        select("Lumen Photo");
        QTRY_VERIFY(m_commands->uninstallSelectedApp()->isEnabled());

        // Under the confirmation sheet.
        content()->uninstallAction()->trigger();
        QTRY_VERIFY(content()->confirmSheet() && QApplication::activeWindow() == content()->confirmSheet());
        QTRY_VERIFY(!m_commands->uninstallSelectedApp()->isEnabled());
        // Whether this key removed anything is left to the final verifyNothingRemoved, since both
        // bundles must still exist then.
        QTest::keyClick(content()->confirmSheet(), key.key(), key.keyboardModifiers());
        content()->confirmSheet()->reject();
        QTRY_VERIFY(!content()->confirmSheet());
        // A window manager hands the activation back to the window under the sheet.
        m_window->activateWindow();
        QTRY_VERIFY(m_commands->uninstallSelectedApp()->isEnabled());

        // In the settings window.
        menuAction("Settings…")->trigger();
        QVERIFY(QTest::qWaitForWindowActive(m_settingsWindow.data()));
        QTRY_VERIFY(!m_commands->uninstallSelectedApp()->isEnabled());
        QTest::keyClick(m_settingsWindow.data(), key.key(), key.keyboardModifiers());
        verifyNothingRemoved();
    }

    void settingsWindowKeys_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << (Qt::CTRL | Qt::Key_W);
    }
    void settingsWindowKeys() {
        QFETCH(QKeyCombination, key);
        makeWindow(true);
        QAction* settings = menuAction("Settings…");
        // The Settings item must carry a shortcut of its own, though the test opens it by
        // triggering the action.
        QVERIFY(!settings->shortcut().isEmpty());
        settings->trigger();
        QVERIFY(QTest::qWaitForWindowActive(m_settingsWindow.data()));
        QTest::keyClick(m_settingsWindow.data(), key.key(), key.keyboardModifiers());
        // Either key must close the window; with WA_DeleteOnClose that deletes it and nulls the
        // QPointer.
        QTRY_VERIFY(!m_settingsWindow);
    }

    void quitWorksFromTheSettingsWindow() {
        makeWindow(true);
        QAction* quit = menuAction("Quit");
        // The test would end with the application; what counts is that the key reaches the action.
        QVERIFY(QObject::disconnect(quit, &QAction::triggered, quit, nullptr));
        QSignalSpy triggered(quit, &QAction::triggered);
        menuAction("Settings…")->trigger();
        QVERIFY(QTest::qWaitForWindowActive(m_settingsWindow.data()));
        QTest::keyClick(m_settingsWindow.data(), Qt::Key_Q, Qt::ControlModifier);
        // A count of 1 shows that Ctrl+Q pressed in the settings window reaches the main window's
        // menu action exactly once.
        QCOMPARE(triggered.count(), 1);
    }

    void returnContinuesFromOnboarding() {
        makeWindow(false);
        OnboardingView* onboarding = m_window->root()->onboardingView();
        QVERIFY(onboarding);
        PermissionRequestView* card = onboarding->accessCard();
        QCOMPARE(card->mainButton()->text(), QString("Continue"));
        // Return goes to whichever widget has focus, so this checks that onboarding leaves focus
        // where Return continues.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(m_graph->settings().hasCompletedOnboarding());
        QTRY_VERIFY(content());
    }

    void openShowsAClosedMainWindow() {
        makeWindow(true);
        m_window->close();
        QVERIFY(!m_window->isVisible());
        // The window is reopened through the static entry point on MenuBarStatusView rather than
        // through the window itself.
        MenuBarStatusView::activateApplication();
        QVERIFY(m_window->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The same objects as before: the list is still loaded.
        QCOMPARE(content()->appList()->listModel()->rowCount(), 2);
    }

    void searchTextSetByAnAccessibilityClientFilters() {
        makeWindow(true);
        QLineEdit* field = content()->findChild<QLineEdit*>("searchField");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible && accessible->editableTextInterface());
        // Setting the value through the accessibility interface, with no key events, must still
        // reach the model's search text.
        accessible->setText(QAccessible::Value, "Lumen");
        QTRY_COMPARE(model().searchText(), QString("Lumen"));
        // Only Lumen Photo contains the text, so exactly one app remains after filtering.
        QCOMPARE(model().filteredApps().size(), 1);
        QCOMPARE(model().filteredApps().first()->name, QString("Lumen Photo"));
    }
};

BV_TEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
