/*
 * Checks SettingsView: its tabs and fixed size, accessibility and keyboard order, translation
 * contexts, and that each control writes through AppSettings to the defaults file. It also checks
 * how the Permissions, Advanced, Updates and About tabs reflect the permission manager, the helper
 * manager and the updater. Graph builds all of these objects in a temporary directory. The
 * helper's state comes from a file read by a fake systemctl, and the reveal and open-URL desktop
 * actions are recorded, not performed. Each show of the view reads the helper status again, and
 * Graph's destructor waits for every read it counted to finish.
 */
#include "SchemeTestSupport.h"
#include "TestSupport.h"

#include "cleanup/PermissionManager.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "model/SizeCalculator.h"
#include "platform/Bundle.h"
#include "platform/ServiceManager.h"
#include "platform/UserDefaults.h"
#include "platform/updates/StandardUpdaterController.h"
#include "state/AppSettings.h"
#include "state/AppUpdater.h"
#include "state/PermissionViewModel.h"
#include "views/settings/SettingsView.h"
#include "views/widgets/LoginItemsPane.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTranslator>

namespace {

// The four shared objects of the settings window on fixture files.
struct Graph {
    // Holds the home folder, the defaults plist, the fake systemctl and its call log.
    QTemporaryDir dir;
    // One defaults object, shared by the settings, the permission manager and the updater, so
    // every write lands in the same file.
    std::shared_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<PermissionManager> permissionManager;
    std::unique_ptr<PermissionViewModel> permissionViewModel;
    std::unique_ptr<PrivilegedHelperManager> helperManager;
    std::unique_ptr<AppUpdater> updater;
    // URLs passed to the desktop reveal action, in order.
    QList<QUrl> revealed;
    // URLs passed to the desktop open-URL action, in order.
    QList<QUrl> opened;
    // The bundle that the About tab reads its version from; view() takes its address, so a
    // replacement made before view() is what the view sees.
    Bundle bundle{QVariantMap{{"CFBundleShortVersionString", "2.3"}}};
    // Counts detailMessageChanged signals, one for each finished status read.
    std::unique_ptr<QSignalSpy> statusReads;
    int statusReadsStarted = 1; // the manager's own, at construction

    // mode selects direct or bookmark library access, helperState is the text the fake systemctl
    // reports, and info is the updater's bundle dictionary.
    explicit Graph(AccessModeOverride mode = AccessModeOverride::direct,
                   const QString& helperState = "disabled", const QVariantMap& info = {}) {
        testsupport::makeFolder(dir.path() + "/home/Library");
        // The helper state text, for the fake systemctl to report.
        testsupport::writeFile(dir.path() + "/is-enabled", helperState.toUtf8());
        // A defaults file of its own in the temporary directory, so these tests do not touch the
        // process's defaults.
        defaults = std::make_shared<UserDefaults>("test", dir.path() + "/defaults.plist");
        settings = std::make_unique<AppSettings>(defaults, QStringList());
        permissionManager = std::make_shared<PermissionManager>(
            defaults, PermissionManager::defaultBookmarkKey, mode, dir.path() + "/home");
        permissionViewModel = std::make_unique<PermissionViewModel>(permissionManager);
        // Helper status reads go through the fake systemctl written into the temporary directory.
        helperManager = std::make_unique<PrivilegedHelperManager>(
            std::make_shared<SizeCalculator>(),
            PrivilegedHelperManager::Options{dir.path() + "/helper.socket",
                                             {testsupport::writeFakeSystemctl(dir.path()), "/bin/false"}});
        Updater::Configuration configuration;
        configuration.defaults = defaults;
        // A launch delay of an hour, far longer than any test.
        configuration.launchDelay = std::chrono::hours(1);
        // info decides whether an update feed is configured, for example through SUFeedURL.
        updater = std::make_unique<AppUpdater>(Bundle(info), configuration);
        statusReads =
            std::make_unique<QSignalSpy>(helperManager.get(), &PrivilegedHelperManager::detailMessageChanged);
    }

