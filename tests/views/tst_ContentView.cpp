/*
 * Drives the main window, ContentView, end to end over a real view model built on a temporary home
 * folder. Each test writes application bundles to disk, loads and sizes the list, and only then
 * makes and shows the window. It then acts through toolbar actions, the list, drag and drop,
 * sheets and the keyboard, and checks what the view model and the widgets report. Scans, sizing
 * and uninstalls finish asynchronously, so checks wait with QTRY macros or signal spies; the order
 * of these waits matters, because a scan that ends late publishes a selection of its own. cleanup
 * drops the graph and the sandbox variable after each test.
 */
#include "TestSupport.h"

#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/flow/UninstallConfirmSheet.h"
#include "views/main/AppDetailHeader.h"
#include "views/main/AppDetailView.h"
#include "views/main/AppListModel.h"
#include "views/main/AppListView.h"
#include "views/main/ContentView.h"
#include "views/main/EmptyStateView.h"
#include "views/main/LeftoverBody.h"
#include "views/main/LeftoverSection.h"
#include "views/main/RelatedFilesListView.h"
#include "views/main/RelatedFilesModel.h"
#include "views/main/UninstallCard.h"
#include "views/main/WindowDropOverlay.h"
#include "views/widgets/Button.h"
#include "views/widgets/Divider.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QCoroTask>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolTip>

namespace {

// isVisibleTo asks whether the label would be visible if root were shown, so labels on hidden
// stack pages or hidden sections do not count.
bool showsLabel(const QWidget& root, const QString& text) {
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&root))
            return true;
    return false;
}

// What the window made of one drag that entered and was dropped.
struct DropOutcome {
    // Whether the window accepted the drag when it entered.
    bool enterAccepted;
    // Whether both the window and its overlay showed the drop target between the enter and the
    // drop.
    bool targeted;
    // Whether the drop itself was accepted.
    bool dropAccepted;
};

// Sends an enter and then a drop at the window's centre with a copy action, reading the targeted
// state in between. No leave event is sent, so the window must clear its targeted state on the
// drop by itself.
DropOutcome dragAndDrop(ContentView& content, const QMimeData& data) {
    const QPoint centre = content.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&content, &enter);
    const bool targeted = content.isWindowDropTargeted() && content.dropOverlay()->isTargeted();
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&content, &drop);
    return {enter.isAccepted(), targeted, drop.isAccepted()};
}

} // namespace

class ContentViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owns the settings, the permission and helper services and the application view model; both
    // makeGraph and cleanup reset it.
    std::unique_ptr<Brivane_DodevApp> m_graph;

    QString home() const { return m_dir->path(); }
    AppUninstallerViewModel& model() const { return m_graph->appViewModel(); }

    // Alpha with a cache left over, Beta, and items outside the scan path to drop: two bundles and a
    // text file. The list is loaded before the window is made, as the root does.
    void makeGraph() {
        // The old graph is destroyed before the temporary folder it was built on is replaced and
        // removed.
        m_graph.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        // These bundles sit in the scan path given to the graph. Alpha's identifier lowercases to
        // com.example.alpha, which matches the cache folder written below, so Alpha has one
        // leftover and Beta none.
        for (const char* name : {"Alpha", "Beta"})
            testsupport::makeBundle(
                home() + "/Applications/" + name + ".app",
                QVariantMap{{"CFBundleIdentifier", QString("com.example." + QString(name).toLower())},
                            {"CFBundleName", QString(name)}});
        testsupport::writeFile(home() + "/Library/Caches/com.example.alpha/cache.db", "cached");
        testsupport::makeFolder(home() + "/Library/Preferences");
        // Bundles under Other lie outside the scan path, so they reach the list only by being
        // dropped.
        for (const char* name : {"Dropped", "Second"})
            testsupport::makeBundle(
                home() + "/Other/" + name + ".app",
                QVariantMap{{"CFBundleIdentifier", QString("org.sample." + QString(name).toLower())},
                            {"CFBundleName", QString(name)}});
        testsupport::writeFile(home() + "/Other/notes.txt", "not an application");
        // Names that read as markup where a text is taken for rich text.
        testsupport::writeFile(home() + "/Other/<b>Bold <i>name.txt", "not an application");
        // A name already written with entities, to check the alert does not decode them either.
        testsupport::writeFile(home() + "/Other/a &lt;b&gt; c", "not an application");
        // Options give the scan folder, an empty list, a socket path in the temporary folder that
        // nothing creates, and the temporary folder as home.
        m_graph = std::make_unique<Brivane_DodevApp>(
            Brivane_DodevApp::Options{{home() + "/Applications"}, {}, home() + "/no-helper.socket", home()});
        // Settings are fixed before the first load, so the list is built with onboarding done and
        // system applications hidden.
        m_graph->settings().setHasCompletedOnboarding(true);
        m_graph->settings().setShowSystemApps(false);
        // The spy is attached before loading starts, so the sizing signal cannot be missed.
        QSignalSpy sized(&model(), &AppUninstallerViewModel::backgroundSizingFinished);
        QCoro::waitFor(model().loadApplications());
        // Sizing publishes the selection again; it is over before a test looks at the selection.
        QVERIFY(sized.wait());
    }

    // A fixed size gives tab-order and scrolling checks the same geometry on every run.
    std::unique_ptr<ContentView> makeContent() {
        auto content = std::make_unique<ContentView>(m_graph->settings(), m_graph->permissionViewModel(),
                                                     m_graph->helperManager(), model());
        content->resize(1180, 760);
        content->show();
        // QVERIFY returns from the function it sits in, so it is wrapped in a lambda here; a
        // failure is still recorded, and the caller gets the window anyway.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(content.get())); }();
        return content;
    }

    // Returns the view model's own record, with its id, icon and related files; an unknown name
    // gives a default InstalledApp.
    InstalledApp app(const QString& name) const {
        for (const InstalledApp& candidate : model().apps())
            if (candidate.name == name)
                return candidate;
        return {};
    }

    // Selects by setting the list view's current index, as a user would, rather than through the
    // view model; fails the test if no row has the name.
    void selectRow(ContentView& content, const QString& name) {
        AppListModel* rows = content.appList()->listModel();
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->app(row).name == name) {
                content.appList()->list()->setCurrentIndex(rows->index(row));
                return;
            }
        QFAIL(qPrintable("no row " + name));
    }

    // The visible confirmation sheet's content.
    static UninstallConfirmSheet* openConfirmSheet(ContentView& content) {
        // Null unless the sheet dialog exists and is visible; the dialog holds the
        // UninstallConfirmSheet as a child.
        return content.confirmSheet() && content.confirmSheet()->isVisible()
                   ? content.confirmSheet()->findChild<UninstallConfirmSheet*>()
                   : nullptr;
    }

    // A shown, active window with Alpha selected and its leftovers found by the automatic scan.
    std::unique_ptr<ContentView> contentWithAlphaScanned() {
        // The selection is set before the window exists, so the window starts out showing Alpha.
        model().setSelectedApp(app("Alpha"));
        auto content = makeContent();
        content->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(content.get())); }();
        [&] {
            // Waits both for the scan to end and for the pane's application to carry files; the
            // running flag alone could read false before the scan has even begun.
            QTRY_VERIFY(!model().isFindingRelatedFiles() && content->detailApp() &&
                        !content->detailApp()->relatedFiles.isEmpty());
        }();
        return content;
    }

