/*
 * Drives an AppListView through a Fixture that plays the presenter. Each test builds Inputs from
 * the fixture's state, constructs the view, works its children found by object name, and checks
 * what the view wrote back into the fixture's bindings and callbacks. The view's rows and lines
 * change only when a test calls setInputs with fresh Inputs. Refresh and drop callbacks are
 * coroutine tasks that record into the fixture, and tests wait for them with QTRY because the view
 * runs them outside the triggering event. Tests of painting, focus, accessibility and drag events
 * first show the window and wait until it is exposed.
 */
#include "TestSupport.h"

#include "views/main/AppListModel.h"
#include "views/main/AppListView.h"
#include "views/main/AppRowDelegate.h"
#include "views/main/EmptyStateView.h"
#include "views/widgets/ElidedLabel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Builds count records named "App 0", "App 1" and so on, with ids under /Applications and sizes of
// 1000 times (i + 1), so App 0 is 1000 and App 2 is 3000; no icon is set.
SharedApps apps(int count) {
    SharedApps list;
    for (int i = 0; i < count; ++i) {
        InstalledApp app;
        app.id = QStringLiteral("/Applications/App %1.app").arg(i);
        app.name = QStringLiteral("App %1").arg(i);
        // Every size here is positive, so no row waits for its size; tests that want the spinner
        // set a size to -1 afterwards.
        app.size = 1000 * (i + 1);
        list << app;
    }
    return list;
}

// A presenter's state with the calls the view makes into it.
struct Fixture {
    // Holds nullopt until a test sets it; the view's writes through selectedAppID land here, so a
    // test can read back what the view selected.
    std::optional<QString> selected;
    QString search;
    SortOrder order = SortOrder::name;
    // order keeps only the latest write, while writtenOrders keeps every write in sequence, so a
    // test can tell one write from several.
    QList<SortOrder> writtenOrders;
    // refreshes counts runs of onRefresh; drops keeps each URL handed to onDropApplication, in the
    // order received.
    int refreshes = 0;
    QList<QUrl> drops;

    // visibleAppCount comes from shown.size() but totalAppCount is passed separately, so a test
    // can show 7 of 120 without building 120 records.
    AppListView::Inputs inputs(const SharedApps& shown, qint64 total) {
        AppListView::Inputs in;
        in.apps = shown;
        in.visibleAppCount = shown.size();
        in.totalAppCount = total;
        // Every getter and setter captures this, so the fixture must outlive any view built from
        // these inputs; each test declares the fixture before the view, so the view is destroyed
        // first.
        in.selectedAppID = {[this] { return selected; },
                            [this](const std::optional<QString>& id) { selected = id; }};
        in.searchText = {[this] { return search; }, [this](const QString& text) { search = text; }};
        in.sortOrder = {[this] { return order; },
                        [this](const SortOrder& o) {
                            order = o;
                            writtenOrders << o;
                        }};
        // The coroutine completes as soon as it starts; the count rises only when the view
        // actually runs the task.
        in.onRefresh = [this]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        in.onDropApplication = [this](QUrl url) -> QCoro::Task<> {
            drops << url;
            co_return;
        };
        return in;
    }
};