    // Each read of the helper's status ends by setting its message. The reads the test started are
    // waited for, or one would still be waiting on systemctl when the process ends; also after a failed
    // check, where QTRY_ would not wait.
    ~Graph() {
        // Waits up to 20 seconds for every counted read to report.
        QVERIFY(QTest::qWaitFor([this] { return statusReads->count() >= statusReadsStarted; }, 20000));
    }

    // Each call builds a new view over the same objects; reveal and open-URL only append to the
    // lists above.
    std::unique_ptr<SettingsView> view() {
        return std::make_unique<SettingsView>(
            *updater, *settings, *permissionViewModel, *helperManager,
            SettingsDesktop{.reveal = [this](const QUrl& url) { revealed.append(url); },
                            .openURL = [this](const QUrl& url) { opened.append(url); },
                            .bundle = &bundle,
                            .homeDirectory = dir.path() + "/home"});
    }

    // Each opening of the window reads the helper's status again.
    void show(QWidget* view) {
        view->show();
        // Keeps the count of started reads in step with the read each show begins.
        ++statusReadsStarted;
    }

    // Lines in the call log, one per systemctl run as these tests count them; 0 before the log
    // exists.
    int systemctlCalls() const {
        QFile file(dir.path() + "/calls");
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
};

// Reads the value label of a row, named after the row plus "Value"; empty when there is no such
// label.
QString valueText(QWidget* view, const QString& row) {
    auto* label = view->findChild<QLabel*>(row + "Value");
    return label ? label->text() : QString();
}

// True when the named widget exists and would be visible with the view shown.
bool shown(QWidget* view, const QString& name) {
    auto* widget = view->findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(view);
}

// The first push button with this exact text, shown or not; nullptr tells that the view has none.
QPushButton* buttonNamed(QWidget* view, const QString& text) {
    for (QPushButton* button : view->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Records the context of every text looked up, and translates those of the settings classes.
class ContextRecorder : public QTranslator {
public:
    // Mutable because translate() is const.
    mutable QStringList contexts;

    bool isEmpty() const override { return false; }
    // Under a "Settings" context the source text comes back in brackets, so "General" becomes
    // "[General]"; an empty result leaves the source text untranslated.
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        contexts.append(QString::fromLatin1(context));
        return contexts.last().startsWith("Settings") ? "[" + QString::fromUtf8(sourceText) + "]" : QString();
    }
};

} // namespace

class SettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowAndTabs() {
        Graph graph;
        // Before any view exists, only the manager's construction read has run.
        QTRY_COMPARE(graph.systemctlCalls(), 1); // the manager's own refresh at construction
        auto view = graph.view();
        QCOMPARE(view->size(), QSize(560, 420));
        // Equal minimum and maximum sizes keep the window at its fixed size.
        QCOMPARE(view->minimumSize(), view->maximumSize());
        QTabWidget* tabs = view->tabs();
        QStringList titles;
        QStringList symbols;
        for (int i = 0; i < tabs->count(); ++i) {
            titles.append(tabs->tabText(i));
            // Each tab page carries its symbol name as a property.
            symbols.append(tabs->widget(i)->property("symbol").toString());
        }
        QCOMPARE(titles, (QStringList{"General", "Permissions", "Updates", "Advanced", "About"}));
        QCOMPARE(symbols, (QStringList{"gearshape", "lock.shield", "arrow.triangle.2.circlepath",
                                       "wrench.and.screwdriver", "info.circle"}));
        QCOMPARE(tabs->currentIndex(), 0);
        QStringList headers;
        // Section titles of every tab, in tab order.
        for (int i = 0; i < tabs->count(); ++i)
            for (QLabel* title : tabs->widget(i)->findChildren<QLabel*>("sectionTitle"))
                headers.append(title->text());
        QCOMPARE(headers, (QStringList{"Removal", "Scanning", "Excluded Leftovers", "Library Access",
                                       "Admin Helper", "Software Update", "Diagnostics"}));

        // Each show runs systemctl once more: 2 after the first show, 3 after hiding and showing
        // again.
        graph.show(view.get());
        QTRY_COMPARE(graph.systemctlCalls(), 2);
        view->hide();
        graph.show(view.get());
        QTRY_COMPARE(graph.systemctlCalls(), 3);
    }

