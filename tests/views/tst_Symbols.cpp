/*
 * Checks the Symbols drawing API: every listed name, and an unknown one, must give a non-null icon
 * and a pixmap of the requested ratio and edge holding a shape rather than nothing or a solid
 * block. Further slots render each name under several icon themes against the first render, show
 * that related names differ, probe a filled symbol's cut-out mark at fixed fractions of its edge,
 * and read back the tint colour.
 */
#include "TestSupport.h"

#include "platform/Symbols.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmapCache>

#include <cstdlib>

namespace {

// Counts pixels whose alpha exceeds 40, so faint antialiased edges are left out; converting to
// ARGB32 first makes qAlpha read a real alpha channel whatever format the pixmap had.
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
        // An unknown name still has to give a non-null icon and a drawn shape, so it goes through
        // the same checks as the listed names.
        QTest::newRow("unknown name") << "no.such.symbol";
    }
    void everySymbolDraws() {
        QFETCH(QString, symbol);
        QVERIFY(!Symbols::icon(symbol).isNull());
        const QPixmap pixmap = Symbols::pixmap(symbol, 20, Qt::red, 2.0);
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        // At ratio 2.0 the width is in device pixels: twice the logical edge that squareEdge(20)
        // gives.
        QCOMPARE(pixmap.width(), int(Symbols::squareEdge(20) * 2));
        // Not blank, and not a filled square either: a shape.
        const int painted = paintedPixels(pixmap);
        QVERIFY2(painted > 20, qPrintable(QString::number(painted)));
        // The upper bound is nine tenths of the area: for an 80 by 80 pixmap that is 6400 * 9 / 10
        // = 5760 painted pixels.
        QVERIFY2(painted < pixmap.width() * pixmap.height() * 9 / 10, qPrintable(QString::number(painted)));
    }

    // Every symbol the windows name is the program's own art, not the lettered stand-in, and looks the
    // same whatever icon theme the desktop has.
    void everySymbolIsOwnArtWhateverTheTheme_data() {
        QTest::addColumn<QString>("theme");
        for (const char* theme : {"breeze", "breeze-dark", "Adwaita", "none"})
            QTest::newRow(theme) << theme;
    }
    void everySymbolIsOwnArtWhateverTheTheme() {
        QFETCH(QString, theme);
        // Static so it lives across the data rows: the first row, breeze, stores each name's
        // image, and every later theme must render identically to it.
        static QHash<QString, QImage> first;
        const QString previous = QIcon::themeName();
        QIcon::setThemeName(theme);
        // Clearing the cache keeps a render made under the previous theme from being returned and
        // hiding a difference.
        QPixmapCache::clear();
        // A floor on the count keeps the loop from passing on a near-empty list.
        QVERIFY(Symbols::names().size() >= 50);
        for (const QString& name : Symbols::names()) {
            QVERIFY2(Symbols::hasOwnArt(name), qPrintable(name));
            const QImage image = Symbols::pixmap(name, 20, Qt::black).toImage();
            if (!first.contains(name))
                first.insert(name, image);
            QVERIFY2(image == first.value(name), qPrintable(name + " differs under " + theme));
        }
        QVERIFY(!Symbols::hasOwnArt("no.such.symbol"));
        QIcon::setThemeName(previous);
    }

    // Symbols that stood for one another before: each has a shape of its own.
    void distinctMeaningsDrawDistinctly_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("application, cookies") << "app.dashed" << "circle.hexagongrid";
        QTest::newRow("check, check in circle") << "checkmark" << "checkmark.circle";
        QTest::newRow("check, check in square") << "checkmark" << "checkmark.square.fill";
        QTest::newRow("trash, trash slashed") << "trash" << "trash.slash";
        QTest::newRow("lock shield, half shield") << "lock.shield" << "shield.lefthalf.filled";
        QTest::newRow("chevrons") << "chevron.down" << "chevron.right";
    }
    void distinctMeaningsDrawDistinctly() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // Same size and colour on both sides, so any difference between the images comes from the
        // shapes.
        QVERIFY(Symbols::pixmap(a, 20, Qt::black).toImage() != Symbols::pixmap(b, 20, Qt::black).toImage());
    }

    // A filled symbol's mark is cut out of the fill: the middle of the filled circle's "!" is empty,
    // the ring around it is painted.
    void filledSymbolsCutTheirMarkOut() {
        const QImage image = Symbols::pixmap(QStringLiteral("exclamationmark.circle.fill"), 40, Qt::black)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        const int edge = image.width();
        // Both samples are fractions of the actual edge; for a 40-pixel image the bar point is
        // (20, 16) and the fill point on the next line is (11, 20).
        QVERIFY(qAlpha(image.pixel(edge / 2, edge * 40 / 100)) < 60);  // the bar of the "!"
        QVERIFY(qAlpha(image.pixel(edge * 28 / 100, edge / 2)) > 200); // the fill beside it
    }

    void pixmapIsTintedWithTheGivenColour() {
        const QImage image = Symbols::pixmap(QStringLiteral("trash"), 40, QColor(0, 128, 255))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        bool found = false;
        // The !found in both loop conditions stops at the first pixel with alpha above 150; only
        // that pixel is checked: red below 4, green within 3 of 128, blue above 250.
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
