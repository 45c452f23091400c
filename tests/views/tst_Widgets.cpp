#include "TestSupport.h"

#include "platform/Symbols.h"
#include "views/widgets/Button.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QTextLayout>

#include <cmath>

Q_DECLARE_METATYPE(Button::Size)

namespace {

struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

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

    // At every width, a wrapped text breaks between words, never inside a path or a command option;
    // a selectable text keeps its characters as written, for copying.
    void wrappedTextKeepsPathsWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("folder") << "This non-App-Store build can move apps out of /Applications and clean leftovers.";
        QTest::newRow("command") << "Install it with “cmake --install build --prefix /usr/local” and reload.";
    }
    void wrappedTextKeepsPathsWhole() {
        QFETCH(QString, text);
        TextLabel label(text, Style::font(Style::TextStyle::body), Style::ColorRole::primary);
        QCOMPARE(label.fullText(), text);
        QCOMPARE(QString(label.text()).remove(QChar(0x2060)), text);
        for (int width = 60; width <= 420; width += 3) {
            QTextLayout layout(label.text(), label.font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                const int end = line.textStart() + line.textLength();
                if (end >= label.text().size())
                    continue;
                const QString shown = label.text().left(end).remove(QChar(0x2060));
                // Never right after a slash, or inside an option's leading hyphens; a hyphenated word
                // ("non-") may break as usual.
                QVERIFY2(!shown.endsWith('/') && !shown.endsWith(" -") && !shown.endsWith("--"),
                         qPrintable(QString::number(width) + ": " + shown));
            }
            layout.endLayout();
        }
        label.setSelectable(true);
        QCOMPARE(label.text(), text);
    }

    // A path longer than any fixed limit stays whole once the label knows that it fits its width; in a
    // label too narrow for it, it may break after a slash rather than run out of the label.
    void longPathStaysWholeWhereItFits() {
        const QString path = QStringLiteral("“/Users/someone/Library/Caches/com.example.mail/mounted”,");
        const QString text = QStringLiteral("The folder holds ") + path + QStringLiteral(" where another volume is mounted.");
        TextLabel label(text, Style::font(Style::TextStyle::caption), Style::ColorRole::secondary);
        const int pathWidth = int(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(path)));
        const auto breaksInsidePath = [&] {
            const QString shown = label.text();
            const qsizetype start = shown.indexOf(QStringLiteral("“"));
            const qsizetype end = shown.indexOf(QStringLiteral("”"));
            for (qsizetype i = start; i < end; ++i)
                if (shown.at(i) == u'/' && shown.at(i + 1) != QChar(0x2060))
                    return true;
            return false;
        };
        label.show();
        label.resize(pathWidth + 40, 200);
        QVERIFY(!breaksInsidePath());
        label.resize(pathWidth / 2, 200);
        QVERIFY(breaksInsidePath());
        QCOMPARE(QString(label.text()).remove(QChar(0x2060)), text);
    }

    // A new value is drawn with the next paint, not at once inside the caller's work.
    void progressValueWaitsForTheNextPaint() {
        QWidget window;
        auto* bar = new QProgressBar(&window);
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        bar->resize(200, 8);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PaintCounter paints;
        bar->installEventFilter(&paints);
        QCoreApplication::processEvents();
        paints.count = 0;
        WidgetLayout::setProgressValue(bar, 400);
        QCOMPARE(bar->value(), 400);
        QCOMPARE(paints.count, 0);
        QTRY_VERIFY(paints.count > 0);
    }
};

BV_TEST_MAIN(WidgetsTest)
#include "tst_Widgets.moc"