    // The unticked box of a setting reads at 3:1 on its row in either scheme.
    void uncheckedBoxOutlineReads_data() { schemetest::addSchemeRows(); }
    void uncheckedBoxOutlineReads() {
        QFETCH(bool, dark);
        // The colour scheme holds for the rest of the test.
        const schemetest::SchemeScope scheme(dark);
        Graph graph;
        // The checkbox is unticked, so its outline must show on its own.
        graph.settings->setShowSystemApps(false);
        auto view = graph.view();
        graph.show(view.get());
        auto* box = view->findChild<QCheckBox*>("showSystemApps");
        QStyleOptionButton option;
        option.initFrom(box);
        // Where the style draws the indicator inside the checkbox.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage image = box->grab().toImage();
        const int y = indicator.center().y();
        // The row's background, sampled 3 pixels right of the indicator and scaled by the device
        // pixel ratio, since the grabbed image is in device pixels.
        const QColor row = image.pixelColor(QPoint(indicator.right() + 3, y) * image.devicePixelRatio());
        // The strongest contrast against the background along the indicator's middle row must
        // reach 3:1.
        const double outline = schemetest::highestContrast(image, y, indicator.left(), indicator.right(), row);
        QVERIFY2(outline >= 3, qPrintable(QString::number(outline)));
    }

    // A screen reader hears one focused object: the current tab is focused only while the tab bar is.
    void oneFocusedObjectAtATime() {
        Graph graph;
        auto view = graph.view();
        graph.show(view.get());
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        const auto focusedObjects = [&] { return testsupport::focusedAccessibleNames(view.get()); };
        QTabWidget* tabs = view->tabs();
        // The first checkbox on the General tab.
        auto* systemApps = tabs->widget(0)->findChild<QCheckBox*>();
        systemApps->setFocus(Qt::TabFocusReason);
        // With the checkbox focused, it is the only focused object reported.
        QCOMPARE(focusedObjects(), QStringList{systemApps->text()});
        tabs->tabBar()->setFocus(Qt::TabFocusReason);
        // With the tab bar focused, only the current tab is reported as focused.
        QVERIFY(focusedObjects().contains("General"));
        QVERIFY(!focusedObjects().contains("Permissions"));
        // The tabs stay told apart, the current one selected.
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
        QStringList names;
        for (int i = 0; i < bar->childCount(); ++i)
            if (bar->child(i)->role() == QAccessible::PageTab)
                names << bar->child(i)->text(QAccessible::Name) + (bar->child(i)->state().selected ? "*" : "");
        QCOMPARE(names, (QStringList{"General*", "Permissions", "Updates", "Advanced", "About"}));
    }

    // On every tab, each place Tab stops at is named, and Shift+Tab stops at the same places.
    void everyTabStopIsNamedBothWays() {
        Graph graph;
        // One excluded path gives the exclusions list a row, so its buttons are among the tab
        // stops checked.
        graph.settings->addExcludedLeftoverPaths({"/home/someone/Library/Caches/com.example.old"});
        auto view = graph.view();
        graph.show(view.get());
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTabWidget* tabs = view->tabs();
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            // An empty result means every stop is named and the order is the same both ways.
            const QString faults = testsupport::tabStopFaults(tabs->tabBar());
            QVERIFY2(faults.isEmpty(), qPrintable(tabs->tabText(tab) + ": " + faults));
        }
    }

