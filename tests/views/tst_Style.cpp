/*
 * Tests the Style helpers and the widgets built on them by reading fonts, palette colours and
 * rendered pixels. It covers text style sizes and weights, how the colour scheme is read from the
 * palette and followed when it changes, symbol tile opacity, prominent button fills, focus rings
 * and the decorative glow's placement. Palette changes reach widgets on a later turn of the event
 * loop, so checks after QApplication::setPalette use QTRY_COMPARE. The tests that call setPalette
 * end by setting the light palette again, so later tests start from light.
 */
#include "SchemeTestSupport.h"
#include "TestSupport.h"

#include "views/settings/SettingsRows.h"
#include "views/widgets/Button.h"
#include "views/widgets/DecorativeGlow.h"
#include "views/widgets/Style.h"
#include "views/widgets/TextLabel.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>

#include <cmath>

using Style::TextStyle;
// Registers TextStyle as a metatype so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(Style::TextStyle)

namespace {

// The colour a widget shows at a point, drawn on its parent's background.
QColor pixelAt(QWidget& widget, const QPoint& point) {
    // The grabbed image is in device pixels, so the logical point is scaled by its ratio: at ratio
    // 2, point (5, 2) reads image pixel (10, 4).
    return widget.grab().toImage().pixelColor(point * widget.grab().devicePixelRatio());
}

// Relative luminance as in WCAG: each sRGB channel is linearised, then weighted, mostly toward
// green. White gives 1 and black gives 0.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        // Channel values at or below 0.03928 lie on the linear segment; brighter ones follow the
        // 2.4 power curve.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Contrast of white against c, with white's luminance taken as 1: (1 + 0.05) / (L + 0.05). Black
// gives 21, white gives 1, and a fill of luminance 0.2 gives 4.2.
double contrastWithWhite(const QColor& c) {
    return 1.05 / (luminance(c) + 0.05);
}

// Allows up to 2 steps per 8-bit channel to absorb antialiasing and rounding in the rendered
// pixel; alpha is not compared.
bool sameColor(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

// Each private slot is one QTest test; a slot ending in _data supplies the rows its namesake
// fetches with QFETCH.
class StyleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One point is one pixel whatever the screen's dots per inch; headline alone is bold by default.
    void textStyles_data() {
        // Column names must match the QFETCH names in textStyles, or fetching fails at run time.
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("weight");
        QTest::newRow("body") << TextStyle::body << 13 << int(QFont::Normal);
        QTest::newRow("callout") << TextStyle::callout << 12 << int(QFont::Normal);
        QTest::newRow("subheadline") << TextStyle::subheadline << 11 << int(QFont::Normal);
        QTest::newRow("footnote") << TextStyle::footnote << 10 << int(QFont::Normal);
        QTest::newRow("caption") << TextStyle::caption << 10 << int(QFont::Normal);
        QTest::newRow("caption-2") << TextStyle::caption2 << 10 << int(QFont::Normal);
        QTest::newRow("headline") << TextStyle::headline << 13 << int(QFont::Bold);
        QTest::newRow("title-3") << TextStyle::title3 << 15 << int(QFont::Normal);
        QTest::newRow("title-2") << TextStyle::title2 << 17 << int(QFont::Normal);
    }
    void textStyles() {
        QFETCH(TextStyle, style);
        QFETCH(int, pixels);
        QFETCH(int, weight);
        // Without an explicit weight the style's default weight is used; the last check shows that
        // a given weight overrides it.
        const QFont font = Style::font(style);
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(int(font.weight()), weight);
        QCOMPARE(int(Style::font(style, QFont::DemiBold).weight()), int(QFont::DemiBold));
    }

    // Light or dark is read from the palette, and a widget's hook runs again when the application's
    // palette changes.
    void schemeFollowsThePalette() {
        // Starting from light makes the hook's first call, made when it is registered, record
        // light.
        QApplication::setPalette(Style::standardPalette(Style::ColorScheme::light));
        QWidget widget;
        QList<Style::ColorScheme> seen;
        // The hook appends the scheme it reads on each call. Two entries after one palette change
        // show it ran once at registration and once per change.
        Style::followPalette(&widget, [&] { seen << Style::colorScheme(&widget); });
        // Qt hands the application's palette to its widgets on a later turn of the event loop.
        QApplication::setPalette(Style::standardPalette(Style::ColorScheme::dark));
        QTRY_COMPARE(seen.size(), 2);
        QApplication::setPalette(Style::standardPalette(Style::ColorScheme::light));
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen, (QList<Style::ColorScheme>{Style::ColorScheme::light, Style::ColorScheme::dark,
                                                  Style::ColorScheme::light}));
        // Only rgb() is compared, so primary may differ from WindowText in alpha but not in
        // colour.
        QCOMPARE(Style::color(Style::ColorRole::primary, &widget).rgb(),
                 widget.palette().color(QPalette::WindowText).rgb());
        // Secondary text is the same kind of colour made more transparent than primary.
        QVERIFY(Style::color(Style::ColorRole::secondary, &widget).alphaF() <
                Style::color(Style::ColorRole::primary, &widget).alphaF());
    }

