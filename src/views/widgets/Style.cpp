/*
 * Implements the style layer: it maps text styles to pixel font sizes and weights, resolves colour
 * roles against a palette and its light or dark scheme, and paints shared decorations such as
 * focus rings, check box outlines and symbol tiles. It also blurs and tints images. Secondary and
 * tertiary colours rest on a search for the least opacity that keeps text legible, cached per
 * scheme. contrastRatio underlies both that search and the choice of focus ring colour.
 * followPalette parents a hook object to a widget, and the hook reruns a callback on each palette
 * change.
 */
#include "Style.h"

#include "platform/Bundle.h"
#include "platform/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Style {

namespace {

// One text style's size, in pixels, and its default weight.
struct TextStyleMetrics {
    qreal size;
    QFont::Weight weight;
};

// Sizes are pixel sizes, which systemFont sets directly.
TextStyleMetrics metrics(TextStyle style) {
    switch (style) {
    case TextStyle::body:
        return {13, QFont::Normal};
    case TextStyle::callout:
        return {12, QFont::Normal};
    case TextStyle::subheadline:
        return {11, QFont::Normal};
    case TextStyle::footnote:
        return {10, QFont::Normal};
    case TextStyle::caption:
        return {10, QFont::Normal};
    case TextStyle::caption2:
        return {10, QFont::Normal};
    case TextStyle::headline:
        return {13, QFont::Bold};
    case TextStyle::title3:
        return {15, QFont::Normal};
    case TextStyle::title2:
        return {17, QFont::Normal};
    }
    // Reached only for a value that no case names; body metrics serve then.
    return {13, QFont::Normal};
}

// A rounded family when the system has one; looked up once.
QString roundedFamily() {
    // The lambda runs once, on first call. Candidates are tried in order and the first installed
    // one wins; an empty result leaves the application family in place.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* candidate : {"SF Pro Rounded", "Nunito", "Varela Round", "Quicksand",
                                      "M PLUS Rounded 1c", "Comfortaa", "Arial Rounded MT Bold"})
            if (installed.contains(QLatin1String(candidate)))
                return QString::fromLatin1(candidate);
        return QString();
    }();
    return family;
}

} // namespace

qreal pointSize(TextStyle style) {
    return metrics(style).size;
}