    // A text looked up under a Qt base class, as tr() does in a class without its own meta-object,
    // would never match a translation.
    void textsTranslateUnderTheirClass() {
        Graph graph;
        ContextRecorder translator;
        // Installed only while the view is built, since its texts are looked up during
        // construction.
        QCoreApplication::installTranslator(&translator);
        auto view = graph.view();
        // Removed before the checks, so later lookups are not recorded.
        QCoreApplication::removeTranslator(&translator);
        for (const char* base : {"QObject", "QWidget", "QScrollArea"})
            QVERIFY2(!translator.contexts.contains(QLatin1String(base)), base);
        QTabWidget* tabs = view->tabs();
        // The brackets show the tab title was looked up under a Settings context.
        QCOMPARE(tabs->tabText(0), "[General]");
        const auto firstText = [tabs](int tab, const char* name) {
            return tabs->widget(tab)->findChild<QLabel*>(name)->text();
        };
        QCOMPARE(firstText(0, "sectionTitle"), "[Removal]");
        QCOMPARE(firstText(1, "sectionTitle"), "[Library Access]");
        QCOMPARE(firstText(2, "sectionTitle"), "[Software Update]");
        QCOMPARE(firstText(3, "sectionTitle"), "[Diagnostics]");
        // The About tab's name label is looked up under a Settings context too.
        QCOMPARE(firstText(4, "aboutName"), "[Brivane Virur]");
    }

