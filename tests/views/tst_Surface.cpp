/*
 * Tests how surfaces are painted by scheme and variant: their gradient fills and border colours,
 * the system named colours, the app background gradient and where a border falls. It also checks
 * the card shadow following the palette, CardShadowEffect matching a blur of the whole card shape,
 * and the icon's shadow following its picture. Colour comparisons go through near(), so stored
 * gradient stops and shadow colours need only match to within one 8-bit step.
 */
#include "TestSupport.h"

#include "views/main/AppIconView.h"
#include "views/widgets/CardShadowEffect.h"
#include "views/widgets/Surface.h"

#include <QPainter>

using Style::ColorScheme;
// Registers the enums as metatypes so QTest data columns and QFETCH can carry them.
Q_DECLARE_METATYPE(AppSurfaceVariant)
Q_DECLARE_METATYPE(Style::ColorScheme)

namespace {

// Builds a colour from 0–1 components; alpha defaults to opaque.
QColor srgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// The 0.003 tolerance per channel, alpha included, is under one 8-bit step (1/255 ≈ 0.0039), so
// colours must agree to about 8-bit precision.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.redF() - b.redF()) < 0.003 && std::abs(a.greenF() - b.greenF()) < 0.003 &&
           std::abs(a.blueF() - b.blueF()) < 0.003 && std::abs(a.alphaF() - b.alphaF()) < 0.003;
}

} // namespace

class SurfaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fill_data() {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<AppSurfaceVariant>("variant");
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        QTest::newRow("light neutral") << ColorScheme::light << AppSurfaceVariant::neutral
                                       << srgb(1, 1, 1, 0.96) << srgb(0.92, 0.95, 0.98, 0.9);
        QTest::newRow("light warning") << ColorScheme::light << AppSurfaceVariant::warning
                                       << srgb(1.0, 0.96, 0.89) << srgb(0.98, 0.92, 0.82);
        QTest::newRow("light destructive") << ColorScheme::light << AppSurfaceVariant::destructive
                                           << srgb(0.99, 0.93, 0.93) << srgb(0.97, 0.88, 0.88);
        QTest::newRow("dark neutral") << ColorScheme::dark << AppSurfaceVariant::neutral
                                      << srgb(0.17, 0.19, 0.23, 0.96) << srgb(0.11, 0.13, 0.16, 0.98);
        QTest::newRow("dark warning") << ColorScheme::dark << AppSurfaceVariant::warning
                                      << srgb(0.31, 0.23, 0.12, 0.88) << srgb(0.19, 0.14, 0.08, 0.95);
        QTest::newRow("dark destructive") << ColorScheme::dark << AppSurfaceVariant::destructive
                                          << srgb(0.31, 0.14, 0.16, 0.9) << srgb(0.18, 0.09, 0.10, 0.96);
    }
    void fill() {
        QFETCH(ColorScheme, scheme);
        QFETCH(AppSurfaceVariant, variant);
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        const QBrush brush = surfaceFill(scheme, variant);
        // The brush must carry a gradient before it is cast to a linear one.
        QVERIFY(brush.gradient());
        const auto* gradient = static_cast<const QLinearGradient*>(brush.gradient());
        // In object mode the 0–1 coordinates map onto whatever shape is filled, so the gradient
        // always runs corner to corner, from (0, 0) top-left to (1, 1) bottom-right.
        QCOMPARE(gradient->coordinateMode(), QGradient::ObjectMode);
        QCOMPARE(gradient->start(), QPointF(0, 0));     // top leading
        QCOMPARE(gradient->finalStop(), QPointF(1, 1)); // bottom trailing
        const QGradientStops stops = gradient->stops();
        QCOMPARE(stops.size(), 2);
        QVERIFY2(near(stops[0].second, first), qPrintable(stops[0].second.name(QColor::HexArgb)));
        QVERIFY2(near(stops[1].second, second), qPrintable(stops[1].second.name(QColor::HexArgb)));
    }

    void border_data() {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<AppSurfaceVariant>("variant");
        QTest::addColumn<QColor>("expected");
        // A default-constructed palette is enough when the scheme is given explicitly.
        const QPalette palette;
        // Coloured variants expect their role colour at a set opacity; neutral rows expect black
        // or white at a low alpha instead.
        const auto named = [&](Style::ColorRole role, ColorScheme scheme, double opacity) {
            return Style::withOpacity(Style::color(role, scheme, palette), opacity);
        };
        QTest::newRow("light neutral")
            << ColorScheme::light << AppSurfaceVariant::neutral << srgb(0, 0, 0, 0.06);
        QTest::newRow("dark neutral")
            << ColorScheme::dark << AppSurfaceVariant::neutral << srgb(1, 1, 1, 0.08);
        QTest::newRow("light warning") << ColorScheme::light << AppSurfaceVariant::warning
                                       << named(Style::ColorRole::orange, ColorScheme::light, 0.22);
        QTest::newRow("dark warning") << ColorScheme::dark << AppSurfaceVariant::warning
                                      << named(Style::ColorRole::orange, ColorScheme::dark, 0.32);
        QTest::newRow("light destructive") << ColorScheme::light << AppSurfaceVariant::destructive
                                           << named(Style::ColorRole::red, ColorScheme::light, 0.22);
        QTest::newRow("dark destructive") << ColorScheme::dark << AppSurfaceVariant::destructive
                                          << named(Style::ColorRole::red, ColorScheme::dark, 0.34);
    }
    void border() {
        QFETCH(ColorScheme, scheme);
        QFETCH(AppSurfaceVariant, variant);
        QFETCH(QColor, expected);
        QVERIFY2(near(surfaceBorder(scheme, variant), expected),
                 qPrintable(surfaceBorder(scheme, variant).name(QColor::HexArgb)));
    }

    void namedColoursAreTheSystemOnes() {
        const QPalette palette;
        // Exact comparisons: orange in light is 255, 149, 0 and red in dark is 255, 69, 58.
        QCOMPARE(Style::color(Style::ColorRole::orange, ColorScheme::light, palette), QColor(255, 149, 0));
        QCOMPARE(Style::color(Style::ColorRole::red, ColorScheme::dark, palette), QColor(255, 69, 58));
    }

    void backgroundGradient() {
        // The dark gradient has three stops with the middle at 0.5; its first and last colours are
        // checked, while the light one is checked at its first and middle stops.
        const QLinearGradient dark = appBackgroundGradient(ColorScheme::dark);
        QCOMPARE(dark.stops().size(), 3);
        QCOMPARE(dark.stops()[1].first, 0.5);
        QVERIFY(near(dark.stops()[0].second, srgb(0.07, 0.08, 0.11)));
        QVERIFY(near(dark.stops()[2].second, srgb(0.08, 0.09, 0.13)));
        const QLinearGradient light = appBackgroundGradient(ColorScheme::light);
        QVERIFY(near(light.stops()[0].second, srgb(0.97, 0.98, 0.995)));
        QVERIFY(near(light.stops()[1].second, srgb(0.92, 0.95, 0.98)));
    }

    // The border is drawn inside the rectangle: nothing is painted outside it, and its edge pixels carry
    // the border.
    void borderLiesInside() {
        // The surface covers pixels 10 to 49 on each axis, leaving a transparent margin so any
        // paint outside the rectangle would show.
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintSurface(painter, QRectF(10, 10, 40, 40), ColorScheme::dark, AppSurfaceVariant::destructive,
                         12);
        }
        // Pixels 9 and 50 lie just outside the rectangle and must stay untouched; 10 and 49 are
        // its first and last columns and must be painted.
        QCOMPARE(qAlpha(image.pixel(9, 30)), 0);
        QCOMPARE(qAlpha(image.pixel(50, 30)), 0);
        QCOMPARE(qAlpha(image.pixel(30, 9)), 0);
        QVERIFY(qAlpha(image.pixel(10, 30)) > 0);
        QVERIFY(qAlpha(image.pixel(49, 30)) > 0);
        // The edge pixel is the border over the fill: redder than the fill just inside it.
        QVERIFY(qRed(image.pixel(10, 30)) > qRed(image.pixel(13, 30)));
    }

    // A card follows the palette: switching the application to dark restyles its shadow at once.
    void shadowFollowsTheScheme() {
        // The card is built under the light palette, so its first shadow uses the light values:
        // blur 24, offset 14 down, black at 0.08.
        QApplication::setPalette(Style::standardPalette(ColorScheme::light));
        AppSurface card(AppSurfaceVariant::warning, 18);
        QCOMPARE(card.shadow()->shadow().blurRadius, 24.0);
        QCOMPARE(card.shadow()->shadow().offset, QPointF(0, 14));
        QVERIFY(near(card.shadow()->shadow().color, srgb(0, 0, 0, 0.08)));
        QApplication::setPalette(Style::standardPalette(ColorScheme::dark));
        // Once the card reads dark, the dark shadow values are checked without waiting further, so
        // the shadow must be restyled by the time the scheme is seen.
        QTRY_COMPARE(Style::colorScheme(&card), ColorScheme::dark);
        QCOMPARE(card.shadow()->shadow().blurRadius, 16.0);
        QCOMPARE(card.shadow()->shadow().offset, QPointF(0, 10));
        QVERIFY(near(card.shadow()->shadow().color, srgb(0, 0, 0, 0.34)));
        // Restores light for later tests and waits until the shadow has switched back.
        QApplication::setPalette(Style::standardPalette(ColorScheme::light));
        QTRY_COMPARE(card.shadow()->shadow().blurRadius, 24.0);
    }

    // The shadow is drawn from stretched slices of a small blurred image; whatever the card's shape,
    // it must look like the card's own shape blurred whole.
    void shadowIsTheWholeCardBlurred_data() {
        // The sizes cover a large card, extreme aspect ratios, a card smaller than the blur spread
        // and the row named for the stretching size.
        QTest::addColumn<QSize>("size");
        QTest::newRow("large") << QSize(300, 260);
        QTest::newRow("short and wide") << QSize(320, 40);
        QTest::newRow("tall and narrow") << QSize(36, 300);
        QTest::newRow("small") << QSize(30, 28);
        QTest::newRow("at the stretching size") << QSize(74, 75);
    }
    void shadowIsTheWholeCardBlurred() {
        QFETCH(QSize, size);
        // Blur radius 16 and offset 10 down; the colour is half transparent, so a doubled or
        // missing slice would show in the alpha.
        const SurfaceShadow shadow{QColor(40, 80, 160, 128), 16, QPointF(0, 10)};
        // Half the radius is 8, and three passes of 8 give 24, so the blur reaches 24 pixels
        // beyond the shape on every side.
        const int spread = 24; // where three box passes of half the radius end
        QWidget canvas;
        // A 100-pixel margin on each side keeps the whole shadow inside the canvas.
        canvas.resize(size + QSize(200, 200));
        auto* card = new QWidget(&canvas);
        card->setGeometry(QRect(QPoint(100, 100), size));
        // The corner radius 12 matches the rounded rectangle drawn for the expected image below.
        auto* effect = new CardShadowEffect(12, card);
        effect->setShadow(shadow);
        card->setGraphicsEffect(effect);
        QImage drawn(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Only children are drawn, without the canvas's own background, so the image holds just
        // the card and its shadow.
        canvas.render(&drawn, {}, {}, QWidget::DrawChildren);

        // The shape is padded by the spread so its blur is not clipped.
        QImage shape(size + QSize(2 * spread, 2 * spread), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter painter(&shape);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(Style::roundedRect(QRectF(QPointF(spread, spread), QSizeF(size)), 12), shadow.color);
        }
        QImage expected(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        // The blurred shape goes where the card is, minus the padding, with y shifted by the
        // shadow's offset: 100 + 10 = 110.
        QPainter(&expected).drawImage(QPoint(100 - spread, 110 - spread), Style::blurred(shape, 16));

        // Every pixel is compared, and the largest difference over all four channels is kept with
        // its position for the failure message.
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                const int difference = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                                 std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                if (difference > worst)
                    worst = difference, worstAt = {x, y};
            }
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("a channel differs by %1 at %2, %3")
                                            .arg(worst).arg(worstAt.x()).arg(worstAt.y())));
        // Not vacuous: the shadow is there, below the card.
        QVERIFY(qAlpha(drawn.pixel(100 + size.width() / 2, 100 + size.height() + 8)) > 10);
    }

    // The icon's shadow is cast by the icon's own shape and follows a new picture.
    void iconShadowFollowsTheIcon() {
        QWidget canvas;
        canvas.resize(120, 120);
        auto* icon = new AppIconView(&canvas);
        icon->move(28, 20);
        // A 64 by 64 picture with only its left or only its right half opaque, so the shadow must
        // follow the opaque half.
        const auto halfOpaque = [](bool left) {
            QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter(&image).fillRect(left ? QRect(0, 0, 32, 64) : QRect(32, 0, 32, 64), Qt::red);
            return image;
        };
        // Reads the grey level 2 pixels below the icon's 64-pixel height, at an offset x from its
        // left edge.
        const auto shadowBelow = [&](int x) {
            // Grabbed as the window paints it, background included.
            const QImage drawn = canvas.grab().toImage();
            return qGray(drawn.pixel(28 + x, 20 + 64 + 2));
        };
        // With no picture set, the point below the right half gives the background level.
        const int background = shadowBelow(54);
        icon->setIcon(halfOpaque(true));
        // With the left half opaque, the left side darkens by more than 5 levels while the right
        // stays at the background.
        QVERIFY(shadowBelow(12) < background - 5);
        QCOMPARE(shadowBelow(54), background);
        icon->setIcon(halfOpaque(false));
        QCOMPARE(shadowBelow(12), background);
        QVERIFY(shadowBelow(54) < background - 5);
        // An empty picture removes the shadow.
        icon->setIcon({});
        QCOMPARE(shadowBelow(54), background);
    }
};

BV_TEST_MAIN(SurfaceTest)
#include "tst_Surface.moc"
