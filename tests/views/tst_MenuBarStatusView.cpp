/*
 * Tests the menu-bar status view against one app graph built once over three bundles. The tests
 * cover the library-access line in each access mode, the grant button, an app count that follows
 * the sidebar search, the selected-app block, plain-text labels, and an open button that makes no
 * window. initTestCase must run first: apart from accessLine and the grant test's own permission
 * manager, every test reads m_graph's view model and expects three filtered apps. Tests that
 * select an app put the selection back to none before they return, so the shared model starts each
 * test unselected.
 */
#include "TestSupport.h"

#include "cleanup/PermissionManager.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "state/PermissionViewModel.h"
#include "views/main/MenuBarStatusView.h"
#include "views/widgets/ByteCountFormatter.h"

#include <QLabel>
#include <QPushButton>

namespace {

// True only if the named child exists and would be visible once view is shown; isVisibleTo works
// on a view that was never shown, so most tests never show it.
bool shown(QWidget* view, const QString& name) {
    auto* widget = view->findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(view);
}

// Expects the named child to exist and to be a QLabel; a missing one is dereferenced as null.
QString textOf(QWidget* view, const QString& name) {
    return view->findChild<QLabel*>(name)->text();
}

} // namespace

class MenuBarStatusViewTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Brivane_DodevApp> m_graph;

