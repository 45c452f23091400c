#include "TestSupport.h"

#include "platform/Symbols.h"

#include <QImage>

#include <cstdlib>

namespace {

int paintedPixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
    return count;
}

} // namespace

class SymbolsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everySymbolDraws_data() {
        QTest::addColumn<QString>("symbol");
        for (const QString& name : Symbols::names())
            QTest::newRow(qPrintable(name)) << name;
        QTest::newRow("unknown name") << "no.such.symbol";
    }
    void everySymbolDraws() {
        QFETCH(QString, symbol);
        QVERIFY(!Symbols::icon(symbol).isNull());
        const QPixmap pixmap = Symbols::pixmap(symbol, 20, Qt::red, 2.0);
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        QCOMPARE(pixmap.width(), int(Symbols::squareEdge(20) * 2));
        // Not blank, and not a filled square either: a shape.
        const int painted = paintedPixels(pixmap);
        QVERIFY2(painted > 20, qPrintable(QString::number(painted)));
        QVERIFY2(painted < pixmap.width() * pixmap.height() * 9 / 10, qPrintable(QString::number(painted)));
    }

    // Without the theme every symbol would still draw (the stand-in), so the table's theme names are
    // checked to resolve; a name that stopped resolving would silently become a letter tile.
    void themeNamesResolve() {
        QStringList drawn;
        for (const QString& name : Symbols::names())
            if (!Symbols::hasThemeIcon(name))
                drawn << name;
        QCOMPARE(drawn, (QStringList{"apple.logo", "arrow.triangle.2.circlepath", "arrow.up.circle.fill",
                                     "checkmark", "folder.badge.minus", "number", "xmark.circle.fill"}));
    }

    void pixmapIsTintedWithTheGivenColour() {
        const QImage image = Symbols::pixmap(QStringLiteral("trash"), 40, QColor(0, 128, 255))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y)
            for (int x = 0; x < image.width() && !found; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 150) {
                    QVERIFY(c.red() < 4 && std::abs(c.green() - 128) < 4 && c.blue() > 250);
                    found = true;
                }
            }
        QVERIFY(found);
    }
};

BV_TEST_MAIN(SymbolsTest)
#include "tst_Symbols.moc"