    // Opened centred over the main window, without a maximise button; a larger font grows the window to
    // what its tabs need instead of cutting them.
    void windowPlacementAndSize() {
        Graph graph;
        QMainWindow main;
        main.setGeometry(110, 70, 640, 480); // within the offscreen screen of 800 x 600
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto view = graph.view();
        QVERIFY(!(view->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(view->windowFlags() & Qt::WindowCloseButtonHint);
        graph.show(view.get());
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // The two window centres may differ by at most 2 pixels in total.
        QVERIFY2((view->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <= 2,
                 qPrintable(QString("%1,%2")
                                .arg(view->frameGeometry().center().x())
                                .arg(view->frameGeometry().center().y())));
        // At the standard font the window keeps its fixed size.
        QCOMPARE(view->size(), QSize(560, 420));

        const QFont standard = QApplication::font();
        QFont larger = standard;
        // Doubles the point size, so the tabs need more room than 560 x 420.
        larger.setPointSizeF(standard.pointSizeF() * 2);
        QApplication::setFont(larger);
        auto enlarged = graph.view();
        graph.show(enlarged.get());
        QVERIFY(QTest::qWaitForWindowExposed(enlarged.get()));
        const QSize grown = enlarged->size();
        const QSize needed = enlarged->tabs()->minimumSizeHint();
        // Restored before any check can fail and return, so later tests get the standard font.
        QApplication::setFont(standard);
        QVERIFY2(grown.width() > 560 || grown.height() > 420,
                 qPrintable(QString("%1x%2").arg(grown.width()).arg(grown.height())));
        // The window takes the tabs' minimum size, but never less than 560 x 420 on either side; a
        // hint of 700 x 380 would give 700 x 420.
        QCOMPARE(grown, needed.expandedTo(QSize(560, 420)));
    }

    void generalControlsPersist() {
        Graph graph;
        auto view = graph.view();
        auto* picker = view->findChild<QComboBox*>("deletionModePicker");
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->itemText(0), "Move to Trash");
        QCOMPARE(picker->itemText(1), "Delete Immediately");
        QCOMPARE(view->findChild<QLabel*>("deletionModeDetail")->text(),
                 "Safer option. Files can still be restored from Trash.");
        picker->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated, so the signal is emitted by hand, as a user's
        // choice would emit it.
        Q_EMIT picker->activated(1);
        QCOMPARE(view->findChild<QLabel*>("deletionModeDetail")->text(),
                 "Permanently remove files without using the Trash.");
        // Ticks the box, which the fresh defaults had left unticked.
        view->findChild<QCheckBox*>("showSystemApps")->click();

        // Pending writes finish first, so a second AppSettings on the same defaults reads the new
        // values.
        graph.defaults->waitForPendingChanges();
        const AppSettings reread(graph.defaults, {});
        QCOMPARE(reread.deletionMode(), DeletionMode::deleteImmediately);
        QCOMPARE(reread.showSystemApps(), true);
        // A change made elsewhere shows at once.
        graph.settings->setDeletionMode(DeletionMode::moveToTrash);
        QCOMPARE(picker->currentIndex(), 0);
    }

    void excludedLeftovers() {
        Graph graph;
        const QString b = graph.dir.path() + "/home/Library/Caches/b.cache";
        const QString a = graph.dir.path() + "/home/Library/Logs/a.log";
        // Set in descending order to show that the list sorts them.
        graph.settings->setExcludedLeftoverPaths({b, a});
        auto view = graph.view();
        const auto rows = [&] {
            QStringList paths;
            for (QWidget* row : view->findChildren<QWidget*>("excludedPathRow"))
                paths.append(row->property("path").toString());
            return paths;
        };
        QCOMPARE(rows(), (QStringList{b, a})); // ascending order: ".../Caches/..." before ".../Logs/..."
        // The first row's name label shows only the file name of its path.
        QCOMPARE(view->findChild<QLabel*>("excludedName")->text(), "b.cache");
        QCOMPARE(view->findChild<QLabel*>("excludedCount")->text(), "2 excluded path(s)");
        QVERIFY(shown(view.get(), "excludedFootnote"));
        // Each row's buttons are named after its path, and described by it.
        const auto names = [&](const char* button) {
            QStringList list;
            for (QPushButton* each : view->findChildren<QPushButton*>(button))
                list << each->accessibleName() + " | " + each->accessibleDescription();
            return list;
        };
        // Each button's accessible name uses the row's file name, and its description gives the
        // full path.
        QCOMPARE(names("revealExcluded"), (QStringList{"Reveal b.cache | " + b, "Reveal a.log | " + a}));
        QCOMPARE(names("removeExcluded"), (QStringList{"Remove b.cache | " + b, "Remove a.log | " + a}));

        // The second Reveal belongs to a.log, because the rows are sorted.
        view->findChildren<QPushButton*>("revealExcluded").at(1)->click();
        QCOMPARE(graph.revealed, QList<QUrl>{QUrl::fromLocalFile(a)});
        // The first Remove deletes b.cache, leaving only a.log, and the change is written to the
        // defaults.
        view->findChildren<QPushButton*>("removeExcluded").at(0)->click();
        QCOMPARE(rows(), QStringList{a});
        graph.defaults->waitForPendingChanges();
        QCOMPARE(AppSettings(graph.defaults, {}).excludedLeftoverPaths(), QStringList{a});
        QCOMPARE(view->findChild<QLabel*>("excludedCount")->text(), "1 excluded path(s)");

        // Two paths again, so Clear has more than one row to remove.
        graph.settings->setExcludedLeftoverPaths({a, b});
        view->findChild<QPushButton*>("clearExclusions")->click();
        QCOMPARE(rows(), QStringList());
        graph.defaults->waitForPendingChanges();
        QCOMPARE(AppSettings(graph.defaults, {}).excludedLeftoverPaths(), QStringList());
        QCOMPARE(view->findChild<QLabel*>("noExcludedPaths")->text(),
                 "No leftover paths are currently excluded from scans.");
        // With no paths left, the Clear button and the count label are gone, but the footnote
        // stays.
        QVERIFY(!view->findChild<QPushButton*>("clearExclusions"));
        QVERIFY(!view->findChild<QLabel*>("excludedCount"));
        QVERIFY(shown(view.get(), "excludedFootnote"));
    }

    // A path removed with the keyboard leaves the focus on the next row's Remove, or on the one before
    // when it was the last row, not on the tab bar.
    void removingAnExclusionByKeyboardKeepsTheFocusInTheList() {
        Graph graph;
        const QString caches = graph.dir.path() + "/home/Library/Caches/";
        graph.settings->setExcludedLeftoverPaths({caches + "a", caches + "b", caches + "c"});
        auto view = graph.view();
        // Shown directly, so this view's status read is not counted for the destructor's wait.
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // Finds a row's Remove button by its accessible name, "Remove" plus the file name.
        const auto removeButton = [&](const QString& name) {
            for (QPushButton* button : view->findChildren<QPushButton*>("removeExcluded")) {
                if (button->accessibleName() == "Remove " + name)
                    return button;
            }
            // The cast gives the lambda a single return type.
            return static_cast<QPushButton*>(nullptr);
        };
        const auto pressWithKeyboard = [&](const QString& name) {
            QPushButton* button = removeButton(name);
            QVERIFY(button);
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(button->hasFocus());
            // Space presses the focused button, as the keyboard does.
            QTest::keyClick(button, Qt::Key_Space);
        };
        // Removing the middle row, b, moves the focus to the next row's button, c.
        pressWithKeyboard("b");
        QTRY_COMPARE(view->findChildren<QPushButton*>("removeExcluded").size(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), removeButton("c"));
        // c is now the last row, so the focus goes back to a.
        pressWithKeyboard("c");
        QTRY_COMPARE(view->findChildren<QPushButton*>("removeExcluded").size(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), removeButton("a"));
    }

    void excludedPathsWithMarkupAreShownAsWritten_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("tags") << "<b>Bold <i>name.txt";
        QTest::newRow("entities") << "a &lt;b&gt; c";
    }
    void excludedPathsWithMarkupAreShownAsWritten() {
        QFETCH(QString, name);
        Graph graph(AccessModeOverride::securityScopedBookmarks);
        const QString path = graph.dir.path() + "/home/Library/Caches/" + name;
        graph.settings->setExcludedLeftoverPaths({path});
        auto view = graph.view();
        auto* shownName = view->findChild<QLabel*>("excludedName");
        auto* shownPath = view->findChild<QLabel*>("excludedPath");
        // The texts match the literal name, so tags are not rendered and entities are not decoded.
        QCOMPARE(shownName->text(), name);
        QCOMPARE(shownPath->text(), path);
        // Every text of every tab, data or not, is plain: none is ever read as markup.
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->pixmap().isNull())
                QVERIFY2(label->textFormat() == Qt::PlainText,
                         qPrintable(label->objectName() + ": " + label->text()));
    }

