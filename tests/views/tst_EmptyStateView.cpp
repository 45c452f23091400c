/*
 * Tests EmptyStateView in two ways: which inputs produce its action button and what pressing it
 * does, and how its symbol, title, message and button are laid out. Both tests are data-driven, so
 * each row of a _data slot runs the matching test once with that row's values. Parts are found by
 * type or object name, except the action button in the layout test, which comes from
 * actionButton().
 */
#include "TestSupport.h"

#include "views/main/EmptyStateView.h"

#include <QLabel>
#include <QPushButton>

class EmptyStateViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The button appears only with both a title and an action; pressing it calls the action.
    void buttonRule_data() {
        // Four rows cover every combination of the two flags, so the one row that expects a button
        // is set against three that expect none.
        QTest::addColumn<bool>("hasTitle");
        QTest::addColumn<bool>("hasAction");
        QTest::newRow("title and action") << true << true;
        QTest::newRow("title without action") << true << false;
        QTest::newRow("action without title") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void buttonRule() {
        QFETCH(bool, hasTitle);
        QFETCH(bool, hasAction);
        int calls = 0;
        // An empty std::optional stands for no title and a default-constructed std::function for
        // no action; the lambda counts calls through the captured reference.
        EmptyStateView view(QStringLiteral("tray"), QStringLiteral("Nothing"), QStringLiteral("Message"),
                            hasTitle ? std::optional<QString>(QStringLiteral("Rescan")) : std::nullopt,
                            hasAction ? std::function<void()>([&] { ++calls; }) : std::function<void()>());
        const auto buttons = view.findChildren<QPushButton*>();
        // Only the row with both inputs should yield one button; title without action, for
        // example, gives 0.
        QCOMPARE(buttons.size(), hasTitle && hasAction ? 1 : 0);
        // Rows without a button end here, since there is nothing to click.
        if (buttons.isEmpty())
            return;
        QCOMPARE(buttons.first()->text(), QStringLiteral("Rescan"));
        // The accessible name is checked as well as the visible text, so assistive tools read the
        // same word.
        QCOMPARE(buttons.first()->accessibleName(), QStringLiteral("Rescan"));
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        // One click must invoke the action exactly once.
        QCOMPARE(calls, 1);
    }

    // A long message wraps within 320 points and the block stays centred in wide and narrow panes.
    void layout_data() {
        QTest::addColumn<int>("width");
        // 900 is far wider than the 320-point cap while 260 is narrower, so the label must shrink
        // below the cap and still be centred.
        QTest::newRow("wide") << 900;
        QTest::newRow("narrow") << 260;
    }
    void layout() {
        QFETCH(int, width);
        // Three copies of the sentence make a message far longer than one line at 320 points,
        // which forces wrapping.
        const QString message =
            QStringLiteral("Rescan the Applications folders or drop a .app bundle here to "
                           "inspect it directly. ")
                .repeated(3);
        EmptyStateView view(QStringLiteral("tray"), QStringLiteral("No Applications Found"), message,
                            QStringLiteral("Rescan"), [] {});
        view.resize(width, 600);
        view.show();
        // Geometry only settles once the window is shown and exposed, so the checks wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* title = view.findChild<QLabel*>(QStringLiteral("emptyStateTitle"));
        auto* text = view.findChild<QLabel*>(QStringLiteral("emptyStateMessage"));
        auto* symbol = view.findChild<QLabel*>(QStringLiteral("emptyStateSymbol"));
        QVERIFY(title && text && symbol);
        QVERIFY(text->width() <= 320);
        QCOMPARE(text->geometry().center().x(), view.rect().center().x());
        QCOMPARE(symbol->geometry().center().x(), view.rect().center().x());
        // Wrapped, not cut off: the label is as tall as its text needs, and 14 points apart.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        // QRect::bottom() is top plus height minus one, so subtracting 1 counts the empty rows
        // between the widgets; a title bottom of 100 and a message top of 115 give 14.
        QCOMPARE(text->geometry().top() - title->geometry().bottom() - 1, 14);
        QCOMPARE(title->geometry().top() - symbol->geometry().bottom() - 1, 14);
        // Centred vertically.
        const int top = symbol->geometry().top();
        const int bottom = view.actionButton()->geometry().bottom();
        // The space above the symbol and below the button may differ by at most 2 pixels, allowing
        // for rounding.
        QVERIFY(std::abs((top - 0) - (view.height() - 1 - bottom)) <= 2);
    }
};

BV_TEST_MAIN(EmptyStateViewTest)
#include "tst_EmptyStateView.moc"
