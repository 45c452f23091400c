/*
 * Tests the uninstall progress panel as a Qt Test suite. Each slot builds an UninstallProgressView
 * from an UninstallProgressState made by the helpers below. The state is either running, or
 * finished with removed URLs, failures and reclaimed bytes. The slot then finds child widgets by
 * object name to check their texts, visibility, sizes, focus and the dismiss callback. State
 * reaches the view through its constructor or setState, and two tests refit the enclosing dialog
 * after each change with SheetGeometry, so the checks see the sizes a real sheet would get. The
 * first slot relies on being the first sheet opened in the process, so slot order matters.
 */
#include "TestSupport.h"
#include "UninstallFlowTestSupport.h"

#include "views/flow/UninstallFlowText.h"
#include "views/flow/UninstallProgressView.h"
#include "views/widgets/SheetGeometry.h"
#include "views/widgets/Surface.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// The tests compare shown paths with the plain local path (for example "/l/5"), so the view must
// show the local file form of this URL, not the URL text.
QUrl file(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// Each call draws a fresh UUID, so two failures with the same path are still distinct entries. The
// default generic kind is the kind the view lists as a row.
RemovalFailure failure(const QString& path, const QString& reason,
                       RemovalFailureKind kind = RemovalFailureKind::generic) {
    return {QUuid::createUuid(), file(path), reason, kind};
}

// A failure of the kind the view does not list as a row; it is counted in the "protected
// containers retained by macOS" summary instead.
RemovalFailure retained(const QString& path) {
    return failure(path, QStringLiteral("brivane.helper.failure.protectedAppContainerBusy"),
                   RemovalFailureKind::systemRetainedProtectedContainer);
}

// A running state with no result. The default item name makes currentItemLabel show, and an empty
// name (as in currentItemTexts) selects the "Preparing cleanup…" placeholder.
UninstallProgressState running(double progress, const QString& item = QStringLiteral("Sample Editor")) {
    UninstallProgressState state;
    state.isRunning = true;
    state.progress = progress;
    state.currentItemName = item;
    return state;
}

// A completed state at progress 1. The reclaimed figure is in bytes: 1500000 shows as "1.5 MB",
// 2500 as "3 KB" and 0 as "Zero KB".
UninstallProgressState finished(QList<QUrl> removed, QList<RemovalFailure> failed, qint64 reclaimed) {
    UninstallProgressState state;
    state.progress = 1;
    state.currentItemName = QStringLiteral("Sample Editor");
    state.completed = true;
    state.result = {std::move(removed), std::move(failed), reclaimed};
    return state;
}

// The three texts of one metric card. The tests index the cards in widget-tree order, expecting
// Recovered Space, then Items Removed, then Issues Found.
struct Metric {
    QString title;
    QString value;
    QString detail;
};

// Reads fullText rather than the displayed text, so eliding or wrapping never changes the compared
// value. Every "metricCard" must contain all three named labels.
QList<Metric> metrics(const QWidget& root) {
    QList<Metric> list;
    for (const QWidget* card : root.findChildren<QWidget*>(QStringLiteral("metricCard"))) {
        list.append({card->findChild<TextLabel*>("metricTitle")->fullText(),
                     card->findChild<TextLabel*>("metricValue")->fullText(),
                     card->findChild<TextLabel*>("metricDetail")->fullText()});
    }
    return list;
}

// The shown labels under root that are smaller than their text needs, with the shortfall.
QStringList cutLabels(const QWidget& root) {
    QStringList cut;
    for (const TextLabel* label : root.findChildren<TextLabel*>()) {
        // Hidden and empty labels are skipped, so a collapsed section such as resolveTips never
        // counts as cut.
        if (!label->isVisibleTo(&root) || label->fullText().isEmpty())
            continue;
        // A wrapping label is measured at its current width; a one-line label by its size hint's
        // height.
        const int needed =
            label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        // One-line figures shrink and elide by design; the others must keep their whole height.
        if (label->height() < needed ||
            (label->objectName() == "metricValue" && label->width() < label->sizeHint().width()))
            cut << QStringLiteral("%1 \"%2\" %3x%4, needs %5 high")
                       .arg(label->objectName(), label->fullText())
                       .arg(label->width())
                       .arg(label->height())
                       .arg(needed);
    }
    return cut;
}

} // namespace

