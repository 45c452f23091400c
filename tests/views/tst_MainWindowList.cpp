#include "TestSupport.h"

#include "model/AppScanCache.h"
#include "model/CachedApp.h"
#include "model/StandardizedPath.h"
#include "state/AppCommands.h"
#include "state/AppDelegate.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/flow/UninstallConfirmSheet.h"
#include "views/main/AppDetailView.h"
#include "views/main/AppListModel.h"
#include "views/main/AppListView.h"
#include "views/main/ContentView.h"
#include "views/main/MainWindow.h"
#include "views/main/RootContainerView.h"

#include <QAction>
#include <QDialog>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

// The sidebar's list in the running program: what it holds after drops, reloads and uninstalls, and
// where its selection goes under the keyboard and the mouse, on a home whose files an ordinary user
// owns, so that uninstalls need no helper and really remove them.
class MainWindowListTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Brivane_DodevApp> m_graph;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<AppCommands> m_commands;
    std::unique_ptr<MainWindow> m_window;

    QString home() const { return m_dir->path(); }
    AppUninstallerViewModel& model() const { return m_graph->appViewModel(); }
    ContentView* content() const { return m_window->root()->contentView(); }
    QListView* list() const { return content()->appList()->list(); }

    static QString cachePath() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               "/Brivane Virur/app-scan-cache.json";
    }
    static QString identifier(const QString& name) { return "com.example." + name.toLower().remove(' '); }

    // A bundle with two leftovers in the home's Library.
    void makeApp(const QString& folder, const QString& name) {
        testsupport::makeBundle(folder + '/' + name + ".app",
                                {{"CFBundleIdentifier", identifier(name)}, {"CFBundleName", name}});
        testsupport::writeFile(home() + "/Library/Caches/" + identifier(name) + "/cache.db", "c");
        testsupport::writeFile(home() + "/Library/Preferences/" + identifier(name) + ".plist", "p");
    }

    // The window as the program builds it, once the start-up load and its sizing are over; sorted by
    // name, so that rows keep their places while sizes come in.
    void makeWindow(const QStringList& names, const std::function<void()>& beforeShowing = {}) {
        QFile::remove(cachePath());
        m_dir = std::make_unique<QTemporaryDir>();
        for (const QString& name : names)
            makeApp(home() + "/Applications", name);
        makeApp(home() + "/Other", "Dropped");
        if (beforeShowing)
            beforeShowing();
        testsupport::chownTree(home(), testsupport::unprivilegedUid());
        m_graph = std::make_unique<Brivane_DodevApp>(
            Brivane_DodevApp::Options{{home() + "/Applications"}, {}, home() + "/no-helper.socket", home()});
        m_graph->settings().setHasCompletedOnboarding(true);
        m_graph->settings().setShowSystemApps(false);
        model().setSortOrder(SortOrder::name);
        m_delegate = std::make_unique<AppDelegate>();
        m_commands = std::make_unique<AppCommands>(model(), m_graph->permissionViewModel(),
                                                   m_graph->appUpdater(), QVariantMap{});
        m_window = std::make_unique<MainWindow>(*m_graph, *m_delegate, *m_commands, [] {});
        QSignalSpy loaded(m_window->root(), &RootContainerView::startupTaskFinished);
        QSignalSpy sized(&model(), &AppUninstallerViewModel::backgroundSizingFinished);
        m_window->resize(1180, 760);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QVERIFY(loaded.wait());
        QVERIFY(sized.count() > 0 || sized.wait());
        settle();
    }

    // Until no automatic scan is pending or running.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            QTest::qWait(250);
            QTRY_VERIFY_WITH_TIMEOUT(!model().isFindingRelatedFiles(), 10000);
        }
    }

    QStringList listedNames() const {
        QStringList names;
        for (const InstalledApp& app : model().apps())
            names << app.name;
        names.sort();
        return names;
    }
    QStringList rowPaths() const {
        QStringList paths;
        for (int row = 0; row < content()->appList()->listModel()->rowCount(); ++row)
            paths << content()->appList()->listModel()->app(row).id;
        return paths;
    }
    int currentRow() const { return list()->currentIndex().row(); }

    void pressScanApplications() {
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_R, Qt::ControlModifier);
    }

    // The list, the pane and the view model agree on the selection.
    void verifyOneSelection() {
        QVERIFY(model().selectedApp());
        QTRY_COMPARE(content()->selectedAppID(), std::optional<QString>(model().selectedApp()->id));
        QCOMPARE(list()->currentIndex().data(AppListModel::IdRole).toString(), model().selectedApp()->id);
        QCOMPARE(content()->detailPane()->inputs().app.id, model().selectedApp()->id);
    }