    // A text given a role's colour takes the new scheme's colour on every switch: it neither keeps the
    // old scheme's text colour nor fades further each time.
    void roleColoredTextFollowsTheScheme_data() {
        using Make = std::function<QWidget*(QWidget*)>;
        // Each row carries a factory that builds the text widget under a given parent, so one test
        // body covers a QLabel given a foreground role and both TextLabel constructions.
        QTest::addColumn<Make>("make");
        const auto role = Style::ColorRole::secondary;
        QTest::newRow("foreground") << Make([role](QWidget* parent) {
            auto* label = new QLabel(QStringLiteral("Text"), parent);
            Style::setForeground(label, role);
            return static_cast<QWidget*>(label);
        });
        QTest::newRow("one-line label") << Make([role](QWidget* parent) {
            return static_cast<QWidget*>(TextLabel::line(QStringLiteral("Text"), QFont(), role, parent));
        });
        QTest::newRow("wrapping label") << Make([role](QWidget* parent) {
            return static_cast<QWidget*>(new TextLabel(QStringLiteral("Text"), QFont(), role, parent));
        });
    }
    // rgba() is compared, alpha included. A widget that applied the role's opacity on top of an
    // already faded colour would show a lower alpha after a switch and fail.
    void roleColoredTextFollowsTheScheme() {
        using Make = std::function<QWidget*(QWidget*)>;
        QFETCH(Make, make);
        const auto role = Style::ColorRole::secondary;
        QApplication::setPalette(Style::standardPalette(Style::ColorScheme::light));
        QWidget window;
        QWidget* text = make(&window);
        const auto shown = [&] { return text->palette().color(QPalette::WindowText).rgba(); };
        const auto expected = [&] { return Style::applicationColor(role).rgba(); };
        QCOMPARE(shown(), expected());
        // Three switches, returning to dark twice, catch both a stale colour and a fade that
        // compounds with each change.
        for (const auto scheme :
             {Style::ColorScheme::dark, Style::ColorScheme::light, Style::ColorScheme::dark}) {
            QApplication::setPalette(Style::standardPalette(scheme));
            QTRY_COMPARE(shown(), expected());
        }
        QApplication::setPalette(Style::standardPalette(Style::ColorScheme::light));
    }

