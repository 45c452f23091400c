#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The style layer every view draws with: the named text styles, colours by role, the colour scheme
// and the painting of the two decorations (tinted symbol tile, decorative glow, widgets of their own). One
// point is one device-independent pixel.
namespace Style {

enum class ColorScheme { light, dark };

enum class TextStyle { body, callout, subheadline, footnote, caption, caption2, headline, title3, title2 };

enum class Design { standard, rounded, monospaced };

// A font of a named text style. The weight replaces the style's own (headline is bold by default);
// monospacedDigits asks for digits of equal width.
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
           Design design = Design::standard, bool monospacedDigits = false);
// The system font at an explicit point size, for views that give one.
QFont systemFont(qreal pointSize, QFont::Weight weight = QFont::Normal, Design design = Design::standard,
                 bool monospacedDigits = false);
qreal pointSize(TextStyle style);
// The size of a font in points: the text styles give theirs in pixels, which are points here.
qreal pixelSize(const QFont& font);
// The height of one line of text in a font: its full line spacing, rounded up, with room for the
// antialiased edge of the lowest strokes (an underscore), which an integer ascent plus descent can cut.
int lineHeight(const QFont& font);

enum class ColorRole {
    primary,
    secondary,
    tertiary,
    quaternary,
    accent,
    // The application's own "AccentColor" resource.
    appAccent,
    blue,
    green,
    orange,
    red,
    yellow,
    purple,
    pink,
    teal,
    gray,
    white,
    black,
};

// Light or dark, read from the palette's window colour.
ColorScheme colorScheme(const QPalette& palette);
ColorScheme colorScheme(const QWidget* widget = nullptr);
inline bool isDark(const QWidget* widget = nullptr) {
    return colorScheme(widget) == ColorScheme::dark;
}

QColor color(ColorRole role, ColorScheme scheme, const QPalette& palette);
// The colour of a role as the widget (or, without one, the application) shows it now.
QColor color(ColorRole role, const QWidget* widget = nullptr);

// An opaque sRGB colour from components 0 to 1, then multiplied by opacity.
QColor rgb(double red, double green, double blue, double opacity = 1.0);
QColor withOpacity(QColor color, double opacity);
// The contrast ratio of two opaque colours, 1 to 21, as WCAG measures it.
double contrastRatio(const QColor& a, const QColor& b);

// The application-wide palette of a scheme (for the Fusion style), with the system accent as highlight.
QPalette standardPalette(ColorScheme scheme);

// Calls apply now and again whenever the widget's palette (and with it the colour scheme) changes, for
// widgets that keep colours outside paintEvent (style sheets, shadow effects, cached pixmaps). The hook
// lives as long as the widget.
void followPalette(QWidget* widget, std::function<void()> apply);

// A role's colour in the application's palette. What sets a widget's own text colour from a role reads
// it here: read from the widget's palette, which already holds the colour set last, a secondary colour
// would compound with itself and keep the old scheme.
QColor applicationColor(ColorRole role);

// Gives a widget's text (its WindowText and Text roles) the colour of a role, now and whenever the
// palette changes.
void setForeground(QWidget* widget, ColorRole role);

// A rounded rectangle of the given corner radius, the stand-in for continuous corners.
QPainterPath roundedRect(const QRectF& rect, qreal radius);

// The keyboard-focus ring of a control that paints itself, drawn inside rect along its edge when it has
// the focus, at 3:1 at least from both the window around the control and the control's fill: one line
// where one colour does, else an outer line for the window and an inner one for the fill. Without a fill
// the control is drawn on the window itself.
void paintFocusRing(QPainter& painter, const QWidget* control, const QRectF& rect, qreal radius,
                    std::optional<QColor> fill = std::nullopt);
// The first of the accent, white and black that stands at 3:1 from both a window and a fill; none when
// no one of them does.
std::optional<QColor> focusRingColor(const QColor& window, const QColor& fill, const QColor& accent);
// The same for one ground, never none.
QColor focusRingColor(const QColor& ground, const QColor& accent);

// The outline of a check box's indicator in the tertiary colour, which reaches 3:1 on the window and the
// cards; the styles outline it in a shade of the window, at about 1.4:1 in the dark scheme.
void paintCheckBoxOutline(QPainter& painter, const QRectF& indicator, const QWidget* context);

// The prominent bordered style of a button: enabled, filled with the tint itself (the accent, or red for
// a destructive action) under a white label, a little darker while pressed; disabled, the quiet fill of
// a bordered button under a dimmed label, so that it reads as disabled in either scheme.
struct ProminentButtonLook {
    QColor fill;
    QColor label;
};
ProminentButtonLook prominentButtonLook(const QColor& tint, bool enabled, bool down, const QPalette& palette);

// A tinted symbol tile: the tint at tileOpacity (dark or light, as the caller's view gives) filling a
// rounded rectangle, the symbol drawn over it in the tint at symbolPointSize.
struct SymbolTile {
    QString symbol;
    QColor tint;
    qreal size = 30;        // edge of the square tile
    qreal cornerRadius = 9; //
    qreal symbolPointSize = 13;
    double lightOpacity = 0.1;
    double darkOpacity = 0.15;
};
void paintSymbolTile(QPainter& painter, const QPointF& topLeft, const SymbolTile& tile, ColorScheme scheme);

// A blurred copy of an image (alpha included), close to a Gaussian of the given radius. An alpha mask
// (Format_Alpha8) stays one, blurred four times faster.
QImage blurred(const QImage& image, qreal radius);
// A mask (Format_Alpha8) in one colour: premultiplied, its coverage times the colour's alpha.
QImage coloured(const QImage& mask, const QColor& colour);

} // namespace Style