// Searches the whole subtree by object name; a missing name ends the run through qFatal and names
// the child, rather than failing one case.
template <typename T> T* child(const QWidget& view, const char* name) {
    T* found = view.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Returns a new QMimeData that the caller owns; the drag and drop events built from it do not take
// ownership, so drops holds it in a unique_ptr.
QMimeData* uriList(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

// Each private slot is one test; a slot ending in _data fills the table that the slot of the same
// name reads row by row with QFETCH.
class AppListViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The count line always; the filtered line only while a search text is entered (spaces count) and
    // something matches. Nothing listed: the empty state with its "Rescan" button, or, when a search
    // matched nothing, one that says so.
    void countLines_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("filteredShown");
        QTest::addColumn<QString>("filtered");
        QTest::addColumn<QString>("placeholder");
        // An empty search hides the filtered line even though shown equals total.
        QTest::newRow("no search") << "" << 120 << 120 << false << "" << "";
        QTest::newRow("seven match") << "pro" << 7 << 120 << true << "7 / 120 applications" << "";
        // A lone space counts as a search, so the filtered line shows "120 / 120" although nothing
        // was filtered out.
        QTest::newRow("a space") << " " << 120 << 120 << true << "120 / 120 applications" << "";
        // Zero shown out of 120 known picks the no-matches placeholder rather than the empty
        // state.
        QTest::newRow("nothing matches") << "zzz" << 0 << 120 << false << "" << "noMatchesState";
        QTest::newRow("nothing known") << "" << 0 << 0 << false << "" << "emptyState";
        // With nothing known, the empty state is picked even under a search, and the filtered line
        // still shows "0 / 0".
        QTest::newRow("nothing known, a search") << "zzz" << 0 << 0 << true << "0 / 0 applications"
                                                 << "emptyState";
    }
    void countLines() {
        QFETCH(QString, search);
        QFETCH(int, shown);
        QFETCH(int, total);
        QFETCH(bool, filteredShown);
        QFETCH(QString, filtered);
        QFETCH(QString, placeholder);
        Fixture f;
        f.search = search;
        // isVisibleTo judges visibility relative to the view, so these checks need no shown
        // window.
        AppListView view(f.inputs(apps(shown), total));
        QCOMPARE(child<ElidedLabel>(view, "totalCount")->fullText(),
                 QStringLiteral("%1 applications").arg(total));
        QCOMPARE(child<ElidedLabel>(view, "filteredCount")->isVisibleTo(&view), filteredShown);
        if (filteredShown)
            QCOMPARE(child<ElidedLabel>(view, "filteredCount")->fullText(), filtered);
        // Each placeholder is compared with the expected name, so an empty placeholder requires
        // both to be hidden, and a named one requires the other to be hidden.
        for (const char* name : {"emptyState", "noMatchesState"})
            QCOMPARE(child<EmptyStateView>(view, name)->isVisibleTo(&view), placeholder == QLatin1String(name));
        // The rows follow the apps passed in, whatever the total says.
        QCOMPARE(view.list()->model()->rowCount(), shown);
    }

    // Typing writes the binding; the line appears once the presenter hands the text back, and goes
    // when the text is emptied.
    void typingWritesTheSearchText() {
        Fixture f;
        AppListView view(f.inputs(apps(3), 3));
        auto* field = child<QLineEdit>(view, "searchField");
        QCOMPARE(field->placeholderText(), QStringLiteral("Search applications"));
        // The setter runs during the key press, so f.search already holds "a"; the next inputs
        // pass one app of three, as a presenter filtering on "a" would.
        QTest::keyClicks(field, QStringLiteral("a"));
        QCOMPARE(f.search, QStringLiteral("a"));
        view.setInputs(f.inputs(apps(1), 3));
        QVERIFY(child<ElidedLabel>(view, "filteredCount")->isVisibleTo(&view));
        // Clearing the field writes an empty QString through the setter.
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(f.search, QString());
        view.setInputs(f.inputs(apps(3), 3));
        QVERIFY(!child<ElidedLabel>(view, "filteredCount")->isVisibleTo(&view));
    }

    // While scanning: the bar shows the progress and the status line; during a first scan with nothing
    // known yet the empty state shows as well.
    void progressRowWhileScanning() {
        Fixture f;
        // The inputs are kept in a variable so the same set can be changed and passed again; with
        // zero apps and zero total the view starts in its empty state.
        AppListView::Inputs in = f.inputs({}, 0);
        AppListView view(in);
        QVERIFY(!child<QWidget>(view, "scanProgressRow")->isVisibleTo(&view));
        in.isScanning = true;
        in.scanProgress = 0.25;
        in.scanStatusText = QStringLiteral("Scanning Applications…");
        view.setInputs(in);
        QVERIFY(child<QWidget>(view, "scanProgressRow")->isVisibleTo(&view));
        auto* bar = child<QProgressBar>(view, "scanProgress");
        // Whatever range the bar uses, value over maximum must come out to exactly 0.25.
        QCOMPARE(double(bar->value()) / bar->maximum(), 0.25);
        QCOMPARE(child<ElidedLabel>(view, "scanStatus")->fullText(),
                 QStringLiteral("Scanning Applications…"));
        QVERIFY(view.findChild<EmptyStateView*>()->isVisibleTo(&view));
    }

    // The spinner turns while a size is unknown, and each list turns its own: a tick of one list does
    // not move the other's step.
    void eachListTurnsItsOwnSpinner() {
        Fixture f;
        SharedApps sizing = apps(1);
        // A size of -1 marks it as unknown, which starts the spinner timer in each view built from
        // these inputs.
        sizing[0].edit().size = -1;
        AppListView first(f.inputs(sizing, 1));
        AppListView second(f.inputs(sizing, 1));
        auto* firstTimer = child<QTimer>(first, "spinnerTimer");
        auto* secondTimer = child<QTimer>(second, "spinnerTimer");
        QVERIFY(firstTimer->isActive());
        QVERIFY(secondTimer->isActive());
        // The test ticks them itself.
        firstTimer->stop();
        secondTimer->stop();
        // Ticking first, second, first leaves phases 2 and 1, which shows that each view's
        // delegate holds its own step.
        for (QTimer* timer : {firstTimer, secondTimer, firstTimer})
            QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(first.rowDelegate()->spinnerPhase(), 2);
        QCOMPARE(second.rowDelegate()->spinnerPhase(), 1);
        // It stops once every size is known.
        first.setInputs(f.inputs(sizing, 1));
        QVERIFY(firstTimer->isActive());
        // apps(1) carries a size of 1000, so with every size known the timer stops.
        first.setInputs(f.inputs(apps(1), 1));
        QVERIFY(!firstTimer->isActive());
    }

    // A tick of the spinner redraws the rows on screen that wait for their size, not the whole list.
    void spinnerRedrawsOnlyTheRowsThatWait() {
        Fixture f;
        SharedApps shown = apps(40);
        for (const int row : {2, 5})
            shown[row].edit().size = -1;
        AppListView view(f.inputs(shown, 40));
        view.resize(340, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* timer = child<QTimer>(view, "spinnerTimer");
        timer->stop();
        QWidget* viewport = view.list()->viewport();
        // Before layout, indexAt returns an invalid index whose row is -1, which is truthy, so
        // this retries until row 0 sits at the top left.
        QTRY_VERIFY(!view.list()->indexAt(QPoint(4, 4)).row()); // laid out and drawn
        // Flushes paints left over from showing, so the filter records only what the tick causes.
        QCoreApplication::processEvents();

        // Adds up the region of every paint event on the viewport; returning false lets each paint
        // go through.
        struct Painted : QObject {
            QRegion region;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } painted;
        viewport->installEventFilter(&painted);
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QTRY_VERIFY(!painted.region.isEmpty());
        // Collects any further paints that arrive after the first one.
        QCoreApplication::processEvents();
        QRegion waiting;
        for (const int row : {2, 5})
            waiting += view.list()->visualRect(view.list()->model()->index(row, 0));
        // Any painted pixel outside the rects of rows 2 and 5 fails, and the message gives the
        // height of the excess.
        QVERIFY2((painted.region - waiting).isEmpty(),
                 qPrintable(QStringLiteral("drew %1 px beyond the waiting rows")
                                .arg((painted.region - waiting).boundingRect().height())));
        // The repaint must also reach the waiting rows, so an empty or misplaced repaint fails
        // too.
        QVERIFY(painted.region.intersects(waiting.boundingRect()));
    }

    // The rescan button, the empty state's "Rescan" and the refresh action each start onRefresh; two
    // presses start two runs.
    void everyRefreshStartsOnRefresh() {
        Fixture f;
        AppListView view(f.inputs({}, 0));
        auto* rescan = child<QAbstractButton>(view, "rescanButton");
        QCOMPARE(rescan->accessibleName(), QStringLiteral("Rescan Applications"));
        QCOMPARE(rescan->toolTip(), QStringLiteral("Rescan Applications"));
        QTest::mouseClick(rescan, Qt::LeftButton);
        QTest::mouseClick(rescan, Qt::LeftButton);
        QCOMPARE(f.refreshes, 0); // started as tasks of their own, not inside the click
        // Two quick clicks must give two runs, not one merged run; QTRY_COMPARE spins the event
        // loop until both tasks have run.
        QTRY_COMPARE(f.refreshes, 2);
        // With no apps known, the empty state is shown and carries its action button.
        auto* button = view.findChild<EmptyStateView*>()->actionButton();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Rescan"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(f.refreshes, 3);
        // F5 reaches the list only once the window is shown and the list has focus.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.list()->setFocus();
        QTest::keyClick(view.list(), Qt::Key_F5);
        QTRY_COMPARE(f.refreshes, 4);
    }

    // Choosing "Size" writes size into the binding; the rows change only through new inputs.
    void sortMenuWritesTheBinding() {
        Fixture f;
        AppListView view(f.inputs(apps(3), 3));
        auto* picker = child<QComboBox>(view, "sortPicker");
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->itemText(0), QStringLiteral("Name"));
        QCOMPARE(picker->itemText(1), QStringLiteral("Size"));
        QCOMPARE(picker->itemText(2), QStringLiteral("Date"));
        QCOMPARE(picker->currentText(), QStringLiteral("Name"));
        // Key_Down moves the picker from Name to Size, which must write the binding exactly once.
        QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(f.writtenOrders, QList<SortOrder>{SortOrder::size});
        QCOMPARE(view.listModel()->app(0).name, QStringLiteral("App 0"));
        // The picker reads the order from the getter when new inputs arrive, so it shows Date
        // without any user action.
        f.order = SortOrder::date;
        view.setInputs(f.inputs(apps(3), 3));
        QCOMPARE(picker->currentText(), QStringLiteral("Date"));
    }

    // Selecting a row writes its id; the binding's id selects its row; rows are named by the
    // application for screen readers.
    void selection() {
        Fixture f;
        // The binding's id at construction selects row 2 before any user action.
        f.selected = QStringLiteral("/Applications/App 2.app");
        AppListView view(f.inputs(apps(4), 4));
        QCOMPARE(view.list()->currentIndex().row(), 2);
        // Changing the current index writes that row's id back through the setter.
        view.list()->setCurrentIndex(view.listModel()->index(1));
        QCOMPARE(f.selected, std::optional<QString>(QStringLiteral("/Applications/App 1.app")));
        // A nullopt id with new inputs must clear the selection itself, not merely move the
        // current index.
        f.selected = std::nullopt;
        view.setInputs(f.inputs(apps(4), 4));
        QVERIFY(view.list()->selectionModel()->selectedRows().isEmpty());

        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.list());
        QVERIFY(list);
        QStringList names;
        // Children in other roles are skipped, so only the rows' names are compared.
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface* item = list->child(i); item && item->role() == QAccessible::ListItem)
                names << item->text(QAccessible::Name);
        QCOMPARE(names, (QStringList{"App 0", "App 1", "App 2", "App 3"}));
    }

    // Screen readers reach the controls by name through the accessibility tree and press them there.
    void accessibleControls() {
        Fixture f;
        AppListView view(f.inputs({}, 0));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QHash<QString, QAccessibleInterface*> byName;
        // Held in a std::function so the lambda can call itself; a repeated name keeps the node
        // met last.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            if (!node)
                return;
            if (!node->text(QAccessible::Name).isEmpty())
                byName.insert(node->text(QAccessible::Name), node);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(&view));
        QVERIFY(byName.contains(QStringLiteral("Search applications")));
        QCOMPARE(byName.value(QStringLiteral("Search applications"))->role(), QAccessible::EditableText);
        QVERIFY(byName.contains(QStringLiteral("Sort")));
        // With no apps both rescan buttons are on screen; each press must start one refresh, for
        // two in all.
        for (const QString& name : {QStringLiteral("Rescan Applications"), QStringLiteral("Rescan")}) {
            QAccessibleInterface* button = byName.value(name);
            QVERIFY2(button, qPrintable(name));
            QCOMPARE(button->role(), QAccessible::Button);
            QVERIFY(button->actionInterface());
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        QTRY_COMPARE(f.refreshes, 2);
    }

    // A drop of several URLs hands on only the first file URL, in a task of its own; a drag without a
    // file URL is refused and never highlights the list.
    void drops_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QUrl>("handedOn");
        QTest::addColumn<bool>("overEmptyState");
        const QUrl first = QUrl::fromLocalFile(QStringLiteral("/Applications/First.app"));
        // Only the first file URL is handed on; the second bundle and the text file are ignored.
        QTest::newRow("three files") << QList<QUrl>{first,
                                                    QUrl::fromLocalFile(QStringLiteral("/b/Second.app")),
                                                    QUrl::fromLocalFile(QStringLiteral("/c/notes.txt"))}
                                     << true << first << false;
        QTest::newRow("over the empty state")
            << QList<QUrl>{first, QUrl::fromLocalFile(QStringLiteral("/b/Second.app"))} << true << first
            << true;
        // The web link is skipped and the file URL after it is chosen.
        QTest::newRow("web link before a file")
            << QList<QUrl>{QUrl(QStringLiteral("https://example.com/x.app")), first} << true << first
            << false;
        // A file URL is handed on whatever it names; nothing checks for a bundle.
        QTest::newRow("not a bundle is still handed on")
            << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/c/notes.txt"))} << true
            << QUrl::fromLocalFile(QStringLiteral("/c/notes.txt")) << false;
        // No file URL at all: the drag is refused and handedOn stays an empty QUrl, unused.
        QTest::newRow("web link only")
            << QList<QUrl>{QUrl(QStringLiteral("https://example.com"))} << false << QUrl() << false;
    }
    void drops() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, accepted);
        QFETCH(QUrl, handedOn);
        QFETCH(bool, overEmptyState);
        Fixture f;
        // Zero shown rows replaces the list with a placeholder, which becomes the target; the
        // isVisible check guards that the chosen target is on screen.
        AppListView view(f.inputs(apps(overEmptyState ? 0 : 2), 2));
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget* target = overEmptyState ? static_cast<QWidget*>(view.findChild<EmptyStateView*>())
                                         : view.list()->viewport();
        QVERIFY(target->isVisible());
        std::unique_ptr<QMimeData> data(uriList(urls));
        const QPoint at = target->rect().center();
        // Enter and drop share the same point and data; whether enter is accepted must match
        // whether the view highlights itself.
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QCOMPARE(view.isDropTargeted(), accepted);
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        // The highlight is cleared after the drop whether it was accepted or not.
        QVERIFY(!view.isDropTargeted());
        QCOMPARE(f.drops.size(), 0); // not inside the drop itself
        if (accepted)
            QTRY_COMPARE(f.drops, QList<QUrl>{handedOn});
        else {
            // Waits briefly so a stray task would have had the chance to run before the list is
            // checked for being empty.
            QTest::qWait(20);
            QVERIFY(f.drops.isEmpty());
        }
    }

    // Text that reads like a path but carries no URL is refused at drag enter, and the view is
    // never highlighted.
    void plainTextIsRefused() {
        Fixture f;
        AppListView view(f.inputs(apps(2), 2));
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QMimeData text;
        text.setText(QStringLiteral("/Applications/Looks Like A Path.app"));
        QDragEnterEvent enter(view.list()->viewport()->rect().center(), Qt::CopyAction, &text, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(view.list()->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QVERIFY(!view.isDropTargeted());
    }
};

// The .moc include that follows builds the meta-object for the Q_OBJECT class declared in this
// .cpp.
BV_TEST_MAIN(AppListViewTest)
#include "tst_AppListView.moc"