private Q_SLOTS:
    void initTestCase() {
        // Each identifier is the name without spaces under com.example., e.g. "Alpha Notes"
        // becomes com.example.AlphaNotes; two of the names contain "Notes", which the search-count
        // test relies on.
        for (const QString name : {"Alpha Notes", "Beta Mail", "Gamma Notes"})
            testsupport::makeBundle(
                m_dir.path() + "/Applications/" + name + ".app",
                QVariantMap{
                    {"CFBundleIdentifier", QVariant(QString(name).remove(' ').prepend("com.example."))}});
        // The home passed last in the options needs a Library folder.
        testsupport::makeFolder(m_dir.path() + "/home/Library");
        m_graph = std::make_unique<Brivane_DodevApp>(Brivane_DodevApp::Options{
            {m_dir.path() + "/Applications"}, {}, m_dir.path() + "/helper.socket", m_dir.path() + "/home"});
        QCoro::waitFor(m_graph->appViewModel().loadApplications());
        // Waits until all three bundles are in the filtered list, in case filtering ends after the
        // load's task.
        QTRY_COMPARE(m_graph->appViewModel().filteredApps().size(), 3);
    }

    void accessLine_data() {
        QTest::addColumn<bool>("bookmarks");
        QTest::addColumn<bool>("access");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("granted");
        // In direct mode the line is granted with the seal symbol whatever the access flag says;
        // only bookmark mode without access gives the warning symbol and granted false.
        QTest::newRow("direct without access") << false << false << "Direct Library Access"
                                               << "checkmark.seal.fill" << true;
        QTest::newRow("direct with access") << false << true << "Direct Library Access"
                                            << "checkmark.seal.fill" << true;
        QTest::newRow("bookmark, granted") << true << true << "Library Access Granted"
                                           << "checkmark.seal.fill" << true;
        QTest::newRow("bookmark, required") << true << false << "Library Access Required"
                                            << "exclamationmark.triangle.fill" << false;
    }
    void accessLine() {
        QFETCH(bool, bookmarks);
        QFETCH(bool, access);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(bool, granted);
        // accessLine is static, so these rows need no view or permission manager.
        const MenuBarStatusView::AccessLine line = MenuBarStatusView::accessLine(bookmarks, access);
        QCOMPARE(line.title, title);
        QCOMPARE(line.symbol, symbol);
        QCOMPARE(line.granted, granted);
    }

    void grantButtonOnlyInBookmarkModeWithoutAccess_data() {
        QTest::addColumn<bool>("bookmarks");
        QTest::newRow("direct") << false;
        QTest::newRow("bookmarks") << true;
    }
    void grantButtonOnlyInBookmarkModeWithoutAccess() {
        QFETCH(bool, bookmarks);
        QTemporaryDir dir;
        testsupport::makeFolder(dir.path() + "/home/Library");
        // A defaults file and manager of its own in a fresh folder, so this test's bookmark state
        // comes neither from m_graph nor from an earlier row.
        auto defaults = std::make_shared<UserDefaults>("test", dir.path() + "/defaults.plist");
        auto manager = std::make_shared<PermissionManager>(
            defaults, PermissionManager::defaultBookmarkKey,
            bookmarks ? AccessModeOverride::securityScopedBookmarks : AccessModeOverride::direct,
            dir.path() + "/home");
        const QString library = dir.path() + "/home/Library";
        // The open panel is replaced with one that returns the Library folder at once, so pressing
        // the grant button gets access with no dialog.
        manager->setOpenPanel([library](const OpenPanelRequest&) -> QCoro::Task<std::optional<QUrl>> {
            co_return QUrl::fromLocalFile(library);
        });
        PermissionViewModel permissions(manager);
        MenuBarStatusView view(m_graph->appViewModel(), permissions);
        QCOMPARE(view.width(), 280);
        // Lets updates that arrive on a later turn reach the view before its labels are read.
        QTest::qWait(20);
        QCOMPARE(shown(&view, "grantLibraryAccess"), bookmarks);
        QCOMPARE(textOf(&view, "accessTitle"),
                 bookmarks ? "Library Access Required" : "Direct Library Access");
        // Direct mode shows no grant button, so there is nothing to press.
        if (!bookmarks)
            return;
        QCOMPARE(view.findChild<QLabel*>("accessSymbol")->property("symbol").toString(),
                 "exclamationmark.triangle.fill");
        view.findChild<QPushButton*>("grantLibraryAccess")->click();
        // QTRY because the grant goes through a coroutine task before the title changes.
        QTRY_COMPARE(textOf(&view, "accessTitle"), "Library Access Granted");
        QVERIFY(!shown(&view, "grantLibraryAccess"));
        QCOMPARE(view.findChild<QLabel*>("accessSymbol")->property("symbol").toString(),
                 "checkmark.seal.fill");
    }

    void countFollowsTheSidebarSearch() {
        AppUninstallerViewModel& model = m_graph->appViewModel();
        MenuBarStatusView view(model, m_graph->permissionViewModel());
        QCOMPARE(textOf(&view, "appCount"), "3 Apps Available");
        // Matching ignores case: "notes" keeps "Alpha Notes" and "Gamma Notes", giving 2; the
        // label changes at once, with no event loop turn.
        model.setSearchText("notes");
        QCOMPARE(textOf(&view, "appCount"), "2 Apps Available");
        model.setSearchText({});
        QCOMPARE(textOf(&view, "appCount"), "3 Apps Available");
    }

    void selectedApp_data() {
        QTest::addColumn<bool>("select");
        QTest::addColumn<qint64>("size");
        QTest::newRow("nothing selected") << false << qint64(0);
        // A size of -1 shows as an em dash; a known size such as 1536000 is shown through
        // byteCountFormatter.
        QTest::newRow("size not known yet") << true << qint64(-1);
        QTest::newRow("size known") << true << qint64(1536000);
    }
    void selectedApp() {
        QFETCH(bool, select);
        QFETCH(qint64, size);
        AppUninstallerViewModel& model = m_graph->appViewModel();
        MenuBarStatusView view(model, m_graph->permissionViewModel());
        std::optional<InstalledApp> app;
        if (select) {
            // A copy of the first filtered app with its size replaced; the view shows the copy's
            // size, not the model's record.
            app = model.filteredApps().first();
            app->size = size;
        }
        model.setSelectedApp(app);
        QCOMPARE(shown(&view, "selectedApp"), select);
        // The open, scan and quit buttons show whether or not an app is selected.
        QVERIFY(shown(&view, "open"));
        QVERIFY(shown(&view, "scan"));
        QVERIFY(shown(&view, "quit"));
        if (!select)
            return;
        QCOMPARE(textOf(&view, "selectedCaption"), "Selected App");
        QCOMPARE(textOf(&view, "selectedName"), app->name);
        QCOMPARE(textOf(&view, "selectedSize"), size < 0 ? QString("—") : byteCountFormatter().string(size));
        model.setSelectedApp(std::nullopt);
    }

    void nameWithMarkupIsShownAsWritten_data() {
        QTest::addColumn<QString>("name");
        // A rich-text label would render these tags in bold and italics and turn the entities into
        // angle brackets; both must come out as written.
        QTest::newRow("tags") << "<b>Bold <i>name.txt";
        QTest::newRow("entities") << "a &lt;b&gt; c";
    }
    void nameWithMarkupIsShownAsWritten() {
        QFETCH(QString, name);
        AppUninstallerViewModel& model = m_graph->appViewModel();
        MenuBarStatusView view(model, m_graph->permissionViewModel());
        InstalledApp app = model.filteredApps().first();
        app.name = name;
        model.setSelectedApp(app);
        auto* label = view.findChild<QLabel*>("selectedName");
        QCOMPARE(label->text(), name);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Every label in the view, not only the name, must be plain text.
        for (const QLabel* any : view.findChildren<QLabel*>())
            QVERIFY2(any->textFormat() == Qt::PlainText, qPrintable(any->objectName()));
        model.setSelectedApp(std::nullopt);
    }

    void openCreatesNoWindow() {
        MenuBarStatusView view(m_graph->appViewModel(), m_graph->permissionViewModel());
        view.show();
        QWidget closedWindow;
        QWidget openWindow;
        openWindow.show();
        // Counted after both extra widgets exist; the click must not add a top-level widget, show
        // the hidden one, or hide the shown one.
        const int windows = QApplication::topLevelWidgets().size();
        view.findChild<QPushButton*>("open")->click();
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QVERIFY(!closedWindow.isVisible());
        QVERIFY(openWindow.isVisible());
    }
};

BV_TEST_MAIN(MenuBarStatusViewTest)
#include "tst_MenuBarStatusView.moc"