    void libraryAccessByMode_data() {
        QTest::addColumn<bool>("bookmarks");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("bookmarkRow");
        // Direct access reads as Automatic and shows no bookmark row or buttons; bookmark access
        // is Not Granted until a grant, then Granted, with the bookmark row.
        QTest::newRow("direct") << false << false << "Automatic" << false;
        QTest::newRow("bookmarks, none yet") << true << false << "Not Granted" << false;
        QTest::newRow("bookmarks, granted") << true << true << "Granted" << true;
    }
    void libraryAccessByMode() {
        QFETCH(bool, bookmarks);
        QFETCH(bool, grant);
        QFETCH(QString, status);
        QFETCH(bool, bookmarkRow);
        Graph graph(bookmarks ? AccessModeOverride::securityScopedBookmarks : AccessModeOverride::direct);
        const QString library = graph.dir.path() + "/home/Library";
        // The open panel returns the Library folder at once, so a grant needs no dialog.
        graph.permissionManager->setOpenPanel(
            [library](const OpenPanelRequest&) -> QCoro::Task<std::optional<QUrl>> {
                co_return QUrl::fromLocalFile(library);
            });
        auto view = graph.view();
        // The Permissions tab.
        view->tabs()->setCurrentIndex(1);
        graph.show(view.get());
        if (grant) {
            buttonNamed(view.get(), "Grant / Refresh Access")->click();
            QTRY_COMPARE(valueText(view.get(), "libraryAccessStatus"), status);
        }
        // Checked for every row, whether or not a grant was made.
        QTRY_COMPARE(valueText(view.get(), "libraryAccessStatus"), status);
        QTRY_COMPARE(shown(view.get(), "libraryBookmark"), bookmarkRow);
        if (bookmarkRow) {
            QCOMPARE(valueText(view.get(), "libraryBookmark"), library);
            // The bookmarked path can be selected with the mouse.
            QVERIFY(view->findChild<QLabel*>("libraryBookmarkValue")->textInteractionFlags() &
                    Qt::TextSelectableByMouse);
        }
        // The grant and stop buttons exist only in bookmark mode.
        QCOMPARE(bool(buttonNamed(view.get(), "Grant / Refresh Access")), bookmarks);
        QCOMPARE(bool(buttonNamed(view.get(), "Stop Access")), bookmarks);
        bool directText = false;
        for (QLabel* label : view->findChildren<QLabel*>())
            directText = directText || label->text().startsWith("This direct-distribution build");
        QCOMPARE(directText, !bookmarks);

        if (grant) {
            buttonNamed(view.get(), "Stop Access")->click();
            QTRY_COMPARE(valueText(view.get(), "libraryAccessStatus"), "Not Granted");
            // Stopping access keeps the bookmark row shown.
            QVERIFY(shown(view.get(), "libraryBookmark"));
            // A second Stop on access that is already stopped leaves the status at Not Granted.
            buttonNamed(view.get(), "Stop Access")->click();
            QTest::qWait(20);
            QCOMPARE(valueText(view.get(), "libraryAccessStatus"), "Not Granted");
        }
    }