private Q_SLOTS:
    void cleanup() {
        // Runs after each test function and each data row, so a sandbox variable set by one row
        // never reaches the next makeGraph.
        m_graph.reset();
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }

    void toolbarFollowsSelectionAndAccess_data() {
        // bookmarkMode sets the sandbox container variable, which these rows use for running
        // without Library access. Without access Find Leftovers stays off even with a selection,
        // while Uninstall follows the selection alone.
        QTest::addColumn<bool>("bookmarkMode");
        QTest::addColumn<bool>("selectApp");
        QTest::addColumn<bool>("findEnabled");
        QTest::addColumn<bool>("uninstallEnabled");
        QTest::newRow("nothing selected") << false << false << false << false;
        QTest::newRow("selected without Library access") << true << true << false << true;
        QTest::newRow("selected with access") << false << true << true << true;
    }
    void toolbarFollowsSelectionAndAccess() {
        QFETCH(bool, bookmarkMode);
        QFETCH(bool, selectApp);
        QFETCH(bool, findEnabled);
        QFETCH(bool, uninstallEnabled);
        // Set before makeGraph, so everything the graph builds sees the variable.
        if (bookmarkMode)
            qputenv("APP_SANDBOX_CONTAINER_ID", "com.brivane.Virur");
        makeGraph();
        model().setSelectedApp(selectApp ? std::optional<InstalledApp>(app("Beta")) : std::nullopt);
        auto content = makeContent();
        QTRY_COMPARE(content->detailApp().has_value(), selectApp);
        // qWait(0) lets queued updates run before the actions' enabled states are read.
        QTest::qWait(0);
        QCOMPARE(content->findLeftoversAction()->isEnabled(), findEnabled);
        QCOMPARE(content->uninstallAction()->isEnabled(), uninstallEnabled);
        // Neither has a tooltip or a keyboard shortcut, whatever its state.
        for (QAction* action : {content->findLeftoversAction(), content->uninstallAction()}) {
            QVERIFY(action->shortcut().isEmpty());
            QWidget* button = content->toolBar()->widgetForAction(action);
            // A ToolTip help event at the button, like the one a resting cursor sends; no tooltip
            // may appear and none may carry text.
            QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(button, &help);
            QVERIFY2(!QToolTip::isVisible() && QToolTip::text().isEmpty(), qPrintable(QToolTip::text()));
        }
        // The placeholder and the detail pane share a stacked widget, and its current page shows
        // which one is on screen.
        auto* column = qobject_cast<QStackedWidget*>(content->placeholder()->parentWidget());
        QVERIFY(column);
        if (selectApp) {
            QCOMPARE(column->currentWidget(), content->detailPane());
            QCOMPARE(content->detailPane()->inputs().app.name, QString("Beta"));
        } else {
            QCOMPARE(column->currentWidget(), content->placeholder());
            QVERIFY(showsLabel(*content->placeholder(), "Select or Drop an App"));
            QVERIFY(showsLabel(*content->placeholder(),
                               "Choose an app from the sidebar, or drag and drop a .app bundle anywhere in "
                               "this window to inspect and uninstall it."));
        }
    }

    void findLeftoversIsDisabledWhileAScanRuns() {
        makeGraph();
        model().setSelectedApp(app("Alpha"));
        auto content = makeContent();
        // The pane's own scan runs first; the toolbar's starts when it has ended.
        QTRY_VERIFY(!model().selectedApp()->relatedFiles.isEmpty());
        QTRY_VERIFY(!model().isFindingRelatedFiles());
        QVERIFY(content->findLeftoversAction()->isEnabled());

        QList<std::pair<bool, bool>> seen; // (scan running, button enabled) at each change
        connect(&model(), &AppUninstallerViewModel::isFindingRelatedFilesChanged, content.get(), [&] {
            seen.append({model().isFindingRelatedFiles(), content->findLeftoversAction()->isEnabled()});
        });
        // The toolbar scan should turn the action off when it starts and back on when it ends, so
        // exactly two changes are recorded.
        content->findLeftoversAction()->trigger();
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen, (QList<std::pair<bool, bool>>{{true, false}, {false, true}}));
    }

    void quickSelectionChangesLeaveTheLast() {
        // Without Library access the pane starts no scans of its own, which publish selections too.
        qputenv("APP_SANDBOX_CONTAINER_ID", "com.brivane.Virur");
        makeGraph();
        model().setSelectedApp(app("Alpha"));
        auto content = makeContent();
        // Waits until the window has taken Alpha from the view model.
        QTRY_COMPARE(content->selectedAppID(), std::optional<QString>(app("Alpha").id));
        QTest::qWait(0);
        // A preflight for Alpha inspects one URL; the check at the end expects none, so moving the
        // selection must clear it.
        model().refreshUninstallPreflight(app("Alpha"));
        QCOMPARE(model().uninstallPreflight().inspectedURLs.size(), 1);

        QStringList passedThrough;
        // Records each selection the view model publishes from here on.
        connect(&model(), &AppUninstallerViewModel::selectedAppChanged, content.get(), [&] {
            passedThrough << (model().selectedApp() ? model().selectedApp()->name : QString("none"));
        });
        // Beta, then nothing, before either sync has run: the view model goes straight to the last.
        selectRow(*content, "Beta");
        content->setSelectedAppID(std::nullopt);
        selectRow(*content, "Beta");
        content->setSelectedAppID(app("Alpha").id);
        selectRow(*content, "Beta");
        // The pane follows the list at once, while the view model keeps Alpha until its deferred
        // sync runs.
        QCOMPARE(content->detailPane()->inputs().app.name, QString("Beta"));
        QCOMPARE(model().selectedApp()->name, QString("Alpha"));
        QTRY_COMPARE(model().selectedApp()->name, QString("Beta"));
        // After the 20 ms wait, any late publish would have shown up: only Beta was published, and
        // none of the states in between.
        QTest::qWait(20);
        QCOMPARE(passedThrough, QStringList{"Beta"});
        QCOMPARE(model().uninstallPreflight().inspectedURLs.size(), 0);
        QCOMPARE(content->appList()->list()->currentIndex().data(AppListModel::IdRole).toString(),
                 app("Beta").id);
    }

    void windowDrop_data() {
        // An empty list of paths sends plain text naming a bundle instead of URLs.
        QTest::addColumn<QStringList>("dropped"); // paths under the home; none: plain text
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("alert");
        // selected and listed are what the view model holds afterwards; alert is the expected
        // informative text, empty where no alert should appear.
        const QStringList scanned{"Alpha", "Beta"};
        QTest::newRow("one bundle") << QStringList{"Other/Dropped.app"} << true << "Dropped"
                                    << QStringList{"Alpha", "Beta", "Dropped"} << QString();
        // Of two bundles only the first is added and selected, so Second never reaches the list.
        QTest::newRow("two bundles, the first handled")
            << QStringList{"Other/Dropped.app", "Other/Second.app"} << true << "Dropped"
            << QStringList{"Alpha", "Beta", "Dropped"} << QString();
        // A bundle that is already listed is selected, not added a second time.
        QTest::newRow("an already listed bundle")
            << QStringList{"Applications/Beta.app"} << true << "Beta" << scanned << QString();
        QTest::newRow("plain text") << QStringList() << false << "Alpha" << scanned << QString();
        // A file that is not a bundle is still accepted as a drop, then reported in an alert while
        // Alpha stays selected.
        QTest::newRow("not a bundle") << QStringList{"Other/notes.txt"} << true << "Alpha" << scanned
                                      << "The dropped item is not a valid app bundle: notes.txt";
        // A name that reads as markup must come back in the alert exactly as written.
        QTest::newRow("a name of tags") << QStringList{"Other/<b>Bold <i>name.txt"} << true << "Alpha"
                                        << scanned
                                        << "The dropped item is not a valid app bundle: <b>Bold <i>name.txt";
        QTest::newRow("a name of entities")
            << QStringList{"Other/a &lt;b&gt; c"} << true << "Alpha" << scanned
            << "The dropped item is not a valid app bundle: a &lt;b&gt; c";
    }
    void windowDrop() {
        QFETCH(QStringList, dropped);
        QFETCH(bool, accepted);
        QFETCH(QString, selected);
        QFETCH(QStringList, listed);
        QFETCH(QString, alert);
        makeGraph();
        model().setSelectedApp(app("Alpha"));
        auto content = makeContent();
        QTRY_COMPARE(content->selectedAppID(), std::optional<QString>(app("Alpha").id));
        // Alpha's automatic scan ends first: ending after the drop, it would select Alpha again.
        QTRY_VERIFY(content->detailPane() &&
                    content->detailPane()->scannedAppIDs().contains(app("Alpha").id));

        QMimeData data;
        if (dropped.isEmpty()) {
            data.setText(home() + "/Other/Dropped.app");
        } else {
            QList<QUrl> urls;
            for (const QString& path : dropped)
                urls << QUrl::fromLocalFile(home() + '/' + path);
            data.setUrls(urls);
        }
        const DropOutcome outcome = dragAndDrop(*content, data);
        QCOMPARE(outcome.enterAccepted, accepted);
        QCOMPARE(outcome.targeted, accepted);
        QCOMPARE(outcome.dropAccepted, accepted);
        // Both targeted flags are clear after the drop, though no leave event was sent.
        QVERIFY(!content->isWindowDropTargeted());
        QVERIFY(!content->dropOverlay()->isTargeted());

        if (!alert.isEmpty()) {
            QTRY_VERIFY(content->errorAlert() && content->errorAlert()->isVisible());
            QMessageBox* box = content->errorAlert();
            QCOMPARE(box->text(), QString("Unable to Complete Action"));
            QCOMPARE(box->informativeText(), alert);
            // Shown as written: the label does not read the name as markup.
            auto* message = box->findChild<QLabel*>("qt_msgbox_informativelabel");
            // The label is found by the object name QMessageBox gives its informative text; its
            // format must be plain so tags and entities show as characters.
            QVERIFY(message);
            QCOMPARE(message->textFormat(), Qt::PlainText);
            QCOMPARE(message->text(), alert);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().first()->text(), QString("OK"));
            box->buttons().first()->click();
            // Dismissing the alert removes it and leaves no error pending in the view model.
            QTRY_VERIFY(!content->errorAlert());
            QVERIFY(!model().lastError());
        } else {
            QTRY_COMPARE(model().selectedApp()->name, selected);
            QTRY_VERIFY(!model().isFindingRelatedFiles());
            // A short wait lets any error from the drop arrive before the checks that there is
            // none.
            QTest::qWait(50);
            QVERIFY(!model().lastError());
            QVERIFY(!content->errorAlert());
        }
        QStringList names;
        for (const InstalledApp& listedApp : model().apps())
            names << listedApp.name;
        // Sorted so that the comparison does not depend on the model's row order.
        names.sort();
        QCOMPARE(names, listed);
        QCOMPARE(model().selectedApp()->name, selected);
        // The list and the pane follow the view model's choice.
        QTRY_COMPARE(content->selectedAppID(), std::optional<QString>(model().selectedApp()->id));
        QCOMPARE(content->detailPane()->inputs().app.name, selected);
        QCOMPARE(content->appList()->list()->currentIndex().data(AppListModel::IdRole).toString(),
                 model().selectedApp()->id);
    }

    void confirmationSheet_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    void confirmationSheet() {
        QFETCH(bool, confirm);
        makeGraph();
        const QString bundle = home() + "/Applications/Alpha.app";
        const QString leftover = home() + "/Library/Caches/com.example.alpha";
        // Root's files would need the admin helper; these are an ordinary user's.
        testsupport::chownTree(bundle, testsupport::unprivilegedUid());
        testsupport::chownTree(leftover, testsupport::unprivilegedUid());
        model().setSelectedApp(app("Alpha"));
        auto content = makeContent();

        // starts counts changes of the uninstall progress from idle to running. sheetOpenAtStart
        // records whether the confirm sheet was still up when a run began, and is expected to be
        // false.
        int starts = 0;
        bool sheetOpenAtStart = false;
        bool wasRunning = false;
        connect(&model(), &AppUninstallerViewModel::uninstallProgressChanged, content.get(), [&] {
            const bool running = model().uninstallProgress().isRunning;
            if (running && !wasRunning) {
                ++starts;
                sheetOpenAtStart = openConfirmSheet(*content) || content->isShowingConfirmSheet();
            }
            wasRunning = running;
        });

        // Opened before the pane's automatic scan: the leftover it finds reaches the open sheet.
        content->uninstallAction()->trigger();
        QVERIFY(content->isShowingConfirmSheet());
        UninstallConfirmSheet* sheet = openConfirmSheet(*content);
        QVERIFY(sheet);
        QCOMPARE(sheet->app().name, QString("Alpha"));
        QCOMPARE(model().uninstallPreflight().inspectedURLs.size(), 1);
        // The leftover reaches the open sheet once the pane's scan ends, hence the wait.
        QTRY_COMPARE(sheet->files().size(), 1);
        QCOMPARE(sheet->files().first().url.toLocalFile(), leftover);
        QVERIFY(sheet->canConfirm());

        auto* button = sheet->findChild<QPushButton*>(confirm ? "uninstallButton" : "cancelButton");
        QVERIFY(button);
        button->click();
        // Either button closes the sheet state and clears the pending application at once; the
        // dialog object goes later.
        QVERIFY(!content->isShowingConfirmSheet());
        QVERIFY(!content->pendingUninstallApp());
        QTRY_VERIFY(!content->confirmSheet());
        // Cancelled: after 100 ms nothing has started, the bundle is still on disk and no progress
        // sheet appeared.
        if (!confirm) {
            QTest::qWait(100);
            QCOMPARE(starts, 0);
            QVERIFY(QFileInfo::exists(bundle));
            QVERIFY(!content->progressSheet());
            return;
        }
        QTRY_VERIFY(model().uninstallProgress().completed);
        QCOMPARE(starts, 1);
        QVERIFY(!sheetOpenAtStart);
        // Comparing descriptions rather than testing for null puts the error text into the failure
        // message.
        QCOMPARE(model().lastError() ? model().lastError()->errorDescription() : QString(), QString());
        QVERIFY(!QFileInfo::exists(bundle));
        QVERIFY(!QFileInfo::exists(leftover));

        // The result stays on screen until "Done".
        QTRY_VERIFY(content->progressSheet() && content->progressSheet()->isVisible());
        // The sheet is still up after 200 ms, so completion alone does not close it.
        QTest::qWait(200);
        QDialog* progress = content->progressSheet();
        QVERIFY(progress && progress->isVisible());
        auto* done = progress->findChild<QPushButton*>("doneButton");
        QVERIFY(done && done->isVisible());
        done->click();
        // Done returns the progress to idle at once, before the dialog is gone.
        QVERIFY(!model().uninstallProgress().completed && !model().uninstallProgress().isRunning);
        QTRY_VERIFY(!content->progressSheet());

        // Reopening and cancelling afterwards starts nothing more.
        QTRY_VERIFY(content->uninstallAction()->isEnabled());
        // Triggered only once the action is enabled again after the progress state settles.
        content->uninstallAction()->trigger();
        QVERIFY(openConfirmSheet(*content));
        openConfirmSheet(*content)->findChild<QPushButton*>("cancelButton")->click();
        QTest::qWait(100);
        QCOMPARE(starts, 1);
    }

    void closingTheProgressSheetLeavesTheStateIdle() {
        makeGraph();
        model().setSelectedApp(app("Beta"));
        auto content = makeContent();
        // A finished state is set directly, naming Beta, so the result sheet appears without a
        // real removal.
        model().setUninstallProgress({false, 1.0, "Beta", true, RemovalResult::empty()});
        QTRY_VERIFY(content->progressSheet() && content->progressSheet()->isVisible());
        // Closed by the system's own means (Escape).
        content->progressSheet()->reject();
        // Rejecting clears the completed flag at once, as Done does.
        QVERIFY(!model().uninstallProgress().completed);
        QTRY_VERIFY(!content->progressSheet());
    }

    void aScanLeavesTheFocusOffTheUninstallButton() {
        makeGraph();
        auto content = contentWithAlphaScanned();
        AppDetailView* pane = content->detailPane();
        QAbstractButton* scan = pane->leftoverSection()->scanButton();
        // After the automatic scan the button reads Rescan.
        QCOMPARE(scan->text(), QString("Rescan"));
        scan->setFocus(Qt::TabFocusReason);
        // The scroll position is noted, so the check below can show the scan did not scroll the
        // pane.
        const int scrolled = pane->scrollArea()->verticalScrollBar()->value();
        QTest::keyClick(scan, Qt::Key_Space);
        QTRY_VERIFY(model().isFindingRelatedFiles());
        QTRY_VERIFY(!model().isFindingRelatedFiles());
        QWidget* focused = QApplication::focusWidget();
        // Focus may stay on the scan button or move to the list; either way it is not on the
        // uninstall button, so the Space below opens no sheet.
        QVERIFY(focused == scan || focused == content->appList()->list());
        QCOMPARE(pane->scrollArea()->verticalScrollBar()->value(), scrolled);
        // Space now opens no sheet.
        QTest::keyClick(focused, Qt::Key_Space);
        QTest::qWait(50);
        QVERIFY(!content->confirmSheet());
    }

    void closingTheResultPanelReturnsTheFocusToTheList() {
        makeGraph();
        auto content = contentWithAlphaScanned();
        // Focus starts on the uninstall button and must end on the list after the result panel
        // closes.
        content->detailPane()->uninstallCard()->uninstallButton()->setFocus();
        model().setUninstallProgress({false, 1.0, "Alpha", true, RemovalResult::empty()});
        QTRY_VERIFY(content->progressSheet() && content->progressSheet()->isVisible());
        content->progressSheet()->reject();
        QTRY_VERIFY(!content->progressSheet());
        // Reactivating the window lets the focus move be seen even if closing the dialog changed
        // which window is active.
        content->activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), content->appList()->list());
    }

    void tabFollowsTheScreenThroughThePane() {
        makeGraph();
        // The rows are made after the pane, when the scan's results arrive.
        auto content = contentWithAlphaScanned();
        AppDetailView* pane = content->detailPane();
        // A taller window, so the leftover rows are laid out and visible.
        content->resize(1180, 1600);
        QTRY_VERIFY(pane->leftoverSection()->list() && pane->leftoverSection()->list()->isVisible() &&
                    pane->leftoverSection()->list()->model()->rowCount() > 0);
        QWidget* first = pane->header()->launchButton();
        first->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited{first};
        // At most 40 Tab presses from the launch button, stopping when focus leaves the pane or
        // returns to a widget already visited, so a focus cycle cannot loop.
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!pane->isAncestorOf(now) || visited.contains(now))
                break;
            visited.append(now);
        }
        // The walk must end on the uninstall button, reach the scan button after the info button,
        // and pass through at least one control inside a leftover row.
        QCOMPARE(visited.last(), pane->uninstallCard()->uninstallButton());
        QVERIFY(visited.indexOf(pane->leftoverSection()->scanButton()) >
                visited.indexOf(pane->header()->infoButton()));
        const auto isRowControl = [&](QWidget* widget) {
            return pane->leftoverSection()->list()->isAncestorOf(widget);
        };
        QVERIFY(std::any_of(visited.begin(), visited.end(), isRowControl));
        // Top to bottom: no control comes before one that stands above it.
        for (qsizetype i = 1; i < visited.size(); ++i)
            QVERIFY2(visited[i]->mapTo(pane, QPoint(0, visited[i]->height())).y() >
                         visited[i - 1]->mapTo(pane, QPoint(0, 0)).y(),
                     qPrintable(QString::number(i)));
    }

    // A screen reader hears one focused object: the selected row is focused only while the list is.
    void oneFocusedObjectAtATime() {
        makeGraph();
        auto content = contentWithAlphaScanned();
        const auto focusedObjects = [&] { return testsupport::focusedAccessibleNames(content.get()); };
        QListView* list = content->appList()->list();
        list->setFocus(Qt::OtherFocusReason);
        QCOMPARE(focusedObjects(), (QStringList{"Applications", "Alpha"})); // the list and its current row
        auto* search = content->findChild<QLineEdit*>("searchField");
        search->setFocus(Qt::OtherFocusReason);
        QCOMPARE(focusedObjects(), QStringList{"Search applications"});
        content->detailPane()->uninstallCard()->uninstallButton()->setFocus(Qt::TabFocusReason);
        QCOMPARE(focusedObjects(), QStringList{"Uninstall App"});
    }

    // Every place Tab stops at is named, and Shift+Tab stops at the same places.
    void everyTabStopIsNamedBothWays() {
        makeGraph();
        auto content = contentWithAlphaScanned();
        // An empty result means no fault was reported; otherwise its text becomes the failure
        // message.
        const QString faults = testsupport::tabStopFaults(content->appList()->list());
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    void aReloadThatDropsTheLeftoversScansAgain() {
        makeGraph();
        auto content = contentWithAlphaScanned();
        QVERIFY(content->detailPane()->scannedAppIDs().contains(app("Alpha").id));
        QCoro::waitFor(model().loadApplications());
        // The reload dropped what was found; the pane does not call the application clean.
        QTRY_VERIFY(model().isFindingRelatedFiles() || !content->detailApp()->relatedFiles.isEmpty());
        QTRY_VERIFY(!model().isFindingRelatedFiles() && !content->detailApp()->relatedFiles.isEmpty());
        // The pane never shows the empty result between the reload and the new scan's result.
        QVERIFY(!showsLabel(*content->detailPane(), "No Leftovers Detected"));
    }

    // Over the accessibility interface, each control is told apart by its name and role.
    void accessibleNamesAndRoles() {
        makeGraph();
        auto content = contentWithAlphaScanned();
        const auto face = [](QObject* object) { return QAccessible::queryAccessibleInterface(object); };
        // The sort picker by its role, the order chosen as its value.
        auto* picker = content->appList()->findChild<QComboBox*>("sortPicker");
        // The combo box reports its role, the name Sort, and the chosen order as its value.
        QCOMPARE(face(picker)->role(), QAccessible::ComboBox);
        QCOMPARE(face(picker)->text(QAccessible::Name), QString("Sort"));
        QCOMPARE(face(picker)->text(QAccessible::Value), picker->currentText());
        // The picker also offers the show-menu action through the accessibility action interface.
        QVERIFY(face(picker)->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        // The pane's scroll area is named after the application it shows.
        QCOMPARE(face(content->detailPane()->scrollArea())->text(QAccessible::Name), QString("Alpha"));
        // Dividers are separators, not frames.
        const QList<Divider*> dividers = content->detailPane()->findChildren<Divider*>();
        QVERIFY(!dividers.isEmpty());
        // Every divider in the pane must report the separator role.
        for (Divider* divider : dividers)
            QCOMPARE(face(divider)->role(), QAccessible::Separator);
        // The sheets are dialogs named by their titles.
        content->uninstallAction()->trigger();
        QTRY_VERIFY(openConfirmSheet(*content));
        QCOMPARE(face(content->confirmSheet())->role(), QAccessible::Dialog);
        QCOMPARE(face(content->confirmSheet())->text(QAccessible::Name), QString("Uninstall Alpha?"));
        content->confirmSheet()->reject();
        QTRY_VERIFY(!openConfirmSheet(*content));
        // A default state marked complete at full progress brings up the result sheet; setting
        // idle afterwards closes it.
        UninstallProgressState done;
        done.completed = true;
        done.progress = 1;
        model().setUninstallProgress(done);
        QTRY_VERIFY(content->progressSheet() && content->progressSheet()->isVisible());
        QCOMPARE(face(content->progressSheet())->role(), QAccessible::Dialog);
        QCOMPARE(face(content->progressSheet())->text(QAccessible::Name), QString("Uninstall Complete"));
        model().setUninstallProgress(UninstallProgressState::idle());
    }

    void excludingEveryLeftoverLeavesTheApplicationClean() {
        makeGraph();
        auto content = contentWithAlphaScanned();
        // Every leftover hidden, then excluded from future scans: the leftovers go, the list stays.
        InstalledApp alpha = *content->detailApp();
        for (const RelatedFile& file : alpha.relatedFiles)
            alpha.suppressedRelatedFilePaths.insert(file.url.path());
        // replaceApp publishes the edited record, and the section turns to its all-hidden body.
        model().replaceApp(alpha);
        QTRY_COMPARE(content->detailPane()->leftoverSection()->body(), LeftoverBody::allHidden);
        // Called with nullopt here; the checks below show Alpha's related files end up empty.
        model().excludeSuppressedFiles(std::nullopt);
        QTRY_VERIFY(content->detailApp()->relatedFiles.isEmpty());
        QCOMPARE(content->detailPane()->leftoverSection()->body(), LeftoverBody::nothingFound);
        QVERIFY(showsLabel(*content->detailPane(), "No Leftovers Detected"));
        QCOMPARE(content->detailPane()->leftoverSection()->scanButton()->text(), QString("Rescan"));
        QVERIFY(!showsLabel(*content->detailPane(), "Leftovers will be scanned automatically."));
        // No scan starts within 400 ms, so an application emptied this way is not scanned again on
        // its own.
        QSignalSpy scans(&model(), &AppUninstallerViewModel::isFindingRelatedFilesChanged);
        QTest::qWait(400);
        QCOMPARE(scans.count(), 0);
    }

    void thePaneStartsAfreshAfterThePlaceholder() {
        makeGraph();
        auto content = contentWithAlphaScanned();
        // The info section is expanded, and Alpha is marked as scanned, before the selection is
        // cleared.
        content->detailPane()->setInfoExpanded(true);
        selectRow(*content, "Alpha");
        content->appList()->list()->clearSelection();
        // Clearing both the list selection and the window's selected id returns to the placeholder
        // and removes the pane.
        content->setSelectedAppID(std::nullopt);
        QTRY_VERIFY(!model().selectedApp());
        QVERIFY(!content->detailPane());
        selectRow(*content, "Beta");
        QTRY_VERIFY(content->detailPane());
        // The new pane for Beta starts collapsed and holds no record of Alpha's scan.
        QVERIFY(!content->detailPane()->isInfoExpanded());
        QVERIFY(!content->detailPane()->scannedAppIDs().contains(app("Alpha").id));
    }

    void protectedItemsWithoutTheHelperShowTheAlert() {
        if (::geteuid() != 0)
            QSKIP("root's bundles are protected only when the test runs as root");
        makeGraph();
        model().setSelectedApp(app("Beta"));
        auto content = makeContent();
        content->uninstallAction()->trigger();
        UninstallConfirmSheet* sheet = openConfirmSheet(*content);
        QVERIFY(sheet);
        // Every file here belongs to root and no helper is reachable, so the sheet cannot confirm.
        QVERIFY(!sheet->canConfirm());
        // The sheet cannot confirm; the menu's direct uninstall is refused with the helper's message.
        sheet->findChild<QPushButton*>("cancelButton")->click();
        // The direct call skips the sheet. The alert shows the view model's error text, no
        // progress sheet opens and the bundle stays on disk.
        model().uninstallApp(app("Beta"));
        QTRY_VERIFY(content->errorAlert() && content->errorAlert()->isVisible());
        QCOMPARE(content->errorAlert()->informativeText(), model().lastError()->errorDescription());
        QVERIFY(!content->progressSheet());
        QVERIFY(QFileInfo::exists(home() + "/Applications/Beta.app"));
    }
};

BV_TEST_MAIN(ContentViewTest)
#include "tst_ContentView.moc"
