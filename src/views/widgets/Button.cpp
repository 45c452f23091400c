/*
 * Draws a push button in one of two ways, chosen by its size. Sheet sizes are measured and painted
 * here whole. Pane sizes leave sizing and drawing to the platform style, and restyle() hands it
 * the label colour through the palette and the symbol as an icon. Prominent pane buttons paint
 * their own fill and leave only the label to the style. Setters that affect the look restyle pane
 * buttons and then ask for a repaint or a new size; a palette or enabled change restyles too.
 */
#include "Button.h"

#include "platform/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

Button::Button(const QString& title, Kind kind, Size size, QWidget* parent)
    : QPushButton(title, parent)
    , m_kind(kind)
    , m_size(size) {
    // The title doubles as the accessible name, which is why setTitle updates both.
    setAccessibleName(title);
    // Sheet buttons are never restyled: paintWhole works out their tint, symbol and colours at
    // each paint.
    if (drawnWhole()) {
        setFont(
            Style::font(Style::TextStyle::body, kind == Kind::prominent ? QFont::DemiBold : QFont::Normal));
        setCursor(Qt::ArrowCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return;
    }
    setFlat(kind == Kind::borderless);
    setFont(Style::font(size == Size::small ? Style::TextStyle::subheadline : Style::TextStyle::body));
    restyle();
}

void Button::setTitle(const QString& title) {
    // An unchanged title returns early and so avoids a relayout.
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
}

void Button::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    if (!drawnWhole())
        restyle();
    updateGeometry();
    update();
}

void Button::setTint(std::optional<Style::ColorRole> tint) {
    m_tint = tint;
    if (!drawnWhole())
        restyle();
    update();
}

void Button::setHelp(const QString& help) {
    setToolTip(help);
    // The help names the button only when it has no title.
    if (text().isEmpty())
        setAccessibleName(help);
}

void Button::setMinimumLabelWidth(int width) {
    m_minimumLabelWidth = width;
    updateGeometry();
}

QColor Button::tint(const QWidget* context) const {
    return Style::color(m_tint.value_or(Style::ColorRole::appAccent), context);
}

void Button::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // m_restyling stops recursion, because restyle() calls setPalette, which sends a PaletteChange
    // back here.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) && !m_restyling &&
        !drawnWhole())
        restyle();
}

// The style draws a pane's label from the palette and its symbol as the icon, so both are set here.
void Button::restyle() {
    m_restyling = true;
    // Colours come from the parent's palette rather than the button's own, whose ButtonText
    // restyle itself overwrites.
    const QWidget* context = parentWidget() ? parentWidget() : this;
    const QPalette base = context->palette();
    QPalette palette = base;
    QColor label = Style::color(Style::ColorRole::primary, context);
    if (m_kind == Kind::prominent) {
        label = Style::prominentButtonLook(tint(context), isEnabled(), false, base).label;
    } else if (m_kind == Kind::borderless) {
        label = tint(context);
    } else if (m_tint) {
        label = tint(context);
    }
    // The labels of disabled non-prominent buttons fade to 40%; the prominent look already depends
    // on whether the button is enabled.
    if (!isEnabled() && m_kind != Kind::prominent)
        label = Style::withOpacity(label, 0.4);
    palette.setColor(QPalette::ButtonText, label);
    setPalette(palette);
    if (!m_symbol.isEmpty()) {
        // The symbol follows the font's pixel size, or the body point size when the font is sized
        // in points and pixelSize() is -1.
        const qreal size =
            font().pixelSize() > 0 ? font().pixelSize() : Style::pointSize(Style::TextStyle::body);
        setIcon(QIcon(Symbols::pixmap(m_symbol, size, label, devicePixelRatioF())));
        const int edge = qRound(Symbols::squareEdge(size));
        setIconSize(QSize(edge, edge));
    }
    m_restyling = false;
}

