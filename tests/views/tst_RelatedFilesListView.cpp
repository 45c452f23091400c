/*
 * Checks the related-files list at three levels. First, the free function relatedFileGroups and
 * its grouping and ordering. Then RelatedFilesModel, run under Qt's model tester. Last, the
 * RelatedFilesListView widget: its height, collapsing, clicks, hover, keyboard, accessibility and
 * behaviour with many rows. The helpers build RelatedFile values and record every toggle and
 * reveal callback into a shared Calls record. They host the list either on its own at 640 wide or
 * inside a shorter QScrollArea, as the pane does. The default locale is fixed to US English first,
 * because the collation and the formatted byte counts the tests compare depend on it.
 */
#include "SchemeTestSupport.h"
#include "TestSupport.h"

#include "views/main/FadingToolButton.h"
#include "views/main/RelatedFileGroups.h"
#include "views/main/RelatedFileRowDelegate.h"
#include "views/main/RelatedFilesListView.h"
#include "views/main/RelatedFilesModel.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/ElidedLabel.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

// Registers RelatedFile with Qt's meta-type system, so the data-driven columns can hold a
// QList<RelatedFile>.
Q_DECLARE_METATYPE(RelatedFile)

namespace {

// Builds a leftover at a local path with the given kind, a size of 1000 bytes and no tick unless
// told otherwise.
RelatedFile leftover(const QString& path, FileType type, qint64 size = 1000, bool selected = false) {
    RelatedFile file;
    file.url = QUrl::fromLocalFile(path);
    file.type = type;
    file.size = size;
    file.isSelected = selected;
    return file;
}

// Returns each leftover's URL path in list order, so the sort order can be compared as plain
// strings.
QStringList paths(const QList<RelatedFile>& files) {
    QStringList result;
    for (const RelatedFile& file : files)
        result << file.url.path();
    return result;
}

// Every call the list makes back to its owner, in order. Tests read it to see what a click or key
// asked for.
struct Calls {
    QList<std::pair<QUuid, bool>> toggles;
    QList<QUrl> reveals;
};

// Each lambda captures the shared_ptr by value, so the record stays alive for as long as either
// the test or the view holds it.
RelatedFilesListView::ToggleCallback noting(const std::shared_ptr<Calls>& calls) {
    return [calls](const QUuid& id, bool on) { calls->toggles.append({id, on}); };
}
RelatedFilesListView::RevealCallback noted(const std::shared_ptr<Calls>& calls) {
    return [calls](const QUrl& url) { calls->reveals.append(url); };
}

// Sizes the list to exactly its size hint, so every row is on screen and none scrolls inside the
// card. Showing it gives it real geometry for mouse events.
std::unique_ptr<RelatedFilesListView> makeList(const QList<RelatedFile>& files,
                                               const std::shared_ptr<Calls>& calls) {
    auto list = std::make_unique<RelatedFilesListView>(files, noting(calls), noted(calls));
    list->resize(640, list->sizeHint().height());
    list->show();
    return list;
}

// Spreads the leftovers over every FileType in turn: with N kinds, item i goes to kind i mod N.
// The four-digit index keeps the paths within a kind sorted in creation order, and every even item
// is ticked.
QList<RelatedFile> manyLeftovers(int count) {
    QList<RelatedFile> files;
    const auto types = casesOf<FileType>();
    for (int i = 0; i < count; ++i)
        files.append(leftover(QStringLiteral("/h/Library/%1/item-%2")
                                  .arg(rawValue(types[i % types.size()]))
                                  .arg(i, 4, 10, QLatin1Char('0')),
                              types[i % types.size()], 4096, i % 2 == 0));
    return files;
}

// The list inside a scroll area shorter than it, as the detail pane holds it.
struct ScrolledList {
    // Owns the content widget, and through it the list.
    QScrollArea area;
    // Owned by the content's layout; held here only for access.
    RelatedFilesListView* list;