qreal pixelSize(const QFont& font) {
    // pixelSize() is -1 for a font sized in points, so such a font reports its point size instead.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

int lineHeight(const QFont& font) {
    // Example: a line spacing of 15.2 rounds up to 16, plus one for the edge, giving 17.
    return int(std::ceil(QFontMetricsF(font).lineSpacing())) + 1;
}

QFont systemFont(qreal size, QFont::Weight weight, Design design, bool monospacedDigits) {
    // Starts from the application font so other attributes follow it; the monospaced design
    // replaces the whole font with the system's fixed one.
    QFont font = QApplication::font();
    if (design == Design::rounded && !roundedFamily().isEmpty())
        font.setFamily(roundedFamily());
    else if (design == Design::monospaced)
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Set in pixels and never below 1: 12.5 rounds to 13 and 0.3 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    // Qt 6.4 cannot switch on the "tnum" feature; the default families here (DejaVu, and the system
    // fonts of macOS) already draw digits of equal width, so the request is kept for the style only.
    Q_UNUSED(monospacedDigits);
    return font;
}

QFont font(TextStyle style, std::optional<QFont::Weight> weight, Design design, bool monospacedDigits) {
    const TextStyleMetrics s = metrics(style);
    // An explicit weight overrides the style's own; headline without one stays bold.
    return systemFont(s.size, weight.value_or(s.weight), design, monospacedDigits);
}

ColorScheme colorScheme(const QPalette& palette) {
    // lightness() runs 0 to 255, so a window below the midpoint counts as dark.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme colorScheme(const QWidget* widget) {
    return colorScheme(widget ? widget->palette() : QApplication::palette());
}

QColor rgb(double red, double green, double blue, double opacity) {
    // Built opaque, then given its alpha, so opacity alone decides the alpha.
    QColor c = QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
    c.setAlphaF(float(opacity));
    return c;
}

QColor withOpacity(QColor color, double opacity) {
    // Multiplies the existing alpha: alpha 0.5 with opacity 0.5 ends at 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Declared ahead because legibleOpacity below calls it.
double contrastRatio(const QColor& a, const QColor& b);

namespace {

double relativeLuminance(const QColor& colour) {
    const auto channel = [](double value) {
        // sRGB channels are linearised before weighting, as WCAG relative luminance requires.
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

QColor over(const QColor& top, const QColor& below) {
    // Source-over compositing; the result is opaque, so its luminance can be measured.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// The least opacity at which the text colour reaches 4.5:1 on every surface the secondary and tertiary
// lines stand on: the window, a card's palest (or, dark, brightest) stop and a field.
double legibleOpacity(const QColor& text, const QColor& window, bool dark) {
    struct Cached {
        QRgb text = 0, window = 0;
        double opacity = -1;
    };
    // One slot per scheme, each remembering the last text and window colours; a hit skips the
    // search. An opacity of -1 marks a slot not yet filled.
    static Cached cached[2];
    Cached& slot = cached[dark];
    if (slot.opacity >= 0 && slot.text == text.rgba() && slot.window == window.rgba())
        return slot.opacity;
    // A translucent window is first flattened onto black or white, so every surface below is
    // opaque.
    const QColor solidWindow = over(window, dark ? Qt::black : Qt::white);
    // The flattened window, a card tone composited on it, and a field tone composited on it.
    const QColor surfaces[] = {
        solidWindow,
        over(dark ? rgb(0.17, 0.19, 0.23, 0.96) : rgb(0.92, 0.95, 0.98, 0.9), solidWindow),
        over(dark ? rgb(1, 1, 1, 0.06) : rgb(0, 0, 0, 0.04), solidWindow),
    };
    // Bisection over opacity: high always stays on the legible side, or at 1 when even full
    // opacity fails. Sixteen halvings narrow the interval to about 1/65536. First step: 0.5 is
    // tested; if legible, high becomes 0.5 and 0.25 is tried next.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 16; ++step) {
        const double middle = (low + high) / 2;
        bool legible = true;
        for (const QColor& surface : surfaces)
            legible = legible && contrastRatio(over(withOpacity(text, middle), surface), surface) >= 4.5;
        (legible ? high : low) = middle;
    }
    slot = {text.rgba(), window.rgba(), high};
    return high;
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 keeps the ratio finite for black: white on black gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor color(ColorRole role, ColorScheme scheme, const QPalette& palette) {
    const bool dark = scheme == ColorScheme::dark;
    // The system colours of macOS, in their light and dark forms.
    const auto system = [dark](int lr, int lg, int lb, int dr, int dg, int db) {
        // Each call gives the light components first, then the dark.
        return dark ? QColor(dr, dg, db) : QColor(lr, lg, lb);
    };
    const QColor text = palette.color(QPalette::WindowText);
    switch (role) {
    case ColorRole::primary:
        return text;
    // The platform's opacities, raised where they would not reach 4.5:1 on the window and its cards;
    // the secondary colour stays the stronger of the two.
    case ColorRole::secondary:
        // Legible opacity plus 0.12, floored at 0.5 light or 0.55 dark and capped at 1. Example: a
        // legible opacity of 0.45 in light gives max(0.5, 0.57) = 0.57.
        return withOpacity(
            text,
            std::min(1.0, std::max(dark ? 0.55 : 0.5,
                                   legibleOpacity(text, palette.color(QPalette::Window), dark) + 0.12)));
    case ColorRole::tertiary:
        // Legible opacity with a small floor; since secondary adds 0.12 to the same value and has
        // the higher floor, tertiary is never the stronger.
        return withOpacity(
            text, std::max(dark ? 0.25 : 0.26, legibleOpacity(text, palette.color(QPalette::Window), dark)));
    case ColorRole::quaternary:
        // A fixed opacity, with no legibility search.
        return withOpacity(text, dark ? 0.1 : 0.1);
    case ColorRole::accent:
        return palette.color(QPalette::Highlight);
    case ColorRole::appAccent:
        return Bundle::accentColorResource(dark);
    case ColorRole::blue:
        return system(0, 122, 255, 10, 132, 255);
    case ColorRole::green:
        return system(52, 199, 89, 48, 209, 88);
    case ColorRole::orange:
        return system(255, 149, 0, 255, 159, 10);
    case ColorRole::red:
        return system(255, 59, 48, 255, 69, 58);
    case ColorRole::yellow:
        return system(255, 204, 0, 255, 214, 10);
    case ColorRole::purple:
        return system(175, 82, 222, 191, 90, 242);
    case ColorRole::pink:
        return system(255, 45, 85, 255, 55, 95);
    case ColorRole::teal:
        return system(48, 176, 199, 64, 200, 224);
    case ColorRole::gray:
        return system(142, 142, 147, 152, 152, 157);
    case ColorRole::white:
        return Qt::white;
    case ColorRole::black:
        return Qt::black;
    }
    // Reached only for a role that no case names; the plain text colour serves then.
    return text;
}

QPalette standardPalette(ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = dark ? QColor(40, 40, 42) : QColor(236, 236, 236);
    const QColor base = dark ? QColor(30, 30, 31) : QColor(255, 255, 255);
    const QColor text = dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
    const QColor button = dark ? QColor(66, 66, 68) : QColor(255, 255, 255);
    // Arguments in QPalette's order: window text, button, light, dark, mid, text, bright text,
    // base, window.
    QPalette palette(text, button, dark ? QColor(90, 90, 92) : QColor(255, 255, 255),
                     dark ? QColor(20, 20, 20) : QColor(160, 160, 160),
                     dark ? QColor(50, 50, 52) : QColor(200, 200, 200), text,
                     dark ? QColor(255, 255, 255) : QColor(0, 0, 0), base, window);
    palette.setColor(QPalette::Highlight, dark ? QColor(10, 132, 255) : QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(38, 38, 40) : QColor(244, 245, 245));
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 64));
    palette.setColor(QPalette::ToolTipBase, dark ? QColor(50, 50, 52) : QColor(255, 255, 240));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, dark ? QColor(10, 132, 255) : QColor(0, 122, 255));
    // Disabled text in all three text roles is the active text colour at 35% opacity.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, withOpacity(text, 0.35));
    return palette;
}

QColor color(ColorRole role, const QWidget* widget) {
    // Scheme and colours come from one palette, so a widget with its own palette is judged by it
    // alone.
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return color(role, colorScheme(palette), palette);
}

namespace {

// Parented to the widget, so Qt deletes it with the widget. It only observes, returning false so
// the widget still gets every event.
class PaletteHook : public QObject {
public:
    PaletteHook(QWidget* widget, std::function<void()> apply)
        : QObject(widget)
        , m_apply(std::move(apply)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The busy flag drops the PaletteChange that apply's own setPalette sends synchronously,
        // so apply cannot recurse.
        if (event->type() == QEvent::PaletteChange && !m_busy) {
            // apply may itself set a palette on the widget; one round is enough.
            m_busy = true;
            m_apply();
            m_busy = false;
        }
        return false;
    }

private:
    std::function<void()> m_apply;
    bool m_busy = false;
};

} // namespace

void followPalette(QWidget* widget, std::function<void()> apply) {
    // Runs once now; the hook reruns it on each later PaletteChange.
    apply();
    // Owned by widget through its QObject parent.
    new PaletteHook(widget, std::move(apply));
}

QColor applicationColor(ColorRole role) {
    const QPalette app = QApplication::palette();
    return color(role, colorScheme(app), app);
}

void setForeground(QWidget* widget, ColorRole role) {
    // The colour comes from the application palette, not the widget's, so the WindowText set here
    // never feeds into the next computation.
    followPalette(widget, [widget, role] {
        const QColor c = applicationColor(role);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, c);
        palette.setColor(QPalette::Text, c);
        widget->setPalette(palette);
    });
}

ProminentButtonLook prominentButtonLook(const QColor& tint, bool enabled, bool down,
                                        const QPalette& palette) {
    const bool dark = colorScheme(palette) == ColorScheme::dark;
    // A disabled button ignores the tint: a faint fill and the Active WindowText at 0.3 opacity.
    if (!enabled)
        return {dark ? rgb(1, 1, 1, 0.08) : rgb(0, 0, 0, 0.06),
                withOpacity(palette.color(QPalette::Active, QPalette::WindowText), 0.3)};
    // The tint is made opaque; pressed, darker(115) divides its value by 1.15.
    QColor fill = tint;
    fill.setAlphaF(1.0f);
    return {down ? fill.darker(115) : fill, Qt::white};
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // The radius is clamped to half the shorter side: a 40 × 6 rectangle asked for radius 10 gets
    // 3, giving round caps, and a negative radius becomes 0.
    const qreal r = std::clamp<qreal>(radius, 0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

QColor focusRingColor(const QColor& ground, const QColor& accent) {
    // Uses the same ground as window and fill; when none of the three reaches 3:1, black.
    return focusRingColor(ground, ground, accent).value_or(Qt::black);
}

std::optional<QColor> focusRingColor(const QColor& window, const QColor& fill, const QColor& accent) {
    // 3:1 is the WCAG floor for non-text interface parts.
    constexpr double least = 3.0;
    QColor opaque = accent;
    opaque.setAlphaF(1.0f);
    // The order is the preference: the opaque accent, then white, then black.
    for (const QColor& candidate : {opaque, QColor(Qt::white), QColor(Qt::black)})
        if (contrastRatio(candidate, window) >= least && contrastRatio(candidate, fill) >= least)
            return candidate;
    return std::nullopt;
}

void paintFocusRing(QPainter& painter, const QWidget* control, const QRectF& rect, qreal radius,
                    std::optional<QColor> fill) {
    // Nothing is drawn without focus, or for a control that cannot take it.
    if (!control->hasFocus() || control->focusPolicy() == Qt::NoFocus)
        return;
    constexpr qreal line = 2;
    QColor window = control->palette().color(QPalette::Window);
    window.setAlphaF(1.0f);
    // The fill is composited on the opaque window, so contrast is measured against what is seen
    // inside the control.
    const QColor ground = fill ? over(*fill, window) : window;
    const QColor accent = color(ColorRole::accent, control);
    const std::optional<QColor> one = focusRingColor(window, ground, accent);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // With no shared colour, the outer line takes the colour that stands out from the window
    // alone.
    painter.setPen(QPen(one.value_or(focusRingColor(window, accent)), line));
    // Inset by half the pen width, so the 2-pixel stroke lies wholly inside rect.
    painter.drawPath(roundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2), radius));
    // No one colour stands out from both: a second line inside stands out from the fill.
    if (!one) {
        // Centred 3 in, this stroke spans 2 to 4, right against the outer one. Its radius shrinks
        // by the line width so the corners stay concentric.
        const qreal inset = line * 1.5;
        painter.setPen(QPen(focusRingColor(ground, accent), line));
        painter.drawPath(
            roundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, radius - line)));
    }
    painter.restore();
}