// Each slot is independent: its widgets are either on the stack or owned by a dialog that is
// destroyed before the slot returns.
class UninstallProgressViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First, so that its first row opens the first sheet of this process, as after a fresh start. The
    // panel is presented as the main window presents it: fitted, then opened.
    void failureListOpensFittedAndAtOnce_data() {
        // failures is the number of generic failures in the result; afterRunning builds the panel
        // on a running state first and publishes the result after the sheet is open.
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("afterRunning");
        QTest::newRow("1, after the run") << 1 << true;
        QTest::newRow("1") << 1 << false;
        QTest::newRow("2, after the run") << 2 << true;
        QTest::newRow("2") << 2 << false;
        // 2000 rows are far more than the list can show, so this row takes the branch that checks
        // a capped, scrolling list that builds its rows lazily.
        QTest::newRow("2000") << 2000 << false;
    }
    void failureListOpensFittedAndAtOnce() {
        QFETCH(int, failures);
        QFETCH(bool, afterRunning);
        QList<RemovalFailure> failed;
        // Each path is numbered by its index, so the last one can be found by its accessible name
        // after scrolling to the end.
        for (int i = 0; i < failures; ++i)
            failed << failure(QStringLiteral("/Users/someone/Library/Caches/com.example.item%1").arg(i),
                              QStringLiteral("Permission denied."));
        QWidget window;
        window.resize(1180, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int dismissed = 0;
        QElapsedTimer clock;
        clock.start();
        // Window-modal and shown with open() rather than exec(), so the test keeps running while
        // the sheet is up.
        auto* sheet = new QDialog(&window);
        sheet->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        const UninstallProgressState result = finished({file("/Applications/A.app")}, failed, 1000);
        // The program opens the panel on the running state and publishes the result into it.
        auto* view = new UninstallProgressView(afterRunning ? running(0.4) : result, [&] { ++dismissed; }, sheet);
        layout->addWidget(view);
        // Fitted before opening, so the first exposure already has the panel's size.
        SheetGeometry::fit(*sheet, *view);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        if (afterRunning) {
            // A short wait lets the running panel show before the result replaces it, so the
            // rebuild happens on an open sheet.
            QTest::qWait(50);
            view->setState(result);
            // Refitting after setState lets the sheet take the result's size instead of keeping
            // the running size.
            SheetGeometry::fit(*sheet, *view);
        }
        // The time covers construction, fitting, exposure and, in the after-the-run rows, the
        // rebuild.
        const qint64 elapsed = clock.elapsed();
        // A bound far above the goal (measured with bench/), to catch rows built all at once.
        QVERIFY2(elapsed < 1500, qPrintable(QString::number(elapsed)));

        auto* list = view->findChild<QScrollArea*>("failureList");
        QVERIFY(list->isVisible());
        QWidget* content = list->widget();
        QCoreApplication::processEvents();
        // The height the whole list needs at the viewport's width. With fewer than three rows the
        // viewport must equal it exactly.
        const int contentHeight = content->heightForWidth(list->viewport()->width());
        if (failures < 3) {
            // The whole list in view, without a scroll bar, at the first opening.
            QCOMPARE(list->viewport()->height(), contentHeight);
            QVERIFY(!list->verticalScrollBar()->isVisible());
            QCOMPARE(view->findChildren<QWidget*>("failureRow").size(), failures);
        } else {
            // With many failures the list is capped at 190 pixels and fewer than 30 rows exist, so
            // rows must be made as they scroll into view.
            QCOMPARE(list->height(), 190);
            QVERIFY(view->findChildren<QWidget*>("failureRow").size() < 30);
            // After scrolling to the maximum, QTRY waits for rows made in response; one of them
            // must carry the last path, item1999 for 2000 failures.
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            QTRY_VERIFY(!list->findChildren<QWidget*>("failureRow").isEmpty());
            const QString last = QStringLiteral("/Users/someone/Library/Caches/com.example.item%1").arg(failures - 1);
            bool lastMade = false;
            for (const QWidget* row : list->findChildren<QWidget*>("failureRow"))
                lastMade = lastMade || row->accessibleName() == last;
            QVERIFY(lastMade);
        }
        // Checked on the whole sheet, so the header, the cards and the rows all have the room
        // their text needs.
        QVERIFY2(cutLabels(*sheet).isEmpty(), qPrintable(cutLabels(*sheet).join('\n')));
        // It opens on its first control, not on the list or a line in it.
        auto* focused = qobject_cast<QAbstractButton*>(sheet->focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(), QStringLiteral("Done"));

        // The list is a named Tab stop, and Return there presses "Done".
        QCOMPARE(flowtest::accessibleText(list), QStringLiteral("Items that could not be removed"));
        // Return on the focused list, and later on a focused path, must reach Done; each press
        // raises dismissed by exactly one.
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(dismissed, 1);
        // From a failure's path too.
        auto* path = view->findChild<TextLabel*>("failurePath");
        path->setFocus(Qt::TabFocusReason);
        QTest::keyClick(path, Qt::Key_Return);
        QCOMPARE(dismissed, 2);
        // Deleting the sheet also deletes the view, its child, before the lambda's captured
        // counter goes out of scope.
        delete sheet;
    }

    // Rows pin the rounding rule. 0.125 gives 13 (the half rounds up), 0.994 gives 99, 0.995 gives
    // 100, and non-finite progress gives 0.
    void percentageRoundsHalvesAwayFromZero_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<qint64>("percent");
        QTest::newRow("0.125") << 0.125 << qint64(13);
        QTest::newRow("0.5") << 0.5 << qint64(50);
        QTest::newRow("0.994") << 0.994 << qint64(99);
        QTest::newRow("0.995") << 0.995 << qint64(100);
        QTest::newRow("0") << 0.0 << qint64(0);
        QTest::newRow("1") << 1.0 << qint64(100);
        QTest::newRow("not a number") << std::nan("") << qint64(0);
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(0);
    }
    // The rounded figure must match both the static helper and the two labels, for example "13%"
    // in headerValue and in progressPercent.
    void percentageRoundsHalvesAwayFromZero() {
        QFETCH(double, progress);
        QFETCH(qint64, percent);
        QCOMPARE(qint64(UninstallFlowText::roundedPercentage(progress)), percent);
        UninstallProgressView view(running(progress), {});
        const QString text = QString::number(percent) + QLatin1Char('%');
        QCOMPARE(flowtest::labelText(view, "headerValue"), text);
        QCOMPARE(flowtest::labelText(view, "progressPercent"), text);
    }

    void headerStates_data() {
        // The bools say whether the header card has the warning variant, whether the detail,
        // running cards, metric cards and Done button show. statusLine is empty when that line is
        // hidden.
        QTest::addColumn<UninstallProgressState>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("detail");
        QTest::addColumn<bool>("runningSection");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("statusLine"); // empty: not shown
        QTest::addColumn<bool>("done");

        // Running: neutral card, progress and current-item cards shown, no metric cards, no status
        // line and no Done button.
        QTest::newRow("running") << running(0.42) << "Removing Files"
                                 << "We are cleaning the app bundle and selected leftovers."
                                 << "arrow.triangle.2.circlepath" << false << "Progress"
                                 << "42%" << false << true << false << "" << false;
        // A failure recorded during the run turns only the card's variant to warning; the texts
        // and the sections stay those of the running state.
        QTest::newRow("running after a failure") <<
            [] {
                UninstallProgressState state = running(0.5);
                state.result.failed << failure("/tmp/x", "busy");
                return state;
            }() << "Removing Files"
                                                 << "We are cleaning the app bundle and selected leftovers."
                                                 << "arrow.triangle.2.circlepath" << true << "Progress"
                                                 << "50%" << false << true << false << "" << false;
        // A retained container alone is enough for the "with Issues" title, the warning card and
        // the partial-results status line.
        QTest::newRow("finished with issues")
            << finished({file("/a.app")}, {retained("/c")}, 1500000) << "Uninstall Finished with Issues"
            << "Some items were removed, but a few files still need attention."
            << "exclamationmark.triangle.fill" << true << "Recovered Space"
            << "1.5 MB" << true << false << true << "Cleanup finished with partial results." << true;
        // Zero reclaimed bytes is written as "Zero KB", not "0 KB".
        QTest::newRow("finished cleanly")
            << finished({file("/a.app")}, {}, 0) << "Uninstall Complete"
            << "The selected app bundle and leftover files were removed successfully."
            << "checkmark" << false << "Recovered Space"
            << "Zero KB" << true << false << true << "Cleanup finished successfully." << true;
        // Idle, neither running nor completed, shows the completed texts and Done, but no metric
        // cards and no status line.
        QTest::newRow("idle") << UninstallProgressState::idle() << "Uninstall Complete"
                              << "The selected app bundle and leftover files were removed successfully."
                              << "checkmark" << false << "Recovered Space"
                              << "Zero KB" << true << false << false << "" << true;
    }
    void headerStates() {
        QFETCH(UninstallProgressState, state);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, symbol);
        QFETCH(bool, warning);
        QFETCH(QString, caption);
        QFETCH(QString, value);
        QFETCH(bool, detail);
        QFETCH(bool, runningSection);
        QFETCH(bool, result);
        QFETCH(QString, statusLine);
        QFETCH(bool, done);

        // No dismiss callback is passed, because Done is never pressed in this test.
        UninstallProgressView view(state, {});
        view.show();
        QCOMPARE(flowtest::labelText(view, "progressTitle"), title);
        QCOMPARE(flowtest::labelText(view, "progressSubtitle"), subtitle);
        QCOMPARE(view.findChild<SymbolLabel*>("statusSymbol")->symbol(), symbol);
        QCOMPARE(view.findChild<AppSurface*>("progressHeaderCard")->variant(),
                 warning ? AppSurfaceVariant::warning : AppSurfaceVariant::neutral);
        QCOMPARE(flowtest::labelText(view, "headerCaption"), caption);
        QCOMPARE(flowtest::labelText(view, "headerValue"), value);
        QCOMPARE(flowtest::shown(view, "headerDetail"), detail);
        QCOMPARE(flowtest::shown(view, "progressCard"), runningSection);
        QCOMPARE(flowtest::shown(view, "currentItemCard"), runningSection);
        QCOMPARE(flowtest::shown(view, "metricCard"), result);
        QCOMPARE(flowtest::shown(view, "statusLine"), !statusLine.isEmpty());
        if (!statusLine.isEmpty())
            QCOMPARE(flowtest::labelText(view, "statusLine"), statusLine);
        QCOMPARE(flowtest::shown(view, "doneButton"), done);
        // The item label shows whenever there is a name, after completion too.
        QCOMPARE(flowtest::shown(view, "currentItemLabel"), !state.currentItemName.isEmpty());
    }

    // Accent while running, the orange role once the result holds a failure, and a fixed green for
    // a clean result. The view is passed so the roles resolve against its palette.
    void statusTintFollowsTheState() {
        UninstallProgressView view(running(0.3), {});
        const QColor accent = Style::color(Style::ColorRole::accent, &view);
        QCOMPARE(UninstallProgressView::statusTint(running(0.3), &view), accent);
        QCOMPARE(UninstallProgressView::statusTint(finished({}, {failure("/x", "no")}, 0), &view),
                 Style::color(Style::ColorRole::orange, &view));
        QCOMPARE(UninstallProgressView::statusTint(finished({}, {}, 0), &view), Style::rgb(0.20, 0.82, 0.42));
    }

    void metricFiguresCountEveryFailure() {
        // Five removed URLs and three failures, two of them retained. Issues Found must count all
        // three, while only the generic failure gets a row.
        const QList<QUrl> removed = {file("/A.app"), file("/l/1"), file("/l/2"), file("/l/3"), file("/l/4")};
        UninstallProgressView view(
            finished(removed, {retained("/c1"), failure("/l/5", "Permission denied."), retained("/c2")},
                     2500),
            {});
        view.show();
        const QList<Metric> cards = metrics(view);
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards[0].title, QStringLiteral("Recovered Space"));
        // 2500 reclaimed bytes shows as "3 KB".
        QCOMPARE(cards[0].value, QStringLiteral("3 KB"));
        QCOMPARE(cards[0].detail, QStringLiteral("Recovered from this cleanup"));
        QCOMPARE(cards[1].title, QStringLiteral("Items Removed"));
        QCOMPARE(cards[1].value, QStringLiteral("5"));
        QCOMPARE(cards[1].detail, QStringLiteral("Successfully removed"));
        QCOMPARE(cards[2].title, QStringLiteral("Issues Found"));
        QCOMPARE(cards[2].value, QStringLiteral("3"));
        QCOMPARE(cards[2].detail, QStringLiteral("Needs review"));

        // One visible failure: one row with its path and reason; the two retained containers as a count.
        QVERIFY(flowtest::shown(view, "failureSection"));
        QVERIFY(!flowtest::shown(view, "successSection"));
        QCOMPARE(flowtest::labelText(view, "hiddenFailureCount"),
                 QStringLiteral("2 protected containers retained by macOS"));
        const QList<QWidget*> rows = view.findChildren<QWidget*>("failureRow");
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0]->isVisibleTo(&view));
        QCOMPARE(flowtest::labelText(*rows[0], "failurePath"), QStringLiteral("/l/5"));
        QCOMPARE(flowtest::labelText(*rows[0], "failureReason"), QStringLiteral("Permission denied."));
        // The row's accessible name is the path and its description is the reason, matching the
        // two labels.
        QCOMPARE(flowtest::accessibleText(rows[0]), QStringLiteral("/l/5"));
        QCOMPARE(flowtest::accessibleText(rows[0], QAccessible::Description),
                 QStringLiteral("Permission denied."));
        // The path must be selectable by mouse, so it can be copied.
        QVERIFY(rows[0]->findChild<TextLabel*>("failurePath")->textInteractionFlags() &
                Qt::TextSelectableByMouse);
    }

    // A result whose only failure is retained still counts one issue, but neither the list nor any
    // row is built.
    void onlyRetainedContainersShowTheSummaryWithoutAList() {
        UninstallProgressView view(finished({file("/A.app")}, {retained("/c1")}, 10), {});
        view.show();
        QCOMPARE(flowtest::labelText(view, "progressTitle"),
                 QStringLiteral("Uninstall Finished with Issues"));
        QCOMPARE(metrics(view)[2].value, QStringLiteral("1"));
        QCOMPARE(metrics(view)[2].detail, QStringLiteral("Needs review"));
        QCOMPARE(flowtest::labelText(view, "hiddenFailureCount"),
                 QStringLiteral("1 protected containers retained by macOS"));
        QVERIFY(!flowtest::shown(view, "failureList"));
        QVERIFY(view.findChildren<QWidget*>("failureRow").isEmpty());
    }

    // With no failures, the success section replaces the failure section and the
    // retained-containers summary, and Issues Found reads "0" with "All clear".
    void aCleanResultShowsTheSuccessSection() {
        UninstallProgressView view(finished({file("/A.app")}, {}, 0), {});
        view.show();
        QVERIFY(flowtest::shown(view, "successSection"));
        QVERIFY(!flowtest::shown(view, "failureSection"));
        QVERIFY(!flowtest::shown(view, "hiddenFailureSummaryRow"));
        const Metric issues = metrics(view)[2];
        QCOMPARE(issues.value, QStringLiteral("0"));
        QCOMPARE(issues.detail, QStringLiteral("All clear"));
    }

    // The tips start collapsed. Expanding them shows three resolve steps and turns the chevron
    // down; collapsing them turns it right again.
    void hiddenFailureTipsToggle() {
        UninstallProgressView view(finished({}, {retained("/c1"), retained("/c2")}, 0), {});
        view.show();
        auto* toggle = view.findChild<QAbstractButton*>("resolveTipsToggle");
        QCOMPARE(flowtest::accessibleText(toggle), QStringLiteral("How to resolve this"));
        QVERIFY(!flowtest::shown(view, "resolveTips"));
        // A click far from the text, in the row's padding, toggles too.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 3, 3));
        QTRY_VERIFY(flowtest::shown(view, "resolveTips"));
        QCOMPARE(view.findChild<SymbolLabel*>("resolveTipsChevron")->symbol(),
                 QStringLiteral("chevron.down"));
        QCOMPARE(view.findChildren<QWidget*>("resolveStep").size(), 3);
        // The row keeps its state while the panel is rebuilt with the same kind of result.
        view.setState(finished({}, {retained("/c1"), retained("/c2"), retained("/c3")}, 0));
        QVERIFY(flowtest::shown(view, "resolveTips"));
        QCOMPARE(flowtest::labelText(view, "hiddenFailureCount"),
                 QStringLiteral("3 protected containers retained by macOS"));
        // A second click collapses the tips; QTRY allows the change to land after the event loop
        // runs.
        toggle->click();
        QTRY_VERIFY(!flowtest::shown(view, "resolveTips"));
        QCOMPARE(view.findChild<SymbolLabel*>("resolveTipsChevron")->symbol(),
                 QStringLiteral("chevron.right"));
    }

    // An empty item name shows the placeholder and hides the item label; a later state with a name
    // replaces both.
    void currentItemTexts() {
        UninstallProgressView view(running(0.0, QString()), {});
        view.show();
        QCOMPARE(flowtest::labelText(view, "currentItemName"), QStringLiteral("Preparing cleanup…"));
        QVERIFY(!flowtest::shown(view, "currentItemLabel"));
        view.setState(running(0.6, QStringLiteral("com.example.plist")));
        QCOMPARE(flowtest::labelText(view, "currentItemName"), QStringLiteral("com.example.plist"));
        QVERIFY(flowtest::shown(view, "currentItemLabel"));
    }

    // The sheet opens at the running state's size and follows the panel when it turns into the result:
    // grown to the result's size, never squeezed below the result's minimum.
    void sheetFollowsTheResult_data() {
        QTest::addColumn<UninstallProgressState>("result");
        // The clean row reclaims 4,000,000 bytes.
        QTest::newRow("clean") << finished({file("/Applications/A.app"), file("/L/a")}, {}, 4'000'000);
        // The failures row has a long path and a long reason that must wrap, a retained container,
        // and 123,456,789,012 reclaimed bytes, whose figure must still fit its metricValue label
        // at full width.
        QTest::newRow("failures") << finished(
            {file("/Applications/A.app")},
            {failure("/Users/someone/Library/Application Support/A Very Long Folder Name/With Nested "
                     "Folders/And A File Name That Wraps.sqlite",
                     "You don’t have permission to access “And A File Name That Wraps.sqlite”. Close the app "
                     "and try again after enabling Admin Helper."),
             failure("/Users/someone/Library/Caches/com.example.A", "The file is in use."),
             retained("/Users/someone/Library/Containers/com.example.A")},
            123'456'789'012);
    }
    void sheetFollowsTheResult() {
        QFETCH(UninstallProgressState, result);
        // A fixed screen size keeps the fitted sizes independent of the machine running the test.
        const QSize screen(1280, 1024);
        QDialog sheet;
        auto* layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new UninstallProgressView(running(0.2), {}, &sheet);
        layout->addWidget(view);
        // As the presenter fits it, on a screen of this size.
        const auto fit = [&] {
            const QSize size =
                SheetGeometry::fittingSize(*view, sheet.isVisible() ? sheet.size() : QSize(), screen);
            // The minimum is taken at the fitted width and used later to check that the result
            // stays whole at that size.
            sheet.setMinimumSize(SheetGeometry::minimumSize(*view, size.width()));
            sheet.resize(size);
        };
        fit();
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QSize runningSize = sheet.size();
        QVERIFY2(cutLabels(sheet).isEmpty(), qPrintable(cutLabels(sheet).join('\n')));

        view->setState(result);
        fit();
        // Waits until the layout has resized the view to fill the sheet, so later checks read the
        // settled geometry.
        QTRY_COMPARE(view->size(), sheet.size());
        QCoreApplication::processEvents();
        // The result may keep the running width or widen it, but it must be strictly taller, and
        // no taller than the screen.
        QVERIFY(sheet.width() >= runningSize.width() && sheet.height() > runningSize.height());
        QVERIFY(sheet.height() <= screen.height());
        QVERIFY2(cutLabels(sheet).isEmpty(), qPrintable(cutLabels(sheet).join('\n')));
        // Fitted, not padded: the panel needs about all of its height.
        QVERIFY2(sheet.height() - view->heightForWidth(sheet.width()) < 24,
                 qPrintable(QString::number(sheet.height() - view->heightForWidth(sheet.width()))));

        // At its minimum the result is still whole.
        sheet.resize(sheet.minimumSize());
        QTRY_COMPARE(view->size(), sheet.minimumSize());
        QCoreApplication::processEvents();
        // The result's minimum must keep at least 560 by 420.
        QVERIFY(sheet.width() >= 560 && sheet.height() >= 420);
        QVERIFY2(cutLabels(sheet).isEmpty(), qPrintable(cutLabels(sheet).join('\n')));
    }

    // Return does nothing while the run is going. After the result arrives, Return and a mouse
    // click on Done each call the callback once.
    void doneCallsBackOncePerPress() {
        int dismissed = 0;
        QDialog dialog;
        auto* view = new UninstallProgressView(
            running(0.5), [&] { ++dismissed; }, &dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // While running there is no default button: Return does nothing.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(dismissed, 0);
        QVERIFY(dialog.isVisible());

        // The finished state makes Done visible and the dialog's default button, so the same
        // Return key now dismisses.
        view->setState(finished({file("/A.app")}, {}, 100));
        auto* done = dialog.findChild<QPushButton*>("doneButton");
        QVERIFY(done->isVisibleTo(&dialog));
        QCOMPARE(flowtest::accessibleText(done), QStringLiteral("Done"));
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(dismissed, 1);
        // A click counts separately from the key press: two presses give two calls.
        QTest::mouseClick(done, Qt::LeftButton);
        QCOMPARE(dismissed, 2);
        // The panel changes no state itself.
        QVERIFY(view->state().completed);
    }
};

// The test class is declared in this source file, so its moc output is included just after the
// main.
BV_TEST_MAIN(UninstallProgressViewTest)
#include "tst_UninstallProgressView.moc"
