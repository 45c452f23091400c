#include "TestSupport.h"

#include "views/main/RelatedFileGroupHeader.h"
#include "views/main/RelatedFileGroups.h"
#include "views/main/RelatedFilesListView.h"
#include "views/widgets/Button.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/ElidedLabel.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(RelatedFile)

namespace {

RelatedFile leftover(const QString& path, FileType type, qint64 size = 1000, bool selected = false) {
    RelatedFile file;
    file.url = QUrl::fromLocalFile(path);
    file.type = type;
    file.size = size;
    file.isSelected = selected;
    return file;
}

QStringList paths(const QList<RelatedFile>& files) {
    QStringList result;
    for (const RelatedFile& file : files)
        result << file.url.path();
    return result;
}

struct Calls {
    QList<std::pair<QUuid, bool>> toggles;
    QList<QUrl> reveals;
};

std::unique_ptr<RelatedFilesListView> makeList(const QList<RelatedFile>& files,
                                               const std::shared_ptr<Calls>& calls) {
    auto list = std::make_unique<RelatedFilesListView>(
        files,
        [calls](const QUuid& id, bool on) {
            calls->toggles.append({id, on});
        },
        [calls](const QUrl& url) { calls->reveals.append(url); });
    list->resize(640, list->sizeHint().height());
    list->show();
    return list;
}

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

} // namespace

class RelatedFilesListViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void groupsAndOrder_data() {
        QTest::addColumn<QList<RelatedFile>>("files");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("firstGroupPaths");
        const RelatedFile upper = leftover(QStringLiteral("/L/Caches/Foo"), FileType::caches);
        const RelatedFile lower = leftover(QStringLiteral("/L/Caches/foo"), FileType::caches);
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
        QTest::newRow("paths without regard to case")
            << QList<RelatedFile>{leftover("/L/Caches/zeta", FileType::caches),
                                  leftover("/L/Caches/Beta", FileType::caches),
                                  leftover("/L/Caches/alpha", FileType::caches)}
            << QStringList{"Caches"} << QStringList{"/L/Caches/alpha", "/L/Caches/Beta", "/L/Caches/zeta"};
        QTest::newRow("case-only ties keep their order")
            << QList<RelatedFile>{lower, leftover("/L/Caches/bar", FileType::caches), upper}
            << QStringList{"Caches"} << QStringList{"/L/Caches/bar", "/L/Caches/foo", "/L/Caches/Foo"};
        QTest::newRow("ties the other way round") << QList<RelatedFile>{upper, lower} << QStringList{"Caches"}
                                                  << QStringList{"/L/Caches/Foo", "/L/Caches/foo"};
        QTest::newRow("nothing") << QList<RelatedFile>{} << QStringList{} << QStringList{};
    }
    void groupsAndOrder() {
        QFETCH(QList<RelatedFile>, files);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, firstGroupPaths);
        const QList<RelatedFileGroup> made = relatedFileGroups(files);
        QStringList names;
        for (const RelatedFileGroup& group : made)
            names << displayName(group.type);
        QCOMPARE(names, groups);
        if (!made.isEmpty())
            QCOMPARE(paths(made.first().files), firstGroupPaths);

        // The list shows the same groups, each with a header.
        auto list = makeList(files, std::make_shared<Calls>());
        QCOMPARE(list->groups().size(), made.size());
        for (const RelatedFileGroup& group : made)
            QVERIFY(list->header(group.type) && list->header(group.type)->isVisible());
    }

    // Under the C locale, which collates by code point, names still go case-insensitively and with
    // numbers by value.
    void cLocaleOrdersAsTheStandardCompare() {
        QLocale::setDefault(QLocale::c());
        const QList<RelatedFileGroup> made = relatedFileGroups(
            {leftover("/L/Caches/Zeta", FileType::caches), leftover("/L/Caches/file10", FileType::caches),
             leftover("/L/Caches/alpha", FileType::caches), leftover("/L/Caches/file2", FileType::caches),
             leftover("/L/Preferences/p", FileType::preferences),
             leftover("/L/Caches/Beta", FileType::caches)});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(made.size(), 2);
        QCOMPARE(paths(made.first().files),
                 (QStringList{"/L/Caches/alpha", "/L/Caches/Beta", "/L/Caches/file2", "/L/Caches/file10",
                              "/L/Caches/Zeta"}));
    }

    // The path line is as tall as its font's whole line: an underscore at the bottom is drawn, not cut.
    void underscoresInThePathAreDrawn() {
        const QString folder = QStringLiteral("/L/Logs/DiagnosticReports/a");
        auto list =
            makeList({leftover(folder + "_b.ips", FileType::crashReports)}, std::make_shared<Calls>());
        auto* label = list->rows(FileType::crashReports).value(0)->findChild<ElidedLabel*>("leftoverPath");
        QVERIFY(!label->isElided());
        const QImage image = label->grab().toImage();
        const QColor background = image.pixelColor(image.width() - 1, 0);
        // The underscore's columns hold nothing but the underscore.
        const int from = label->fontMetrics().horizontalAdvance(folder);
        const int to = from + label->fontMetrics().horizontalAdvance(QStringLiteral("_"));
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = from + 1; x < to - 1; ++x)
                ink += image.pixelColor(x, y) != background ? 1 : 0;
        QVERIFY2(ink >= 2, qPrintable(QString::number(ink)));
    }

    void emptyListIsTheBareCard() {
        auto list = makeList({}, std::make_shared<Calls>());
        QCOMPARE(list->sizeHint().height(), 28);
    }

    void headerCountsAndSizes() {
        const QList<RelatedFile> files{
            leftover("/L/Caches/a", FileType::caches, 1'000'000, true),
            leftover("/L/Caches/b", FileType::caches, 2'000'000, false),
            leftover("/L/Caches/c", FileType::caches, 500'000, false),
            leftover("/L/Logs/a", FileType::logs, 10, true),
        };
        auto list = makeList(files, std::make_shared<Calls>());
        QCOMPARE(list->header(FileType::caches)->badgeText(), QStringLiteral("1/3"));
        QCOMPARE(list->header(FileType::caches)->sizeText(), byteCountFormatter().string(3'500'000));
        QCOMPARE(list->header(FileType::logs)->badgeText(), QStringLiteral("1/1"));
        QAccessibleInterface* header = QAccessible::queryAccessibleInterface(list->header(FileType::caches));
        QCOMPARE(header->text(QAccessible::Name), QStringLiteral("Caches"));
        QCOMPARE(header->text(QAccessible::Description),
                 QStringLiteral("1/3, ") + byteCountFormatter().string(3'500'000));
        QCOMPARE(list->rows(FileType::caches).size(), 3);
    }

    void collapsingAGroup() {
        QList<RelatedFile> files{leftover("/L/Caches/a", FileType::caches),
                                 leftover("/L/Caches/b", FileType::caches),
                                 leftover("/L/Logs/a", FileType::logs)};
        auto list = makeList(files, std::make_shared<Calls>());
        RelatedFileGroupHeader* caches = list->header(FileType::caches);
        const int expanded = list->sizeHint().height();
        // A click in the empty stretch between the badge and the size toggles too.
        QTest::mouseClick(caches, Qt::LeftButton, {}, QPoint(caches->width() * 2 / 3, caches->height() / 2));
        QVERIFY(caches->isCollapsed());
        QCOMPARE(list->collapsedGroups(), QSet<QString>{QStringLiteral("caches")});
        QTRY_VERIFY(list->rows(FileType::caches).isEmpty());
        QTRY_COMPARE(list->sizeHint().height(), expanded - 2 * RelatedFileRowView::rowHeight() - 2);
        QCOMPARE(list->rows(FileType::logs).size(), 1);

        // A rescan brings new leftovers with new identities: the kind stays collapsed.
        for (RelatedFile& file : files)
            file.id = QUuid::createUuid();
        files.append(leftover("/L/Caches/c", FileType::caches));
        list->setFiles(files, {}, {});
        QVERIFY(list->header(FileType::caches)->isCollapsed());
        QVERIFY(list->rows(FileType::caches).isEmpty());
        QCOMPARE(list->header(FileType::caches)->badgeText(), QStringLiteral("0/3"));

        // A kind that leaves and comes back is still collapsed.
        list->setFiles({files.last()}, {}, {});
        QVERIFY(!list->header(FileType::logs));
        list->setFiles(files, {}, {});
        QVERIFY(list->header(FileType::caches)->isCollapsed());

        caches->click();
        QTRY_COMPARE(list->rows(FileType::caches).size(), 3);
        QVERIFY(list->collapsedGroups().isEmpty());
    }

    void checkboxReportsAndShowsTheGivenState() {
        auto calls = std::make_shared<Calls>();
        const RelatedFile file = leftover("/L/Caches/com.example.atlas", FileType::caches, 1000, false);
        auto list = makeList({file}, calls);
        RelatedFileRowView* row = list->rows(FileType::caches).value(0);
        QVERIFY(row);
        auto* box = row->findChild<QCheckBox*>(QStringLiteral("leftoverCheckBox"));
        QCOMPARE(box->accessibleName(), QStringLiteral("com.example.atlas"));
        box->click();
        QCOMPARE(calls->toggles.size(), 1);
        QCOMPARE(calls->toggles.first(), (std::pair<QUuid, bool>{file.id, true}));
        QVERIFY(!box->isChecked()); // until the caller passes the leftover anew
        RelatedFile selected = file;
        selected.isSelected = true;
        list->setFiles({selected}, {}, {});
        QCOMPARE(list->rows(FileType::caches).value(0), row); // the same row, kept for the same leftover
        QVERIFY(box->isChecked());
    }

    void revealButtonShowsOnlyWhileHovered() {
        auto calls = std::make_shared<Calls>();
        const RelatedFile file = leftover("/L/Caches/a", FileType::caches);
        auto list = makeList({file}, calls);
        RelatedFileRowView* row = list->rows(FileType::caches).value(0);
        auto* reveal = row->findChild<QToolButton*>(QStringLiteral("revealButton"));
        QCOMPARE(reveal->toolTip(), QStringLiteral("Reveal in Finder"));
        QVERIFY(!row->isHovered());
        QCOMPARE(row->hoverAmount(), 0.0);

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(row, &enter);
        QVERIFY(row->isHovered());
        QTRY_COMPARE(row->hoverAmount(), 1.0);
        reveal->click();
        QCOMPARE(calls->reveals, QList<QUrl>{file.url});

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        QVERIFY(!row->isHovered());
        QTRY_COMPARE(row->hoverAmount(), 0.0);
    }

    // Passing the same leftovers anew (a tick, a filter keystroke, scan progress) leaves the row under
    // the pointer as it is; a row reused for another leftover starts afresh.
    void hoverAndPathSelectionFollowTheLeftover() {
        const RelatedFile file = leftover("/L/Caches/com.example.atlas", FileType::caches);
        auto list = makeList({file}, std::make_shared<Calls>());
        RelatedFileRowView* row = list->rows(FileType::caches).value(0);
        auto* path = row->findChild<ElidedLabel*>(QStringLiteral("leftoverPath"));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(row, &enter);
        QTRY_COMPARE(row->hoverAmount(), 1.0);
        path->setSelection(3, 6);
        QCOMPARE(path->selectedText(), QStringLiteral("Caches"));

        RelatedFile ticked = file;
        ticked.isSelected = true;
        list->setFiles({ticked}, {}, {});
        QCOMPARE(list->rows(FileType::caches).value(0), row);
        QVERIFY(row->isHovered());
        QCOMPARE(row->hoverAmount(), 1.0);
        QCOMPARE(path->selectedText(), QStringLiteral("Caches"));

        const RelatedFile other = leftover("/L/Caches/com.example.other", FileType::caches);
        list->setFiles({other}, {}, {});
        RelatedFileRowView* reused = list->rows(FileType::caches).value(0);
        QCOMPARE(reused, row); // the released row, taken back for the other leftover
        QCOMPARE(reused->file().id, other.id);
        QVERIFY(!reused->isHovered());
        QCOMPARE(reused->hoverAmount(), 0.0);
        QVERIFY(!reused->findChild<ElidedLabel*>(QStringLiteral("leftoverPath"))->hasSelectedText());
    }

    void longPathsShortenInTheMiddle() {
        const QString path = QStringLiteral("/Users/someone/Library/Application Support/") +
                             QString(60, QLatin1Char('x')) + QStringLiteral("/deep/inside/the/end.db");
        auto list = makeList({leftover(path, FileType::applicationSupport)}, std::make_shared<Calls>());
        list->resize(420, list->height());
        RelatedFileRowView* row = list->rows(FileType::applicationSupport).value(0);
        auto* shown = row->findChild<ElidedLabel*>(QStringLiteral("leftoverPath"));
        QTRY_VERIFY(shown->isElided());
        QVERIFY(shown->text().startsWith(QStringLiteral("/Users/")));
        QVERIFY(shown->text().endsWith(QStringLiteral("end.db")));
        QVERIFY(shown->text().contains(QStringLiteral("…")));
        QCOMPARE(shown->fullText(), path);
        QVERIFY(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!(row->findChild<QLabel*>(QStringLiteral("leftoverName"))->textInteractionFlags() &
                  Qt::TextSelectableByMouse));
    }

    // Thousands of leftovers make rows only for what can be seen, and scrolling reuses them.
    void rowsAreMadeForTheVisiblePartOnly() {
        const QList<RelatedFile> files = manyLeftovers(2000);
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* list = new RelatedFilesListView(files, {}, {});
        area.setWidget(list);
        area.resize(700, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto made = [&] {
            const QList<QWidget*> widgets = area.findChildren<QWidget*>();
            return std::count_if(widgets.begin(), widgets.end(),
                                 [](QWidget* w) { return dynamic_cast<RelatedFileRowView*>(w) != nullptr; });
        };
        auto inUse = [&] {
            qsizetype count = 0;
            for (const RelatedFileGroup& group : list->groups())
                count += list->rows(group.type).size();
            return count;
        };
        QVERIFY2(inUse() > 0 && made() < 60, qPrintable(QString::number(made())));
        const qsizetype limit = made() + 30;

        QScrollBar* bar = area.verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += 577)
            bar->setValue(value);
        bar->setValue(bar->maximum());
        QVERIFY2(made() < limit, qPrintable(QString::number(made())));
        // The last group's last leftover has its row now, at the bottom of the view.
        const RelatedFileGroup& last = list->groups().last();
        const QList<RelatedFileRowView*> rows = list->rows(last.type);
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.last()->file().id, last.files.last().id);
        QVERIFY(rows.last()->isVisible());
        QVERIFY(inUse() < 60);
    }
};

BV_TEST_MAIN(RelatedFilesListViewTest)
#include "tst_RelatedFilesListView.moc"