    void helperStates_data() {
        QTest::addColumn<QString>("isEnabled");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        // The text that systemctl reports, the expected status, and a message checked only when
        // one is given.
        QTest::newRow("not registered") << "disabled"
                                        << "Disabled"
                                        << "";
        QTest::newRow("needs approval") << "masked"
                                        << "Needs Approval"
                                        << "";
        QTest::newRow("unavailable") << "not-found"
                                     << "Unavailable"
                                     << "Admin Helper could not be found in the app bundle.";
    }
    void helperStates() {
        QFETCH(QString, isEnabled);
        QFETCH(QString, status);
        QFETCH(QString, message);
        Graph graph(AccessModeOverride::direct, isEnabled);
        auto view = graph.view();
        // Before the first read completes, the status shows Checking.
        QCOMPARE(valueText(view.get(), "helperStatus"), "Checking");
        QTRY_COMPARE(valueText(view.get(), "helperStatus"), status);
        // The message label always mirrors the manager's detail message.
        QCOMPARE(view->findChild<QLabel*>("helperMessage")->text(), graph.helperManager->detailMessage());
        if (!message.isEmpty())
            QCOMPARE(view->findChild<QLabel*>("helperMessage")->text(), message);
        // The toggle offers to enable the helper in all three states.
        QCOMPARE(view->findChild<QPushButton*>("toggleHelper")->text(), "Enable Admin Helper");
    }

    void updatesTab_data() {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("configured");
        QTest::newRow("no feed") << QVariantMap() << false;
        QTest::newRow("feed") << QVariantMap{{"SUFeedURL", "https://updates.example.com/appcast.xml"}}
                              << true;
    }
    void updatesTab() {
        QFETCH(QVariantMap, info);
        QFETCH(bool, configured);
        // The info map decides whether the updater has a feed.
        Graph graph(AccessModeOverride::direct, "disabled", info);
        auto view = graph.view();
        view->tabs()->setCurrentIndex(2);
        auto* check = view->findChild<QPushButton*>("checkForUpdates");
        QCOMPARE(check->text(), "Check for Updates…");
        // Straight after construction the check button is disabled, with or without a feed.
        QVERIFY(!check->isEnabled());
        QCOMPARE(shown(view.get(), "updatesNotConfigured"), !configured);
        // The feed and automatic-check rows and the open-feed button exist only when a feed is
        // configured.
        QCOMPARE(bool(view->findChild<QWidget*>("updateFeed")), configured);
        QCOMPARE(bool(view->findChild<QWidget*>("automaticChecks")), configured);
        QCOMPARE(bool(view->findChild<QPushButton*>("openUpdateFeed")), configured);
        if (!configured) {
            QCOMPARE(view->findChild<QLabel*>("updatesNotConfigured")->text(),
                     "Brivane Update is not configured for this build yet. Add a feed URL and public key to "
                     "enable "
                     "updates.");
            // Still disabled a little later, when there is no feed.
            QTest::qWait(20);
            QVERIFY(!check->isEnabled());
            return;
        }
        QCOMPARE(valueText(view.get(), "updateFeed"), "https://updates.example.com/appcast.xml");
        // With a feed, the button becomes enabled later.
        QTRY_VERIFY(check->isEnabled());
        QCOMPARE(valueText(view.get(), "automaticChecks"), "Enabled");
        // A change made on the updater itself shows on the tab.
        graph.updater->updaterController()->updater().setAutomaticallyChecksForUpdates(false);
        QTRY_COMPARE(valueText(view.get(), "automaticChecks"), "Disabled");
        view->findChild<QPushButton*>("openUpdateFeed")->click();
        // The open-feed button passes the feed URL to the open-URL action.
        QCOMPARE(graph.opened, QList<QUrl>{QUrl("https://updates.example.com/appcast.xml")});
    }