void paintCheckBoxOutline(QPainter& painter, const QRectF& indicator, const QWidget* context) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(ColorRole::tertiary, context), 1));
    // The half-pixel inset puts the 1-pixel stroke on pixel centres inside the indicator.
    painter.drawPath(roundedRect(indicator.adjusted(0.5, 0.5, -0.5, -0.5), 2));
    painter.restore();
}

void paintSymbolTile(QPainter& painter, const QPointF& topLeft, const SymbolTile& tile, ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(topLeft, QSizeF(tile.size, tile.size));
    painter.fillPath(
        roundedRect(box, tile.cornerRadius),
        withOpacity(tile.tint, scheme == ColorScheme::dark ? tile.darkOpacity : tile.lightOpacity));
    // Rendering at the device's pixel ratio keeps the symbol sharp on high-density screens;
    // without a device the ratio is 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap symbol = Symbols::pixmap(tile.symbol, tile.symbolPointSize, tile.tint, dpr);
    // The pixmap's size is in device pixels; dividing by its ratio gives the logical size used for
    // centring.
    const QSizeF logical = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    painter.drawPixmap(
        QPointF(box.center().x() - logical.width() / 2, box.center().y() - logical.height() / 2), symbol);
    painter.restore();
}

namespace {

// Three box passes each way over packed pixels of Channels bytes (one for an alpha mask, four for
// premultiplied colour).
template <int Channels, typename Pixel>
void boxBlur(Pixel* const pixels, qsizetype stride, int w, int h, int box) {
    const int span = 2 * box + 1;
    // A line is copied between zeros as wide as the box, so the running sum needs no bounds checks,
    // and a channel's mean is looked up: both were most of the time of a shadow's first drawing.
    std::vector<Pixel> line(size_t(std::max(w, h) + 2 * box), Pixel(0));
    // Entry sum holds sum / span for every sum up to 255 × span: with box 2 (span 5), a sum of
    // 1000 maps to 200.
    std::vector<uchar> mean(size_t(255 * span + 1));
    for (size_t sum = 0; sum < mean.size(); ++sum)
        mean[sum] = uchar(int(sum) / span);
    const auto pass = [&](bool horizontal) {
        const int count = horizontal ? w : h, lines = horizontal ? h : w;
        const qsizetype step = horizontal ? 1 : stride;
        for (int l = 0; l < lines; ++l) {
            // The line's first pixel: a row start, or the top of column l.
            Pixel* const first = horizontal ? pixels + l * stride : pixels + l;
            Pixel* const padded = line.data() + box;
            for (int i = 0; i < count; ++i)
                padded[i] = first[i * step];
            // Re-zeroed for each line, because a longer earlier line may have left values there.
            std::fill(padded + count, padded + count + box, Pixel(0));
            int sum[Channels] = {};
            const auto add = [&](Pixel p, int sign) {
                // Channel c is byte c of the packed pixel.
                for (int c = 0; c < Channels; ++c)
                    sum[c] += sign * int((p >> (8 * c)) & 0xff);
            };
            // Primes the sum with the 2 × box pixels from -box to box - 1. Each step then adds the
            // pixel box ahead, so the window covers i - box to i + box, span pixels.
            for (int i = -box; i < box; ++i)
                add(padded[i], 1);
            for (int i = 0; i < count; ++i) {
                add(padded[i + box], 1);
                Pixel blurredPixel = 0;
                for (int c = 0; c < Channels; ++c)
                    blurredPixel |= Pixel(mean[size_t(sum[c])]) << (8 * c);
                // The line was copied into the buffer first, so writing back in place does not
                // disturb later sums.
                first[i * step] = blurredPixel;
                add(padded[i - box], -1);
            }
        }
    };
    // Three rounds, each a horizontal then a vertical pass; repeated box filters approach a
    // Gaussian.
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

} // namespace

QImage coloured(const QImage& mask, const QColor& colour) {
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(mask.devicePixelRatio());
    // One pixel per coverage value, looked up rather than premultiplied pixel by pixel.
    const QRgb rgb = colour.rgb() & 0x00ffffffu;
    std::array<QRgb, 256> pixels;
    for (int coverage = 0; coverage < 256; ++coverage)
        pixels[size_t(coverage)] = qPremultiply(rgb | QRgb((coverage * colour.alpha() + 127) / 255) << 24);
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* from = mask.constScanLine(y);
        QRgb* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            to[x] = pixels[from[x]];
    }
    return image;
}

QImage blurred(const QImage& source, qreal radius) {
    const bool mask = source.format() == QImage::Format_Alpha8;
    // The non-const bits() below detaches this image from the source, so the source keeps its
    // pixels.
    QImage image = source.convertToFormat(mask ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
    // A zero or negative radius, or a null image, returns the converted image unblurred.
    if (radius <= 0 || image.isNull())
        return image;
    // Three box passes each way approximate a Gaussian whose standard deviation is about radius / 2.
    const int box = std::max(1, int(std::lround(radius / 2)));
    // One pointer for the whole image: scanLine() checks for sharing on every call.
    if (mask)
        boxBlur<1>(image.bits(), image.bytesPerLine(), image.width(), image.height(), box);
    else
        boxBlur<4>(reinterpret_cast<QRgb*>(image.bits()), image.bytesPerLine() / qsizetype(sizeof(QRgb)),
                   image.width(), image.height(), box);
    return image;
}

} // namespace Style