    // The tile's background opacity is the dark one in dark appearance and the light one otherwise.
    void symbolTileOpacityByScheme() {
        // The tile is 30 wide to match the 30 by 30 image, and its last two values are the light
        // and dark background opacities checked below.
        const Style::SymbolTile tile{QStringLiteral("trash"), QColor(255, 0, 0), 30, 9, 13, 0.1, 0.4};
        const auto cornerAlpha = [&](Style::ColorScheme scheme) {
            QImage image(30, 30, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            Style::paintSymbolTile(painter, QPointF(0, 0), tile, scheme);
            painter.end();
            return image.pixelColor(4, 15).alphaF(); // inside the tile, outside the symbol
        };
        // The 0.01 tolerance absorbs 8-bit alpha rounding: 0.1 × 255 = 25.5 is stored as 25 or 26,
        // which reads back as about 0.098 or 0.102.
        QVERIFY(std::abs(cornerAlpha(Style::ColorScheme::light) - 0.1) < 0.01);
        QVERIFY(std::abs(cornerAlpha(Style::ColorScheme::dark) - 0.4) < 0.01);
    }

    // Both kinds of prominent button are filled with the tint itself, never a lightened palette colour,
    // so white labels keep their contrast; disabled, they lose the tint in both schemes.
    void prominentButtonsFillWithTheTrueTint_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("destructive");
        QTest::newRow("light accent") << false << false;
        QTest::newRow("light red") << false << true;
        QTest::newRow("dark accent") << true << false;
        QTest::newRow("dark red") << true << true;
    }
    void prominentButtonsFillWithTheTrueTint() {
        QFETCH(bool, dark);
        QFETCH(bool, destructive);
        const schemetest::SchemeScope scheme(dark);
        QWidget window;
        // Filling the window's background makes the grabbed button pixels sit on an opaque ground,
        // so a partly transparent fill would show as a different colour.
        window.setAutoFillBackground(true);
        auto* pane = new Button("Uninstall App", Button::Kind::prominent, Button::Size::regular, &window);
        auto* sheet = new Button("Uninstall", Button::Kind::prominent, Button::Size::largeSheet, &window);
        if (destructive) {
            pane->setTint(Style::ColorRole::red);
            sheet->setTint(Style::ColorRole::red);
        }
        pane->move(10, 10);
        sheet->move(10, 60);
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The expected fill is read from the window's palette for the same role the button was
        // given: red for destructive rows, the app accent otherwise.
        const QColor tint =
            Style::color(destructive ? Style::ColorRole::red : Style::ColorRole::appAccent, &window);
        for (Button* button : {pane, sheet}) {
            button->resize(button->sizeHint());
            button->setFocusPolicy(Qt::NoFocus); // no focus ring over the fill
            button->clearFocus();
            // Centred horizontally and two pixels from the top, so the sample hits the fill and
            // not the label's glyphs.
            const QPoint inside(button->width() / 2, 2); // above the label
            button->setEnabled(true);
            const QColor fill = pixelAt(*button, inside);
            QVERIFY2(sameColor(fill, tint),
                     qPrintable(fill.name() + " for " + tint.name() + " in " + button->text()));
            // At 3.3 the fill's luminance must be at most about 0.268, since 1.05 / (0.268 + 0.05)
            // ≈ 3.3.
            QVERIFY2(contrastWithWhite(fill) >= 3.3, qPrintable(QString::number(contrastWithWhite(fill))));
            button->setEnabled(false);
            const QColor disabled = pixelAt(*button, inside);
            // HSV saturation runs from 0 to 255; below 40 the disabled fill is close to grey.
            QVERIFY2(disabled.hsvSaturation() < 40, qPrintable(disabled.name()));
        }
    }

    // The keyboard's place reads on every button: some pixel of the ring stands at 3:1 from the window
    // around the button and some from the button's own fill.
    void focusRingReadsOnEveryButton_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("destructive");
        // Each entry maps a row name to the button's kind, size and whether it gets the red tint.
        const std::pair<const char*, std::tuple<Button::Kind, Button::Size, bool>> buttons[] = {
            {"accent, pane", {Button::Kind::prominent, Button::Size::regular, false}},
            {"accent, small", {Button::Kind::prominent, Button::Size::small, false}},
            {"accent, sheet", {Button::Kind::prominent, Button::Size::sheet, false}},
            {"accent, large sheet", {Button::Kind::prominent, Button::Size::largeSheet, false}},
            {"red, pane", {Button::Kind::prominent, Button::Size::regular, true}},
            {"bordered, pane", {Button::Kind::bordered, Button::Size::regular, false}},
            {"bordered, sheet", {Button::Kind::bordered, Button::Size::sheet, false}},
            {"borderless, small", {Button::Kind::borderless, Button::Size::small, false}},
        };