QSize Button::sizeHint() const {
    if (!drawnWhole())
        return QPushButton::sizeHint();
    // A sheet button is as wide as its label, plus the symbol's edge and a 6-pixel gap when it has
    // one, but no narrower than the minimum label width, plus padding on both sides. A 60-pixel
    // title at sheet size gives 60 + 24 = 84 wide and 24 high.
    const QFontMetrics metrics(font());
    int label = metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        label += int(std::ceil(Symbols::squareEdge(Style::pixelSize(font())))) + 6;
    label = std::max(label, m_minimumLabelWidth);
    const bool large = m_size == Size::largeSheet;
    const int padding = large ? 16 : 12;
    return {label + 2 * padding, large ? 30 : 24};
}

void Button::paintEvent(QPaintEvent*) {
    if (drawnWhole()) {
        paintWhole();
        return;
    }
    if (m_kind == Kind::prominent) {
        paintProminentInPane();
        return;
    }
    // The style's own focus frame reads at about 2:1 on a dark button and is missing on a flat one: the
    // button is drawn without it, under the ring every button has.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButton, option);
    // A bordered button passes its Button palette colour to the ring; the other kinds pass no
    // fill.
    Style::paintFocusRing(painter, this, QRectF(rect()), 5,
                          m_kind == Kind::bordered ? std::optional(palette().color(QPalette::Button))
                                                   : std::nullopt);
}

// Drawn here rather than by the style, which would lighten a palette fill into a pale one.
void Button::paintProminentInPane() {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QWidget* context = parentWidget() ? parentWidget() : this;
    const Style::ProminentButtonLook look =
        Style::prominentButtonLook(tint(context), isEnabled(), isDown(), palette());
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.fillPath(Style::roundedRect(box, 6), look.fill);
    Style::paintFocusRing(painter, this, box, 6, look.fill);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.palette.setColor(QPalette::ButtonText, look.label);
    option.state &= ~QStyle::State_HasFocus;
    // Only the label is left to the style, with its colour replaced by the look's label and focus
    // cleared, so the fill painted above stays.
    style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
}

void Button::paintWhole() {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Style::isDark(this);
    const bool large = m_size == Size::largeSheet;
    // The half-pixel inset puts the 1-pixel outline on whole pixels instead of smearing it across
    // two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Style::roundedRect(box, large ? 7 : 6);
    QColor label;
    QColor fill;
    if (m_kind == Kind::prominent) {
        const Style::ProminentButtonLook look =
            Style::prominentButtonLook(tint(this), isEnabled(), isDown(), palette());
        fill = look.fill;
        painter.fillPath(shape, fill);
        label = look.label;
    } else {
        // Non-prominent fill: translucent white when dark, stronger while pressed; opaque white
        // when light, light grey while pressed.
        fill = dark ? Style::rgb(1, 1, 1, isDown() ? 0.22 : 0.14) : Style::rgb(1, 1, 1, 1);
        if (!dark && isDown())
            fill = Style::rgb(0.9, 0.9, 0.92);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(dark ? Style::rgb(1, 1, 1, 0.1) : Style::rgb(0, 0, 0, 0.15), 1));
        painter.drawPath(shape);
        label = Style::color(Style::ColorRole::primary, this);
    }
    // Disabled sheet labels fade to 35%, a little more than the 40% used for pane buttons.
    if (!isEnabled() && m_kind != Kind::prominent)
        label = Style::withOpacity(label, 0.35);
    Style::paintFocusRing(painter, this, box, large ? 7 : 6, fill);

    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const qreal symbolEdge = m_symbol.isEmpty() ? 0 : Symbols::squareEdge(Style::pixelSize(font()));
    const qreal content = textWidth + (m_symbol.isEmpty() ? 0 : symbolEdge + 6);
    // Symbol, gap and text are centred as one run: in a 100-pixel button, a 50-pixel text with a
    // 14-pixel symbol starts at (100 - 70) / 2 = 15, and the text starts at 35.
    qreal x = (width() - content) / 2;
    if (!m_symbol.isEmpty()) {
        const QPixmap pixmap =
            Symbols::pixmap(m_symbol, Style::pixelSize(font()), label, devicePixelRatioF());
        // The pixmap's size is divided by its device pixel ratio to get the logical height that is
        // centred.
        const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        painter.drawPixmap(QPointF(x, (height() - logical.height()) / 2), pixmap);
        x += symbolEdge + 6;
    }
    painter.setPen(label);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