private Q_SLOTS:
    void cleanup() {
        if (m_graph)
            settle();
        m_window.reset();
        m_commands.reset();
        m_delegate.reset();
        m_graph.reset();
        m_dir.reset();
        QFile::remove(cachePath());
    }

    // A bundle dropped from outside the scanned folders is listed until the next scan: a reload while it
    // is selected, and the leftover scan that the reload starts for it, leave it out.
    void aDroppedBundleGoesWithTheNextScan() {
        makeWindow({"Pixel Forge", "Lumen Photo"});
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(home() + "/Other/Dropped.app")});
        const QPoint centre = content()->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content(), &enter);
        QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content(), &drop);
        QVERIFY(drop.isAccepted());
        QTRY_VERIFY(model().selectedApp() && model().selectedApp()->name == "Dropped" &&
                    !model().selectedApp()->relatedFiles.isEmpty());
        settle();
        QCOMPARE(rowPaths().size(), 3);

        QSignalSpy scanning(&model(), &AppUninstallerViewModel::isScanningChanged);
        pressScanApplications();
        QVERIFY(scanning.count() > 0 || scanning.wait());
        QTRY_VERIFY(!model().isScanning());
        settle();
        QCOMPARE(listedNames(), (QStringList{"Lumen Photo", "Pixel Forge"}));
        QCOMPARE(rowPaths().size(), 2);
        QCOMPARE(content()->appList()->totalCountText(), QString("2 applications"));
        QVERIFY(!rowPaths().contains(standardizedPath(home() + "/Other/Dropped.app")));
        verifyOneSelection();
    }

    // A scan cache written for another home names bundles there, one of them under this home's name.
    // Shown (and selected, and scanned) until the scan ends, it then leaves: the list holds this home's
    // application once, and nothing of the other home.
    void theCacheOfAnotherHome() {
        QString other;
        makeWindow({"Lumen Photo"}, [&] {
            other = home() + "/other-home/Applications";
            testsupport::makeBundle(other + "/Lumen Photo.app", {{"CFBundleIdentifier", identifier("Lumen Photo")},
                                                                 {"CFBundleName", QString("Lumen Photo")}});
            testsupport::makeBundle(other + "/Quill.app",
                                    {{"CFBundleIdentifier", identifier("Quill")}, {"CFBundleName", QString("Quill")}});
            testsupport::writeFile(other + "/Notes.app", "a file, not a bundle");
            const auto entry = [](const QString& path, const QString& name, const QString& bundlePath) {
                InstalledApp app{.id = path,
                                 .name = name,
                                 .bundleID = identifier(name),
                                 .path = QUrl::fromLocalFile(path),
                                 .size = 1000,
                                 .removalFootprint = AppRemovalFootprint{
                                     .appBundlePath = bundlePath,
                                     .knownNames = {name},
                                     .bundleIdentifiers = {identifier(name)}}};
                return CachedApp(app);
            };
            const QString lumen = other + "/Lumen Photo.app";
            const QString quill = other + "/Quill.app";
            const QString notes = other + "/Notes.app";
            QVERIFY(AppScanCache().cacheURL());
            testsupport::writeFile(cachePath(),
                                   AppScanCache::encode({entry(lumen, "Lumen Photo", lumen),
                                                         entry(quill, "Quill", home() + "/Applications/Quill.app"),
                                                         entry(notes, "Notes", notes)}));
        });
        const QString here = standardizedPath(home() + "/Applications/Lumen Photo.app");
        QCOMPARE(rowPaths(), QStringList{here});
        QCOMPARE(listedNames(), QStringList{"Lumen Photo"});
        verifyOneSelection();
        QCOMPARE(model().selectedApp()->id, here);
        QVERIFY(QFileInfo::exists(other + "/Lumen Photo.app"));
    }

    // An uninstall that removed the bundle but not every leftover: the application leaves the list, and
    // the result panel still names the leftover that failed.
    void aRemovedBundleLeavesTheList() {
        makeWindow({"Pixel Forge", "Lumen Photo"});
        const QString bundle = home() + "/Applications/Pixel Forge.app";
        for (const InstalledApp& app : model().apps())
            if (app.name == "Pixel Forge")
                model().setSelectedApp(app);
        QTRY_VERIFY(content()->detailApp() && content()->detailApp()->name == "Pixel Forge" &&
                    content()->detailApp()->relatedFiles.size() == 2);
        settle();
        // One leftover is not a local file (no remover acts on one): that item fails, the rest goes.
        InstalledApp shown = *model().selectedApp();
        const QUrl failing("sftp://example.com/Library/Preferences/" + identifier("Pixel Forge") + ".plist");
        shown.relatedFiles.last().url = failing;
        model().replaceApp(shown);
        QTRY_VERIFY(content()->detailApp()->relatedFiles.last().url == failing);

        content()->uninstallAction()->trigger();
        QTRY_VERIFY(content()->confirmSheet() && content()->confirmSheet()->isVisible());
        auto* sheet = content()->confirmSheet()->findChild<UninstallConfirmSheet*>();
        QVERIFY(sheet && sheet->canConfirm());
        sheet->findChild<QPushButton*>("uninstallButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(model().uninstallProgress().completed, 10000);
        const RemovalResult result = model().uninstallProgress().result;
        QCOMPARE(result.failed.size(), 1);
        QCOMPARE(result.failed.first().url, failing);
        QVERIFY(!QFileInfo::exists(bundle));

        QCOMPARE(listedNames(), QStringList{"Lumen Photo"});
        QVERIFY(!rowPaths().contains(standardizedPath(bundle)));
        QTRY_VERIFY(content()->detailApp() && content()->detailApp()->name == "Lumen Photo");
        QTRY_VERIFY(content()->progressSheet() && content()->progressSheet()->isVisible());
        QStringList failureRows;
        for (const QWidget* row : content()->progressSheet()->findChildren<QWidget*>("failureRow"))
            failureRows << row->accessibleName();
        QCOMPARE(failureRows, QStringList{failing.toString()});
    }

    // A bundle the user removed while the program ran: an uninstall counts it as removed and takes what
    // was chosen with it; the sheet's opening and a rescan drop it from the list, removing nothing.
    void aBundleGoneMeanwhileLeavesTheList_data() {
        QTest::addColumn<QString>("then");
        QTest::newRow("the uninstall") << "uninstall";
        QTest::newRow("the sheet") << "sheet";
        QTest::newRow("a rescan") << "rescan";
    }
    void aBundleGoneMeanwhileLeavesTheList() {
        QFETCH(QString, then);
        makeWindow({"Pixel Forge", "Lumen Photo"});
        const QString bundle = home() + "/Applications/Pixel Forge.app";
        model().setSelectedApp(model().appWithID(standardizedPath(bundle)));
        QTRY_VERIFY(content()->detailApp() && content()->detailApp()->name == "Pixel Forge" &&
                    content()->detailApp()->relatedFiles.size() == 2);
        settle();
        const QString cache = home() + "/Library/Caches/" + identifier("Pixel Forge");
        QVERIFY(QDir(bundle).removeRecursively());

        if (then == "uninstall") {
            QCoro::waitFor(model().uninstallApp());
            const RemovalResult result = model().uninstallProgress().result;
            QVERIFY(result.failed.isEmpty());
            QVERIFY(result.succeeded.contains(QUrl::fromLocalFile(bundle)));
            QVERIFY(!QFileInfo::exists(cache));
            QVERIFY(!model().lastError());
        } else if (then == "sheet") {
            content()->uninstallAction()->trigger();
            QVERIFY(!content()->confirmSheet());
            QVERIFY(QFileInfo::exists(cache));
        } else {
            QCoro::waitFor(model().loadApplications());
            QVERIFY(QFileInfo::exists(cache));
        }
        QCOMPARE(listedNames(), QStringList{"Lumen Photo"});
        QVERIFY(!rowPaths().contains(standardizedPath(bundle)));
        const auto cached = [] {
            QFile file(cachePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY(cached().contains("Lumen Photo") && !cached().contains("Pixel Forge"));
    }

    // After a reload every press of Down moves one row: the load, the automatic scans of the rows passed
    // and their ends leave the selection where the keys put it.
    void arrowKeysAfterAReload() {
        QStringList names;
        for (int i = 1; i <= 10; ++i)
            names << QString("App %1").arg(i, 2, 10, QChar('0'));
        makeWindow(names);
        model().setSelectedApp(model().appWithID(model().filteredApps().first()->id));
        QTRY_COMPARE(currentRow(), 0);
        settle();

        // Where the selection went, each application once per visit: never back to one passed.
        QStringList visited{"App 01"};
        connect(&model(), &AppUninstallerViewModel::selectedAppChanged, this, [&] {
            const QString name = model().selectedApp() ? model().selectedApp()->name : QString();
            if (name != visited.last())
                visited << name;
        });
        pressScanApplications();
        for (int press = 1; press <= 8; ++press) {
            QTest::keyClick(list(), Qt::Key_Down);
            QTest::qWait(150);
            QCOMPARE(currentRow(), press);
        }
        settle();
        QCOMPARE(currentRow(), 8);
        QCOMPARE(visited, names.mid(0, 9));
        verifyOneSelection();
    }

    // A new record of the application selected so far (its size, its leftovers) that comes in after a
    // key press and before the view model has taken the new row leaves the row where the key put it.
    void aNewRecordOfTheLastSelectionLeavesTheRowChosen() {
        makeWindow({"App 1", "App 2"});
        QTRY_COMPARE(currentRow(), 0);
        const InstalledApp first = *model().selectedApp();
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Down);
        QCOMPARE(model().selectedApp()->id, first.id); // the sync waits for the next turn
        model().applyCalculatedSize(first, first.size + 4096);
        QCOMPARE(currentRow(), 1);
        QTRY_COMPARE(model().selectedApp()->name, QString("App 2"));
        QCOMPARE(currentRow(), 1);
        verifyOneSelection();
    }

    // An application selected with the mouse and left again before its pause ends is still scanned.
    void anApplicationLeftQuicklyIsScanned_data() {
        QTest::addColumn<int>("stayMs");
        QTest::newRow("50 ms") << 50;
        QTest::newRow("100 ms") << 100;
        QTest::newRow("150 ms") << 150;
    }
    void anApplicationLeftQuicklyIsScanned() {
        QFETCH(int, stayMs);
        makeWindow({"App 1", "App 2", "App 3"});
        const auto click = [&](int row) {
            const QRect rect = list()->visualRect(content()->appList()->listModel()->index(row));
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        };
        // The reload forgets the leftovers found at the start.
        QCoro::waitFor(model().loadApplications());
        settle();
        click(1);
        QCOMPARE(currentRow(), 1);
        QTest::qWait(stayMs);
        click(2);
        settle();
        QCOMPARE(currentRow(), 2);
        QVERIFY(!model().appWithID(rowPaths().at(1))->relatedFiles.isEmpty());
        verifyOneSelection();
    }
};

BV_TEST_MAIN(MainWindowListTest)
#include "tst_MainWindowList.moc"