        // Each of the eight buttons runs in light and in dark, giving sixteen rows, followed by
        // two settings-button rows.
        for (const bool dark : {false, true})
            for (const auto& [name, button] : buttons)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(dark ? "dark" : "light", name)))
                    << dark << int(std::get<0>(button)) << int(std::get<1>(button)) << std::get<2>(button);
        // A kind of -1 selects SettingsRows::button in the test body; the size column is then
        // unused.
        for (const bool dark : {false, true})
            QTest::newRow(dark ? "dark, a settings button" : "light, a settings button") << dark << -1 << 0 << false;
    }
    void focusRingReadsOnEveryButton() {
        QFETCH(bool, dark);
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(bool, destructive);
        const schemetest::SchemeScope scheme(dark);
        QWidget window;
        window.setAutoFillBackground(true);
        QPushButton* button = nullptr;
        if (kind < 0) {
            button = SettingsRows::button("Continue", &window);
        } else {
            auto* ours = new Button("Continue", Button::Kind(kind), Button::Size(size), &window);
            if (destructive)
                ours->setTint(Style::ColorRole::red);
            button = ours;
        }
        // A second focusable button lets focus sit elsewhere for the before image, so the
        // difference between the two grabs is the ring alone.
        auto* other = new Button("Other", Button::Kind::bordered, Button::Size::regular, &window);
        button->move(20, 20);
        button->resize(button->sizeHint());
        other->move(20, 80);
        window.resize(240, 130);
        window.show();
        window.activateWindow();
        // Waiting for activation lets setFocus give the button real keyboard focus, which hasFocus
        // then confirms.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Tab focus is keyboard focus, the case a focus ring must show.
        other->setFocus(Qt::TabFocusReason);
        const QImage before = window.grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        const QImage after = window.grab().toImage();
        const qreal ratio = after.devicePixelRatio();
        // Along the left edge, at mid-height, from the window into the button's fill (before any label).
        const int y = int((button->y() + button->height() / 2) * ratio);
        // The window is sampled 4 logical pixels left of the button and the fill 8 pixels inside
        // it, both from the unfocused image.
        const QColor ground = before.pixelColor(int((button->x() - 4) * ratio), y);
        const QColor fill = before.pixelColor(int((button->x() + 8) * ratio), y);
        // Starting at 1, the contrast of identical colours, means a ring that changes no pixel
        // scores 1 and fails both checks.
        double fromWindow = 1;
        double fromFill = 1;
        // Scans from 2 pixels outside the left edge to 8 inside it, where a ring around the edge
        // must appear.
        for (int x = int((button->x() - 2) * ratio); x < int((button->x() + 8) * ratio); ++x) {
            // Only pixels that focus changed count as ring pixels.
            if (after.pixelColor(x, y) == before.pixelColor(x, y))
                continue;
            // Taking the maximum means one ring pixel reaching 3:1 against each ground is enough;
            // window and fill may be met by different pixels.
            fromWindow = std::max(fromWindow, Style::contrastRatio(after.pixelColor(x, y), ground));
            fromFill = std::max(fromFill, Style::contrastRatio(after.pixelColor(x, y), fill));
        }
        QVERIFY2(fromWindow >= 3, qPrintable(QString::number(fromWindow)));
        QVERIFY2(fromFill >= 3, qPrintable(QString::number(fromFill)));
    }

    void glowIgnoresThePointer() {
        QWidget parent;
        parent.resize(200, 100);
        Style::DecorativeGlow glow({{72, 72}, 18, Qt::green, 0.08, 0.12, 24}, &parent);
        // Mouse events pass through the glow to whatever lies beneath it.
        QVERIFY(glow.testAttribute(Qt::WA_TransparentForMouseEvents));
        glow.placeAtTopTrailing({18, -18});
        // The shape's top-trailing corner sits 18 beyond the parent's right edge and 18 above it.
        QCOMPARE(glow.geometry().right() + 1 - 48, 200 + 18);
        QCOMPARE(glow.geometry().top() + 48, -18);
    }
};

BV_TEST_MAIN(StyleTest)
#include "tst_Style.moc"