    // The stretch below the list keeps it at its size-hint height instead of filling the area. At
    // 400 high, the area is shorter than a long list, so the outer area is what scrolls.
    explicit ScrolledList(const QList<RelatedFile>& files, const std::shared_ptr<Calls>& calls) {
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        list = new RelatedFilesListView(files, noting(calls), noted(calls));
        stack->addWidget(list);
        stack->addStretch(1);
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.resize(700, 400);
        area.show();
    }
    // The part of the list's content in sight, in the tree's viewport's coordinates.
    QRect seen() const {
        // Maps the area viewport's origin into the tree viewport's coordinates, so the result can
        // be compared directly with visualRect values.
        QWidget* viewport = list->view()->viewport();
        return QRect(viewport->mapFrom(area.viewport(), QPoint(0, 0)), area.viewport()->size());
    }
};

// Where the delegate draws a row of the view.
QRect drawnRow(QTreeView* view, const QModelIndex& index) {
    // Only the rect is filled in; the delegate's static rowRect works out the drawn row from it
    // and the index.
    QStyleOptionViewItem option;
    option.rect = view->visualRect(index);
    return RelatedFileRowDelegate::rowRect(option, index);
}

// Finds a row's accessible child by matching its screen rectangle against the row's visual
// rectangle mapped to global coordinates. Leftovers report as check boxes and headers as tree
// items, so both roles are accepted. Returns nullptr when nothing matches, for example for a row
// of a closed group.
QAccessibleInterface* treeItem(QTreeView* view, const QModelIndex& index) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* child = tree->child(i);
        if (child && (child->role() == QAccessible::TreeItem || child->role() == QAccessible::CheckBox) &&
            child->rect() == QRect(view->viewport()->mapToGlobal(view->visualRect(index).topLeft()),
                                   view->visualRect(index).size()))
            return child;
    }
    return nullptr;
}

} // namespace

class RelatedFilesListViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fixes the locale for every test, since the name order and byte-count text checked below
    // change with it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Each row gives the leftovers in, the group names expected in order, and the paths expected
    // in the first group.
    void groupsAndOrder_data() {
        QTest::addColumn<QList<RelatedFile>>("files");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("firstGroupPaths");
        // These two differ only in case, for the tie rows below.
        const RelatedFile upper = leftover(QStringLiteral("/L/Caches/Foo"), FileType::caches);
        const RelatedFile lower = leftover(QStringLiteral("/L/Caches/foo"), FileType::caches);
        // Groups follow their display names alphabetically, not the order of the input or of the
        // enum. So "Application" comes before "Application Support", and the helper kind sorts as
        // "Other Files".
        QTest::newRow("kinds by display name")
            << QList<RelatedFile>{leftover("/L/Preferences/p", FileType::preferences),
                                  leftover("/L/LaunchAgents/h", FileType::helper),
                                  leftover("/L/Saved Application State/s", FileType::savedState),
                                  leftover("/L/Application Support/a", FileType::applicationSupport),
                                  leftover("/L/Logs/l", FileType::logs),
                                  leftover("/A/x.app", FileType::application),
                                  leftover("/L/Cookies/c", FileType::cookies),
                                  leftover("/L/Group Containers/g", FileType::groupContainers),
                                  leftover("/L/Logs/DiagnosticReports/r", FileType::crashReports),
                                  leftover("/L/Containers/k", FileType::containers),
                                  leftover("/L/Caches/c", FileType::caches)}
            << QStringList{"Application", "Application Support", "Caches",           "Containers",
                           "Cookies",     "Crash Reports",       "Group Containers", "Logs",
                           "Other Files", "Preferences",         "Saved State"}
            << QStringList{"/A/x.app"};
        // Zeta, Beta and alpha come out as alpha, Beta, zeta: case is ignored when paths are
        // compared.
        QTest::newRow("paths without regard to case")
            << QList<RelatedFile>{leftover("/L/Caches/zeta", FileType::caches),
                                  leftover("/L/Caches/Beta", FileType::caches),
                                  leftover("/L/Caches/alpha", FileType::caches)}
            << QStringList{"Caches"} << QStringList{"/L/Caches/alpha", "/L/Caches/Beta", "/L/Caches/zeta"};
        // Paths equal but for case keep the order they came in; this row and the next together
        // show a stable sort, not a rule that prefers lower or upper case.
        QTest::newRow("case-only ties keep their order")
            << QList<RelatedFile>{lower, leftover("/L/Caches/bar", FileType::caches), upper}
            << QStringList{"Caches"} << QStringList{"/L/Caches/bar", "/L/Caches/foo", "/L/Caches/Foo"};
        QTest::newRow("ties the other way round") << QList<RelatedFile>{upper, lower} << QStringList{"Caches"}
                                                  << QStringList{"/L/Caches/Foo", "/L/Caches/foo"};
        // No leftovers give no groups, and the list must still build.
        QTest::newRow("nothing") << QList<RelatedFile>{} << QStringList{} << QStringList{};
    }
    void groupsAndOrder() {
        QFETCH(QList<RelatedFile>, files);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, firstGroupPaths);
        // Checks the grouping function on its own first, then the model the list builds from it.
        const QList<RelatedFileGroup> made = relatedFileGroups(files);
        QStringList names;
        for (const RelatedFileGroup& group : made)
            names << displayName(group.type);
        QCOMPARE(names, groups);
        // The first group's paths are only checked when there is a group at all.
        if (!made.isEmpty())
            QCOMPARE(paths(made.first().files), firstGroupPaths);

        // The list shows the same groups as its top-level rows, each open, with its leftovers under it.
        auto list = makeList(files, std::make_shared<Calls>());
        RelatedFilesModel* model = list->model();
        QStringList shown;
        // Every top-level row is a group header, and each one starts expanded.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex group = model->index(row, 0);
            shown << group.data().toString();
            QVERIFY(list->view()->isExpanded(group));
        }
        QCOMPARE(shown, groups);
        if (!made.isEmpty()) {
            QStringList rows;
            const QModelIndex first = model->index(0, 0);
            for (int row = 0; row < model->rowCount(first); ++row)
                rows << model->index(row, 0, first).data(Qt::AccessibleDescriptionRole).toString();
            QCOMPARE(rows, firstGroupPaths);
        }
    }

    // Under the C locale, which collates by code point, names still go case-insensitively; digits are
    // compared as characters, as application names are.
    void cLocaleOrdersCaseInsensitively() {
        // The locale is put back before any comparison, so a failing QCOMPARE, which returns at
        // once, cannot leave the C locale set for later tests.
        QLocale::setDefault(QLocale::c());
        const QList<RelatedFileGroup> made = relatedFileGroups(
            {leftover("/L/Caches/Zeta", FileType::caches), leftover("/L/Caches/file10", FileType::caches),
             leftover("/L/Caches/alpha", FileType::caches), leftover("/L/Caches/file2", FileType::caches),
             leftover("/L/Preferences/p", FileType::preferences),
             leftover("/L/Caches/Beta", FileType::caches)});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(made.size(), 2);
        // alpha, Beta and Zeta sort without regard to case. file10 comes before file2 because
        // digits compare character by character: '1' is less than '2'.
        QCOMPARE(paths(made.first().files),
                 (QStringList{"/L/Caches/alpha", "/L/Caches/Beta", "/L/Caches/file10", "/L/Caches/file2",
                              "/L/Caches/Zeta"}));
    }

    // The model under Qt's tester through every kind of change the pane makes: a tick and a size in
    // place, a rescan with other leftovers, a kind that comes and goes, nothing at all.
    void modelPassesTheModelTester() {
        RelatedFilesModel model;
        // Breaks on any model rule the tester finds, as a QtTest failure in this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Caches holds 1,000,000 + 2,000,000 + 500,000 = 3,500,000 bytes with one of three ticked,
        // so its badge reads 1/3. Logs has its one leftover ticked: 1/1.
        QList<RelatedFile> files{leftover("/L/Caches/a", FileType::caches, 1'000'000, true),
                                 leftover("/L/Caches/b", FileType::caches, 2'000'000),
                                 leftover("/L/Caches/c", FileType::caches, 500'000),
                                 leftover("/L/Logs/a", FileType::logs, 10, true)};
        model.setFiles(files);
        const QModelIndex caches = model.index(0, 0);
        QCOMPARE(caches.data().toString(), QStringLiteral("Caches"));
        QCOMPARE(caches.data(RelatedFilesModel::BadgeRole).toString(), QStringLiteral("1/3"));
        QCOMPARE(caches.data(RelatedFilesModel::SizeTextRole).toString(),
                 byteCountFormatter().string(3'500'000));
        // The header's accessible description joins the badge and the size text with a comma and a
        // space.
        QCOMPARE(caches.data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("1/3, ") + byteCountFormatter().string(3'500'000));
        QCOMPARE(model.index(1, 0).data(RelatedFilesModel::BadgeRole).toString(), QStringLiteral("1/1"));
        // Only leftovers are checkable; a header is not.
        QVERIFY(!(model.flags(caches) & Qt::ItemIsUserCheckable));
        const QModelIndex b = model.index(1, 0, caches);
        QCOMPARE(b.data().toString(), QStringLiteral("b"));
        QCOMPARE(b.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(model.flags(b) & Qt::ItemIsUserCheckable);

        // Ticking asks; the row shows what it is given.
        QSignalSpy asked(&model, &RelatedFilesModel::toggleRequested);
        // setData succeeds but only reports the wish through toggleRequested, with the leftover's
        // id and the wanted state. The row keeps showing what setFiles last gave it.
        QVERIFY(model.setData(b, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().at(0).toUuid(), files[1].id);
        QCOMPARE(asked.first().at(1).toBool(), true);
        QCOMPARE(b.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // A persistent index shows whether the row survives an in-place update.
        const QPersistentModelIndex kept(b);
        files[1].isSelected = true;
        files[1].size = 7;
        // The same ids come back with a new tick and size, so the model updates rows in place: no
        // reset, the persistent index stays valid, and the header's badge becomes 2/3.
        model.setFiles(files);
        QCOMPARE(reset.size(), 0);
        QVERIFY(changed.size() >= 2); // the row and its header
        QVERIFY(kept.isValid());
        QCOMPARE(kept.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(caches.data(RelatedFilesModel::BadgeRole).toString(), QStringLiteral("2/3"));

        // New ids for every leftover, plus a new kind, is a different set: the model resets once
        // and shows three groups.
        for (RelatedFile& file : files)
            file.id = QUuid::createUuid();
        files.append(leftover("/L/Preferences/p.plist", FileType::preferences));
        model.setFiles(files);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 3);
        // Shrinking to one leftover, then to none, must stay within the tester's rules.
        model.setFiles({files.first()});
        QCOMPARE(model.rowCount(), 1);
        model.setFiles({});
        QCOMPARE(model.rowCount(), 0);
    }

    void emptyListIsTheBareCard() {
        auto list = makeList({}, std::make_shared<Calls>());
        // With no rows, the card is 28 high, the same base used in the expected height below.
        QCOMPARE(list->sizeHint().height(), 28);
    }

    // The card is as tall as its rows, so it never scrolls on its own; a closed group takes only its
    // header, and a rescan keeps a collapsed kind collapsed.
    void collapsingAGroup() {
        QList<RelatedFile> files{leftover("/L/Caches/a", FileType::caches),
                                 leftover("/L/Caches/b", FileType::caches),
                                 leftover("/L/Logs/a", FileType::logs)};
        auto list = makeList(files, std::make_shared<Calls>());
        const int expanded = list->sizeHint().height();
        // 28, plus two headers, one gap between the two groups, three rows, and one row gap, since
        // only caches has two adjacent rows.
        QCOMPARE(expanded, 28 + 2 * RelatedFileRowDelegate::headerHeight() +
                               RelatedFileRowDelegate::groupSpacing +
                               3 * RelatedFileRowDelegate::rowHeight() + RelatedFileRowDelegate::rowSpacing);
        QTreeView* view = list->view();
        // A click in the empty stretch between the badge and the size toggles too.
        const QRect header = view->visualRect(list->model()->groupIndex(FileType::caches));
        // Two-thirds of the way across the header, on its middle line: a spot between the header's
        // badge and its size.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(header.width() * 2 / 3, header.center().y()));
        // The collapsed state is recorded at once, keyed by the kind's raw name. The view's own
        // collapse follows an animation, hence QTRY.
        QVERIFY(list->isCollapsed(FileType::caches));
        QCOMPARE(list->collapsedGroups(), QSet<QString>{QStringLiteral("caches")});
        QTRY_VERIFY(!view->isExpanded(list->model()->groupIndex(FileType::caches)));
        // The closed group gives up its two rows and a further 2 pixels, the same 2 that an added
        // row brings back at the end of this test. The other group stays open.
        QCOMPARE(list->sizeHint().height(), expanded - 2 * RelatedFileRowDelegate::rowHeight() - 2);
        QVERIFY(view->isExpanded(list->model()->groupIndex(FileType::logs)));

        // A rescan brings new leftovers with new identities: the kind stays collapsed.
        for (RelatedFile& file : files)
            file.id = QUuid::createUuid();
        files.append(leftover("/L/Caches/c", FileType::caches));
        list->setFiles(files, {}, {});
        QVERIFY(!view->isExpanded(list->model()->groupIndex(FileType::caches)));
        QVERIFY(view->isExpanded(list->model()->groupIndex(FileType::logs)));
        QCOMPARE(list->model()->groupIndex(FileType::caches).data(RelatedFilesModel::BadgeRole).toString(),
                 QStringLiteral("0/3"));

        // A kind that leaves and comes back is still collapsed.
        list->setFiles({files.last()}, {}, {});
        QVERIFY(!list->model()->groupIndex(FileType::logs).isValid());
        list->setFiles(files, {}, {});
        QVERIFY(!view->isExpanded(list->model()->groupIndex(FileType::caches)));

        // Opening the group is immediate in the view, while expansion animates up to 1.0. The
        // height now includes the third caches row.
        list->toggleGroup(FileType::caches);
        QVERIFY(view->isExpanded(list->model()->groupIndex(FileType::caches)));
        QTRY_COMPARE(list->expansion(FileType::caches), 1.0);
        QVERIFY(list->collapsedGroups().isEmpty());
        QCOMPARE(list->sizeHint().height(), expanded + RelatedFileRowDelegate::rowHeight() + 2);
    }

    void checkboxClickReportsAndShowsTheGivenState() {
        auto calls = std::make_shared<Calls>();
        const RelatedFile file = leftover("/L/Caches/com.example.atlas", FileType::caches, 1000, false);
        auto list = makeList({file}, calls);
        QTreeView* view = list->view();
        // The box's place comes from the delegate's own layout, so the click lands where the box
        // is drawn.
        const QModelIndex row = list->model()->fileIndex(file.id);
        const QRect box = RelatedFileRowDelegate::checkBoxRect(drawnRow(view, row));
        // Under the pointer, as a click's row is, with its path label open.
        QTest::mouseMove(view->viewport(), box.center());
        QTRY_VERIFY(view->indexWidget(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
        // The click asks for a tick, but the row stays unticked until setFiles passes the leftover
        // back ticked.
        QCOMPARE(calls->toggles, (QList<std::pair<QUuid, bool>>{{file.id, true}}));
        QCOMPARE(row.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked)); // until passed anew
        // A click on the name is no tick.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center() + QPoint(80, 0));
        QCOMPARE(calls->toggles.size(), 1);
        RelatedFile selected = file;
        selected.isSelected = true;
        list->setFiles({selected}, {}, {});
        QCOMPARE(list->model()->fileIndex(file.id).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }

    // An unticked box's outline reads at 3:1 against its row in either scheme.
    void uncheckedBoxOutlineReads_data() { schemetest::addSchemeRows(); }
    // Runs once for each colour scheme from the data rows.
    void uncheckedBoxOutlineReads() {
        QFETCH(bool, dark);
        const schemetest::SchemeScope scheme(dark);
        const RelatedFile file = leftover("/L/Caches/com.example.atlas", FileType::caches, 1000, false);
        auto list = makeList({file}, std::make_shared<Calls>());
        QTreeView* view = list->view();
        const QRect box =
            RelatedFileRowDelegate::checkBoxRect(drawnRow(view, list->model()->fileIndex(file.id)));
        const QImage image = view->viewport()->grab().toImage();
        const int y = box.center().y();
        // Samples the row's colour 3 pixels left of the box, scaled by the image's device pixel
        // ratio, since the grab is in device pixels.
        const QColor row = image.pixelColor(QPoint(box.left() - 3, y) * image.devicePixelRatio());
        // The strongest contrast against that colour anywhere across the box on its middle line
        // must reach 3.
        const double outline = schemetest::highestContrast(image, y, box.left(), box.right(), row);
        QVERIFY2(outline >= 3, qPrintable(QString::number(outline)));
    }

    void revealButtonShowsOnlyWhileHovered() {
        auto calls = std::make_shared<Calls>();
        const RelatedFile file = leftover("/L/Caches/a", FileType::caches);
        auto list = makeList({file}, calls);
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QTreeView* view = list->view();
        const QRect button =
            RelatedFileRowDelegate::revealButtonRect(drawnRow(view, list->model()->fileIndex(file.id)));
        // Unhovered, the button's place is no button.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
        QVERIFY(calls->reveals.isEmpty());
        QCOMPARE(list->hoverAmount(file.id), 0.0);

        // The pointer is on the row but 200 pixels left of the button: hovering anywhere on the
        // row fades the button in, and only then does a click on it reveal.
        QTest::mouseMove(view->viewport(), button.center() - QPoint(200, 0));
        QTRY_COMPARE(list->hoverAmount(file.id), 1.0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
        QCOMPARE(calls->reveals, QList<QUrl>{file.url});

        // A Leave event on the viewport fades the hover back out to 0.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view->viewport(), &leave);
        QTRY_COMPARE(list->hoverAmount(file.id), 0.0);
    }

    // The path under the pointer is a label that can be selected and copied; it is cut in the middle,
    // keeps its selection while the same leftover is passed anew, and goes when the pointer does.
    void pathUnderThePointerCanBeSelected() {
        // 60 x's make the path far wider than the list at 420 pixels, so the label has to elide
        // it.
        const QString path = QStringLiteral("/Users/someone/Library/Application Support/") +
                             QString(60, QLatin1Char('x')) + QStringLiteral("/deep/inside/the/end.db");
        const RelatedFile file = leftover(path, FileType::applicationSupport);
        const RelatedFile other = leftover(QStringLiteral("/Users/someone/Library/Application Support/zz"),
                                           FileType::applicationSupport);
        auto list = makeList({file, other}, std::make_shared<Calls>());
        list->resize(420, list->height());
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QTreeView* view = list->view();
        const QModelIndex row = list->model()->fileIndex(file.id);
        QTest::mouseMove(view->viewport(), drawnRow(view, row).topLeft() + QPoint(4, 4));
        // The hovered row's index widget is an ElidedLabel holding the full path. It keeps the
        // start and the end and cuts the middle.
        auto* label = qobject_cast<ElidedLabel*>(view->indexWidget(row));
        QVERIFY(label);
        QCOMPARE(label->fullText(), path);
        QTRY_VERIFY(label->isElided());
        QVERIFY(label->text().startsWith(QStringLiteral("/Users/")));
        QVERIFY(label->text().endsWith(QStringLiteral("end.db")));
        QVERIFY(label->text().contains(QStringLiteral("…")));
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The label is kept out of the Tab chain, so keyboard focus stays on the tree.
        QVERIFY(!(label->focusPolicy() & Qt::TabFocus));
        QVERIFY(drawnRow(view, row).contains(label->geometry()));
        // Characters 1 to 5 are "Users", just after the leading slash.
        label->setSelection(1, 5);
        QCOMPARE(label->selectedText(), QStringLiteral("Users"));

        RelatedFile ticked = file;
        ticked.isSelected = true;
        // Passing the same leftover anew with a new tick keeps the same label and its selection.
        list->setFiles({ticked, other}, {}, {});
        QCOMPARE(view->indexWidget(row), label);
        QCOMPARE(label->selectedText(), QStringLiteral("Users"));

        // On to the other row: it has its label now, and the selection is kept.
        const QModelIndex second = list->model()->fileIndex(other.id);
        // Moving to another row gives that row a label, while the first keeps its label because it
        // still holds a selection. Once the selection is cleared, leaving removes both labels.
        QTest::mouseMove(view->viewport(), drawnRow(view, second).topLeft() + QPoint(4, 4));
        QVERIFY(view->indexWidget(second));
        QCOMPARE(view->indexWidget(row), label);
        label->setSelection(0, 0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view->viewport(), &leave);
        QVERIFY(!view->indexWidget(row));
        QVERIFY(!view->indexWidget(second));
    }

    // Tab gives the list the keyboard; the arrows go through every row, the ones out of sight
    // included, and bring each into sight; Space ticks, Left and Right close and open a group.
    void keyboardReachesEveryRow() {
        auto calls = std::make_shared<Calls>();
        const QList<RelatedFile> files = manyLeftovers(60);
        ScrolledList scrolled(files, calls);
        QVERIFY(QTest::qWaitForWindowExposed(&scrolled.area));
        RelatedFilesListView* list = scrolled.list;
        QTreeView* view = list->view();
        // More than three viewport heights tall, so most rows start out of sight.
        QVERIFY(list->height() > 3 * scrolled.area.viewport()->height());
        view->setFocus(Qt::TabFocusReason);
        QVERIFY(view->hasFocus());
        RelatedFilesModel* model = list->model();
        const QModelIndex firstGroup = model->index(0, 0);
        // Home is only pressed if focus did not already land on the first group.
        if (view->currentIndex() != firstGroup)
            QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(view->currentIndex(), firstGroup);

        // Down through the first groups to a row far below the visible part.
        const QModelIndex target = model->index(2, 0, model->index(3, 0));
        QVERIFY(!scrolled.seen().intersects(view->visualRect(target)));
        int steps = 0;
        // Capped at 200 steps, so a Down key that stops moving fails the comparison instead of
        // looping forever.
        while (view->currentIndex() != target && steps++ < 200)
            QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex(), target);
        // The outer area has to scroll to bring the current row into sight; the list itself is
        // laid out at full height.
        QVERIFY(scrolled.area.verticalScrollBar()->value() > 0);
        QVERIFY(scrolled.seen().contains(view->visualRect(target)));
        // The row the keyboard stands on shows its reveal button, as the pointer would.
        const QUuid id = target.data(RelatedFilesModel::IdRole).toUuid();
        QTRY_COMPARE(list->hoverAmount(id), 1.0);

        QTest::keyClick(view, Qt::Key_Space);
        // Space only asks for the change, so the state read afterwards is still the old one, and
        // the toggle asked for is its opposite.
        const bool wasSelected = target.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        QCOMPARE(calls->toggles, (QList<std::pair<QUuid, bool>>{{id, !wasSelected}}));
        // Return on a leftover reveals it.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(calls->reveals, QList<QUrl>{target.data(RelatedFilesModel::UrlRole).toUrl()});

        // Left goes to the header, Left again closes the group, Right opens it.
        const QModelIndex group = target.parent();
        const FileType type = FileType(group.data(RelatedFilesModel::KindRole).toInt());
        // The first Left moves to the header, and the second closes the group.
        QTest::keyClick(view, Qt::Key_Left);
        QCOMPARE(view->currentIndex(), group);
        QTest::keyClick(view, Qt::Key_Left);
        QVERIFY(list->isCollapsed(type));
        QTRY_VERIFY(!view->isExpanded(group));
        // Down now skips the closed group's rows.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex(), model->index(group.row() + 1, 0));
        // Back on the header, Space toggles the group open again. Left then closes it, Right opens
        // it, and a second Right steps to its first leftover.
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(!list->isCollapsed(type));
        QVERIFY(view->isExpanded(group));
        QTest::keyClick(view, Qt::Key_Left);
        QVERIFY(list->isCollapsed(type));
        QTest::keyClick(view, Qt::Key_Right);
        QVERIFY(!list->isCollapsed(type));
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->currentIndex(), model->index(0, 0, group));

        // End reaches the very last row, at the bottom of the list.
        QTest::keyClick(view, Qt::Key_End);
        const QModelIndex lastGroup = model->index(model->rowCount() - 1, 0);
        QCOMPARE(view->currentIndex(), model->index(model->rowCount(lastGroup) - 1, 0, lastGroup));
        QVERIFY(scrolled.seen().contains(view->visualRect(view->currentIndex())));
    }

    // What a screen reader reads: each row named so that rows with one name are told apart, the full
    // path as the description (with the other applications that may own a contested one), each leftover
    // a check box whose toggle asks for the other tick, each header open or closed and opened and closed
    // by its toggle; the reveal button of the current row says which leftover it reveals.
    void accessibleNamesAndStates() {
        auto calls = std::make_shared<Calls>();
        const QList<RelatedFile> files{
            leftover("/Users/u/Library/Application Support/Tidewater Mail", FileType::applicationSupport, 10,
                     true),
            leftover("/Users/u/Library/Caches/Tidewater Mail", FileType::caches),
            leftover("/Users/u/Library/Containers/com.tidewater.mail", FileType::containers),
            leftover("/Users/u/Library/Caches/com.tidewater.mail", FileType::caches),
            leftover("/Users/u/Library/Logs/mail.log", FileType::logs),
        };
        // Only the shown copy gets the other matching applications, so the loop below still reads
        // each leftover's plain values from files.
        QList<RelatedFile> shown = files;
        shown[4].alsoMatches = {"Quill", "Sproutly"};
        auto list = makeList(shown, calls);
        QTreeView* view = list->view();
        RelatedFilesModel* model = list->model();
        QSet<QString> names;
        // Each leftover's accessible name starts with its file name and must be unique. The two
        // "Tidewater Mail" entries are told apart by the group they are in.
        for (const RelatedFile& file : files) {
            const QModelIndex row = model->fileIndex(file.id);
            QAccessibleInterface* item = treeItem(view, row);
            QVERIFY(item);
            const QString name = item->text(QAccessible::Name);
            QVERIFY2(name.startsWith(file.url.fileName()), qPrintable(name));
            names.insert(name);
            QCOMPARE(item->text(QAccessible::Description),
                     file.url.fileName() == "mail.log" ? file.url.path() + "; Also matches Quill and Sproutly"
                                                       : file.url.path());
            QCOMPARE(item->role(), QAccessible::CheckBox);
            QVERIFY(item->state().checkable);
            QCOMPARE(bool(item->state().checked), file.isSelected);
            QCOMPARE(item->actionInterface()->actionNames().first(),
                     QAccessibleActionInterface::toggleAction());
            // The toggle action asks for the opposite tick, each time from the unchanged state.
            item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QCOMPARE(calls->toggles.last(), std::make_pair(file.id, !file.isSelected));
        }
        QCOMPARE(calls->toggles.size(), files.size());
        QCOMPARE(names.size(), files.size());
        QVERIFY(names.contains(QStringLiteral("Tidewater Mail in Caches")));
        QVERIFY(names.contains(QStringLiteral("mail.log")));

        const QModelIndex caches = model->groupIndex(FileType::caches);
        QAccessibleInterface* header = treeItem(view, caches);
        QVERIFY(header);
        QCOMPARE(header->text(QAccessible::Name), QStringLiteral("Caches"));
        // Two unticked caches leftovers of 1000 bytes each: 0/2 and 2000 bytes.
        QCOMPARE(header->text(QAccessible::Description),
                 QStringLiteral("0/2, ") + byteCountFormatter().string(2000));
        QVERIFY(header->state().expandable);
        QVERIFY(header->state().expanded);
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
        // The number of items before closing, to show that the closed group's two leftovers drop
        // out.
        const int rowsOpen = tree->childCount();
        header->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(list->isCollapsed(FileType::caches));
        // The header reports closed at once, before the view's collapse animation ends.
        QVERIFY(!header->state().expanded);
        QCOMPARE(tree->childCount(), rowsOpen - 2); // its two leftovers are no longer items
        QTRY_VERIFY(!view->isExpanded(caches));
        // Looked up again once the animation is over, to check the settled header too.
        header = treeItem(view, caches);
        QVERIFY(header->state().expandable);
        QVERIFY(!header->state().expanded);

        // The reveal button follows the current leftover, named after it, and presses as the row's.
        QSet<QString> revealNames;
        // The list has one reveal button, which moves to the current leftover. Its name starts
        // with the Finder label and differs per leftover, its description is the path, and
        // pressing it reveals that leftover.
        for (const RelatedFile& file : {files[0], files[2]}) {
            view->setCurrentIndex(model->fileIndex(file.id));
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(list->revealButton());
            QVERIFY(list->revealButton()->isVisible());
            QCOMPARE(button->role(), QAccessible::Button);
            revealNames.insert(button->text(QAccessible::Name));
            QVERIFY(button->text(QAccessible::Name).startsWith(QStringLiteral("Reveal in Finder")));
            QCOMPARE(button->text(QAccessible::Description), file.url.path());
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QCOMPARE(calls->reveals.last(), file.url);
        }
        QCOMPARE(revealNames.size(), 2);
        // On a header there is nothing to reveal, so the button is hidden.
        view->setCurrentIndex(model->groupIndex(FileType::logs));
        QVERIFY(!list->revealButton()->isVisible());
    }

    // Thousands of leftovers: the list is laid out once and scrolled by the pane; it has no widget per
    // row, and the rows at the end are where the pane shows them.
    void thousandsOfLeftoversStayOneWidget() {
        const QList<RelatedFile> files = manyLeftovers(2000);
        ScrolledList scrolled(files, std::make_shared<Calls>());
        QVERIFY(QTest::qWaitForWindowExposed(&scrolled.area));
        RelatedFilesListView* list = scrolled.list;
        // Fewer than 20 child widgets for 2000 rows shows the rows are painted, not built as
        // widgets. The list is exactly its size hint, so all of it is laid out.
        QVERIFY(list->findChildren<QWidget*>().size() < 20);
        QCOMPARE(list->height(), list->sizeHint().height());
        QScrollBar* bar = scrolled.area.verticalScrollBar();
        // Scrolled to the bottom, the last leftover must be in sight, and a hit test at its centre
        // must find that same row.
        bar->setValue(bar->maximum());
        const QModelIndex lastGroup = list->model()->index(list->model()->rowCount() - 1, 0);
        const QModelIndex last = list->model()->index(list->model()->rowCount(lastGroup) - 1, 0, lastGroup);
        QVERIFY(scrolled.seen().contains(list->view()->visualRect(last)));
        QCOMPARE(list->view()->indexAt(list->view()->visualRect(last).center()), last);
    }
};

BV_TEST_MAIN(RelatedFilesListViewTest)
#include "tst_RelatedFilesListView.moc"