    void advancedRevealsContainers() {
        Graph graph;
        auto view = graph.view();
        // Both reveal buttons point into the home's Library, each path ending with a slash.
        view->findChild<QPushButton*>("revealContainers")->click();
        view->findChild<QPushButton*>("revealGroupContainers")->click();
        QCOMPARE(graph.revealed.size(), 2);
        QCOMPARE(graph.revealed.at(0).toLocalFile(), graph.dir.path() + "/home/Library/Containers/");
        QCOMPARE(graph.revealed.at(1).toLocalFile(), graph.dir.path() + "/home/Library/Group Containers/");
    }

    // "Open Login Items", with no such pane on this system, says so over the settings window; where an
    // opener is installed it opens that.
    void openLoginItemsWithoutAPaneSaysSo() {
        Graph graph;
        auto view = graph.view();
        // Both tabs have the button, and each shows the same alert.
        for (const char* page : {"advancedTab", "permissionsTab"}) {
            QWidget* tab = view->findChild<QWidget*>(page);
            QVERIFY(tab);
            tab->findChild<QPushButton*>("openLoginItems")->click();
            QMessageBox* alert = view->findChild<QMessageBox*>("alert");
            QVERIFY(alert);
            QCOMPARE(alert->informativeText(), LoginItemsPane::unavailableMessage());
            // The alert is modal to the settings window only.
            QCOMPARE(alert->windowModality(), Qt::WindowModal);
            // Deleted so the next lookup finds a new alert, and the last check finds none.
            delete alert;
        }
        int opened = 0;
        ServiceManager::setLoginItemsOpener([&] { ++opened; });
        view->findChild<QWidget*>("advancedTab")->findChild<QPushButton*>("openLoginItems")->click();
        // Cleared straight away, so no later call reaches this lambda and its reference to a local
        // counter.
        ServiceManager::setLoginItemsOpener({});
        QCOMPARE(opened, 1);
        QVERIFY(!view->findChild<QMessageBox*>("alert"));
    }

    void aboutVersion_data() {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("version");
        // A missing or non-string version reads as 1.0, while an empty string is kept as it is.
        QTest::newRow("2.3") << QVariantMap{{"CFBundleShortVersionString", "2.3"}} << "Version 2.3";
        QTest::newRow("missing") << QVariantMap() << "Version 1.0";
        QTest::newRow("not a string")
            << QVariantMap{{"CFBundleShortVersionString", qint64(2)}} << "Version 1.0";
        QTest::newRow("empty") << QVariantMap{{"CFBundleShortVersionString", ""}} << "Version ";
    }
    void aboutVersion() {
        QFETCH(QVariantMap, info);
        QFETCH(QString, version);
        Graph graph;
        // Replaced before view(), which takes the bundle's address.
        graph.bundle = Bundle(info);
        auto view = graph.view();
        QCOMPARE(view->findChild<QLabel*>("aboutVersion")->text(), version);
        QCOMPARE(view->findChild<QLabel*>("aboutName")->text(), "Brivane Virur");
    }

    void resetOnboarding() {
        Graph graph;
        graph.settings->setHasCompletedOnboarding(true);
        auto view = graph.view();
        auto* reset = view->findChild<QPushButton*>("resetOnboarding");
        // One click clears the flag, and the change is written to the defaults.
        reset->click();
        QCOMPARE(graph.settings->hasCompletedOnboarding(), false);
        graph.defaults->waitForPendingChanges();
        QCOMPARE(AppSettings(graph.defaults, {}).hasCompletedOnboarding(), false);
        // A second click on a flag that is already cleared leaves it cleared.
        reset->click();
        QCOMPARE(graph.settings->hasCompletedOnboarding(), false);
    }
};

BV_TEST_MAIN(SettingsViewTest)
#include "tst_SettingsView.moc"
