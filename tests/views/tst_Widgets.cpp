#include "TestSupport.h"

#include "platform/Symbols.h"
#include "views/widgets/Button.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QHBoxLayout>

#include <cmath>

Q_DECLARE_METATYPE(Button::Size)

// The pieces the panes and the sheets now share, where one behaviour of the two former kits could be lost.
class WidgetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void symbolLabelIsTheSymbolsSquare() {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* symbol = new SymbolLabel(QStringLiteral("trash"), 15, Style::ColorRole::secondary, &window);
        row->addWidget(symbol); // no alignment: the layout may not stretch it
        window.resize(200, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int edge = int(std::ceil(Symbols::squareEdge(15)));
        QCOMPARE(symbol->sizeHint(), QSize(edge, edge));
        QCOMPARE(symbol->size(), QSize(edge, edge));
        symbol->setFrame(QSize(74, 74));
        QCOMPARE(symbol->sizeHint(), QSize(74, 74));
    }

    void buttonIsNamedByItsTitleElseItsHelp_data() {
        QTest::addColumn<Button::Size>("size");
        QTest::newRow("pane") << Button::Size::regular;
        QTest::newRow("sheet") << Button::Size::largeSheet;
    }
    void buttonIsNamedByItsTitleElseItsHelp() {
        QFETCH(Button::Size, size);
        Button titled(QStringLiteral("Uninstall"), Button::Kind::prominent, size);
        titled.setHelp(QStringLiteral("Removes the app"));
        QCOMPARE(titled.accessibleName(), QStringLiteral("Uninstall"));
        titled.setTitle(QStringLiteral("Move to Trash"));
        QCOMPARE(titled.accessibleName(), QStringLiteral("Move to Trash"));

        Button symbolOnly(QString(), Button::Kind::bordered, size);
        symbolOnly.setSymbol(QStringLiteral("info.circle"));
        symbolOnly.setHelp(QStringLiteral("App Information"));
        QCOMPARE(symbolOnly.accessibleName(), QStringLiteral("App Information"));
        QCOMPARE(symbolOnly.toolTip(), QStringLiteral("App Information"));
    }

    // A pane's button shows its symbol as the style's icon; a sheet's draws it and makes room for it.
    void buttonShowsItsSymbol() {
        Button pane(QStringLiteral("Rescan"), Button::Kind::bordered, Button::Size::small);
        QVERIFY(pane.icon().isNull());
        pane.setSymbol(QStringLiteral("arrow.clockwise"));
        QVERIFY(!pane.icon().isNull());

        Button sheet(QStringLiteral("Uninstall"), Button::Kind::prominent, Button::Size::sheet);
        const QSize plain = sheet.sizeHint();
        QCOMPARE(plain.height(), 24);
        sheet.setSymbol(QStringLiteral("trash"));
        QVERIFY(sheet.sizeHint().width() > plain.width());
        QCOMPARE(Button(QString(), Button::Kind::bordered, Button::Size::largeSheet).sizeHint().height(), 30);
    }

    // The layouts read a wrapping label's height for its width from its size policy as well.
    void textLabelPolicyFollowsItsFit() {
        QWidget parent;
        TextLabel* wrapping = TextLabel::wrapping(QStringLiteral("A long text"), QFont(),
                                                  Style::ColorRole::primary, &parent, Qt::AlignRight);
        QVERIFY(wrapping->sizePolicy().hasHeightForWidth());
        QVERIFY(wrapping->wordWrap());
        QCOMPARE(wrapping->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        TextLabel* line =
            TextLabel::line(QStringLiteral("Bundle ID"), QFont(), Style::ColorRole::primary, &parent);
        QVERIFY(!line->sizePolicy().hasHeightForWidth());
        QVERIFY(!line->wordWrap());
        line->setFit(TextLabel::Fit::linesThenElideEnd, 2);
        QVERIFY(line->sizePolicy().hasHeightForWidth());
    }

    // A label keeps its whole text for refitting: a new text survives the next resize.
    void textLabelKeepsANewTextThroughAResize() {
        QWidget parent;
        TextLabel* line =
            TextLabel::line(QStringLiteral("old"), QFont(), Style::ColorRole::secondary, &parent);
        line->setFullText(QStringLiteral("v4.2.1"));
        line->resize(120, 20);
        QCOMPARE(line->text(), QStringLiteral("v4.2.1"));
        QCOMPARE(line->accessibleName(), QStringLiteral("v4.2.1"));
    }
};

BV_TEST_MAIN(WidgetsTest)
#include "tst_Widgets.moc"
