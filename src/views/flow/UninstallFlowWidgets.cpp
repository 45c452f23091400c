/*
 * Building blocks for the uninstall flow's views: labels that wrap, elide or shrink to fit their
 * width, symbol views and tiles, custom-painted push buttons, a button whose label is its child
 * widgets, and a section that expands with an eased transition. Colours come from Style roles and
 * are resolved when used unless an explicit colour overrides them. Size hints are computed from
 * font metrics, so layouts can size these widgets before they are shown.
 */
#include "UninstallFlowWidgets.h"

#include "platform/Symbols.h"
#include "views/main/EaseInOutTransition.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace UninstallFlow {

namespace {

// The font's pixel size when it has one, otherwise its point size; callers use this one number to
// size symbols and to shrink fonts.
qreal pixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

// A line of the separator colour.
class Divider : public QWidget {
public:
    Divider(Qt::Orientation orientation, QWidget* parent)
        : QWidget(parent) {
        if (orientation == Qt::Horizontal) {
            setFixedHeight(1);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        } else {
            setFixedWidth(1);
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The primary colour at 15% opacity in dark mode and 10% in light mode fills the whole
        // 1-point strip.
        painter.fillRect(rect(), Style::withOpacity(Style::color(Style::ColorRole::primary, this),
                                                    Style::isDark(this) ? 0.15 : 0.1));
    }
};

} // namespace

TextLabel::TextLabel(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent)
    : QLabel(parent)
    , m_text(text)
    , m_font(font)
    , m_role(role) {
    setTextFormat(Qt::PlainText);
    // Inside a button a label would otherwise take the button's text colour.
    setForegroundRole(QPalette::WindowText);
    setFont(font);
    setWordWrap(true);
    // QLabel's own setText is called here because the shown text is managed by refit, while m_text
    // keeps the full text for fitting and for the accessible name.
    QLabel::setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Reapplies the colour on palette changes, so a role colour follows the colour scheme.
    Style::followPalette(this, [this] { applyColor(); });
}

void TextLabel::setFullText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    refit();
    updateGeometry();
}

void TextLabel::setRole(Style::ColorRole role) {
    m_role = role;
    applyColor();
}

void TextLabel::setColor(const std::optional<QColor>& color) {
    m_color = color;
    applyColor();
}

void TextLabel::setFit(Fit fit, int maximumLines, qreal minimumScale) {
    m_fit = fit;
    // At least one line, and a scale from 0.1 to 1.0: setFit(shrinkThenElide, 0, 2.0) stores 1
    // line and a scale of 1.0.
    m_maximumLines = std::max(1, maximumLines);
    m_minimumScale = std::clamp<qreal>(minimumScale, 0.1, 1.0);
    // QLabel wraps only in the multi-line fits; the single-line fits get a fixed vertical policy
    // so layouts keep them one line high.
    setWordWrap(fit == Fit::wrap || fit == Fit::linesThenElideEnd);
    if (fit == Fit::elideMiddle || fit == Fit::shrinkThenElide)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    refit();
    updateGeometry();
}

void TextLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
}

void TextLabel::applyColor() {
    const QColor color = m_color.value_or(Style::applicationColor(m_role));
    QPalette palette = this->palette();
    // setPalette is skipped when both text roles already hold the colour, so repeated calls cause
    // no palette change.
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

QString TextLabel::linesFitting(int width, int* lines) const {
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList kept;
    int count = 0;
    int lastStart = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of at least 1 is used, so a label that has no width yet still breaks its text
        // into lines.
        line.setLineWidth(std::max(1, width));
        if (count < m_maximumLines - 1)
            kept << m_text.mid(line.textStart(), line.textLength()).trimmed();
        else if (count == m_maximumLines - 1)
            lastStart = line.textStart();
        ++count;
    }
    layout.endLayout();
    // Clamped to 1..m_maximumLines, so a layout that made no line still reports one.
    if (lines)
        *lines = std::min(std::max(count, 1), m_maximumLines);
    if (count <= m_maximumLines)
        return m_text;
    const QFontMetrics metrics(m_font);
    // simplified() collapses the remaining lines' breaks and runs of spaces into single spaces
    // before eliding.
    kept << metrics.elidedText(m_text.mid(lastStart).simplified(), Qt::ElideRight, std::max(1, width));
    return kept.join(QLatin1Char('\n'));
}

// Chooses the shown text and font from the current contents width; m_text and m_font stay as
// given, so each refit starts again from the full text at full size.
void TextLabel::refit() {
    const int available = contentsRect().width();
    QString shown = m_text;
    QFont font = m_font;
    switch (m_fit) {
    case Fit::wrap:
        break;
    case Fit::elideMiddle:
        shown = QFontMetrics(m_font).elidedText(m_text, Qt::ElideMiddle, std::max(1, available));
        break;
    case Fit::shrinkThenElide: {
        const qreal natural = QFontMetricsF(m_font).horizontalAdvance(m_text);
        // Only text wider than the space shrinks: natural 200, available 150 and a limit of 0.75
        // give a scale of 0.75, so a 20-pixel font becomes 15; at available 100 the scale still
        // stops at 0.75 and the 15-pixel text is elided at its end.
        if (natural > available && natural > 0) {
            const qreal scale = std::max(m_minimumScale, available / natural);
            font.setPixelSize(std::max(1, int(std::floor(pixelSize(m_font) * scale))));
            shown = QFontMetrics(font).elidedText(m_text, Qt::ElideRight, std::max(1, available));
        }
        break;
    }
    case Fit::linesThenElideEnd:
        shown = linesFitting(available, nullptr);
        break;
    }
    if (this->font() != font)
        setFont(font);
    if (text() != shown)
        QLabel::setText(shown);
    // The accessible name is the full text, not the elided one.
    if (accessibleName() != m_text)
        setAccessibleName(m_text);
}

void TextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Refits after QLabel has taken the new size, as every fit but wrap depends on the width.
    refit();
}

QSize TextLabel::sizeHint() const {
    const QFontMetrics metrics(m_font);
    const QMargins margins = contentsMargins();
    const int extra = margins.left() + margins.right();
    switch (m_fit) {
    case Fit::wrap:
        return QLabel::sizeHint();
    case Fit::elideMiddle:
    case Fit::shrinkThenElide:
        // Single-line fits prefer their full natural width plus one pixel, so the text shows
        // unelided when the layout grants the hint.
        return {metrics.horizontalAdvance(m_text) + 1 + extra,
                Style::lineHeight(m_font) + margins.top() + margins.bottom()};
    case Fit::linesThenElideEnd: {
        // The preferred width is capped at 480 pixels plus margins and the height comes from
        // heightForWidth at that width, so a long text prefers several lines over one very wide
        // line.
        const int width = std::min(metrics.horizontalAdvance(m_text) + 1, 480) + extra;
        return {width, heightForWidth(width)};
    }
    }
    return QLabel::sizeHint();
}

QSize TextLabel::minimumSizeHint() const {
    if (m_fit == Fit::wrap)
        return QLabel::minimumSizeHint();
    const QFontMetrics metrics(m_font);
    // Non-wrapping fits may shrink to the width of three ellipses and one line.
    return {metrics.horizontalAdvance(QStringLiteral("…")) * 3, Style::lineHeight(m_font)};
}

bool TextLabel::hasHeightForWidth() const {
    return m_fit == Fit::wrap || m_fit == Fit::linesThenElideEnd;
}

int TextLabel::heightForWidth(int width) const {
    if (m_fit == Fit::wrap)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    if (m_fit != Fit::linesThenElideEnd)
        return Style::lineHeight(m_font) + margins.top() + margins.bottom();
    int lines = 1;
    linesFitting(width - margins.left() - margins.right(), &lines);
    // Height for n lines is n - 1 line spacings plus one line height plus the vertical margins: 2
    // lines at spacing 16 and line height 15 give 31 plus margins.
    return QFontMetrics(m_font).lineSpacing() * (lines - 1) + Style::lineHeight(m_font) + margins.top() +
           margins.bottom();
}

SymbolView::SymbolView(const QString& symbol, qreal pointSize, Style::ColorRole role, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_role(role) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Fixed to the symbol's square; setPointSize and setFrame fix the size again when either
    // changes.
    setFixedSize(sizeHint());
}

void SymbolView::setSymbol(const QString& symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setPointSize(qreal pointSize) {
    m_pointSize = pointSize;
    setFixedSize(sizeHint());
    update();
}

void SymbolView::setColor(const std::optional<QColor>& color) {
    m_color = color;
    update();
}

QColor SymbolView::currentColor() const {
    return m_color.value_or(Style::applicationColor(m_role));
}

void SymbolView::setRotation(qreal degrees) {
    m_rotation = degrees;
    update();
}

void SymbolView::setFrame(const QSize& size) {
    m_frame = size;
    setFixedSize(size);
}

QSize SymbolView::sizeHint() const {
    if (m_frame)
        return *m_frame;
    // Rounded up to whole pixels, so the widget is at least as large as the symbol's square.
    const int edge = int(std::ceil(Symbols::squareEdge(m_pointSize)));
    return {edge, edge};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPixmap pixmap = Symbols::pixmap(m_symbol, m_pointSize, currentColor(), devicePixelRatioF());
    const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    // Moving the origin to the centre before rotating turns the symbol about its centre; the
    // pixmap is then drawn centred at its logical size, its pixel size divided by its device pixel
    // ratio.
    painter.translate(QRectF(rect()).center());
    painter.rotate(m_rotation);
    painter.drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), pixmap);
}

RoleSymbolTile::RoleSymbolTile(const QString& symbol, Style::ColorRole role, qreal edge, qreal cornerRadius,
                               qreal symbolPointSize, double lightOpacity, double darkOpacity,
                               QWidget* parent)
    : Style::SymbolTileView(
          {symbol, QColor(), edge, cornerRadius, symbolPointSize, lightOpacity, darkOpacity}, parent)
    , m_role(role) {}

void RoleSymbolTile::setSymbol(const QString& symbol, Style::ColorRole role) {
    m_role = role;
    // The role is stored before setTile, so any drawing after the change already uses the new role
    // for the tint.
    Style::SymbolTile changed = tile();
    changed.symbol = symbol;
    setTile(changed);
}

void RoleSymbolTile::setTintColor(const std::optional<QColor>& color) {
    m_color = color;
    update();
}

QColor RoleSymbolTile::currentTint() const {
    return m_color.value_or(Style::applicationColor(m_role));
}

void RoleSymbolTile::paintEvent(QPaintEvent*) {
    // Paints a copy of the tile whose tint is resolved now, from the explicit colour or the role,
    // so a colour scheme change shows on the next repaint without a new tile.
    Style::SymbolTile painted = tile();
    painted.tint = currentTint();
    QPainter painter(this);
    Style::paintSymbolTile(painter, QPointF(0, 0), painted, Style::colorScheme(this));
}

FlowButton::FlowButton(const QString& title, Kind kind, bool large, QWidget* parent)
    : QPushButton(title, parent)
    , m_kind(kind)
    , m_large(large) {
    setFont(Style::font(Style::TextStyle::body, kind == Kind::prominent ? QFont::DemiBold : QFont::Normal));
    setAccessibleName(title);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FlowButton::setTitle(const QString& title) {
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
}

void FlowButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void FlowButton::setTint(std::optional<Style::ColorRole> tint) {
    m_tint = tint;
    update();
}

void FlowButton::setMinimumLabelWidth(int width) {
    m_minimumLabelWidth = width;
    updateGeometry();
}

QSize FlowButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Text advance, plus the symbol's edge rounded up and a 6-pixel gap when there is a symbol,
    // raised to the minimum label width, plus padding on both sides: text 60 with a 14-pixel
    // symbol on a large button gives 80 + 2 × 16 = 112 by 30.
    int label = metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        label += int(std::ceil(Symbols::squareEdge(pixelSize(font())))) + 6;
    label = std::max(label, m_minimumLabelWidth);
    const int padding = m_large ? 16 : 12;
    return {label + 2 * padding, m_large ? 30 : 24};
}

QColor FlowButton::fillColor() const {
    // The application's accent, as every prominent button has it.
    return Style::color(m_tint.value_or(Style::ColorRole::appAccent), this);
}

void FlowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Style::isDark(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Style::roundedRect(box, m_large ? 7 : 6);
    QColor label;
    if (m_kind == Kind::prominent) {
        // For the prominent kind, Style supplies the fill and label colours for the enabled and
        // pressed states.
        const Style::ProminentButtonLook look =
            Style::prominentButtonLook(fillColor(), isEnabled(), isDown(), palette());
        painter.fillPath(shape, look.fill);
        label = look.label;
    } else {
        // Bordered fill: translucent white in dark mode, brighter while pressed; opaque white in
        // light mode, light grey while pressed.
        QColor fill = dark ? Style::rgb(1, 1, 1, isDown() ? 0.22 : 0.14) : Style::rgb(1, 1, 1, 1);
        if (!dark && isDown())
            fill = Style::rgb(0.9, 0.9, 0.92);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(dark ? Style::rgb(1, 1, 1, 0.1) : Style::rgb(0, 0, 0, 0.15), 1));
        painter.drawPath(shape);
        label = Style::color(Style::ColorRole::primary, this);
    }
    // Only the bordered kind is dimmed here when disabled, since the prominent look already takes
    // the enabled state into account.
    if (!isEnabled() && m_kind == Kind::bordered)
        label = Style::withOpacity(label, 0.35);
    Style::paintFocusRing(painter, this, box, m_large ? 6 : 5);

    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const qreal symbolEdge = m_symbol.isEmpty() ? 0 : Symbols::squareEdge(pixelSize(font()));
    const qreal content = textWidth + (m_symbol.isEmpty() ? 0 : symbolEdge + 6);
    // The symbol, gap and text are centred as one block, the symbol first and the text starting 6
    // pixels after it.
    qreal x = (width() - content) / 2;
    if (!m_symbol.isEmpty()) {
        const QPixmap pixmap = Symbols::pixmap(m_symbol, pixelSize(font()), label, devicePixelRatioF());
        const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        painter.drawPixmap(QPointF(x, (height() - logical.height()) / 2), pixmap);
        x += symbolEdge + 6;
    }
    painter.setPen(label);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

PlainButton::PlainButton(QWidget* parent)
    : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

QSize PlainButton::sizeHint() const {
    // Having no text of its own, the button takes its sizes from the layout that holds its child
    // labels, and none without a layout.
    return layout() ? layout()->sizeHint() : QSize();
}

QSize PlainButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize();
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Nothing but the focus ring is painted; what shows of the label comes from the child widgets.
    Style::paintFocusRing(painter, this, QRectF(rect()), 6);
}

bool PlainButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

Collapsible::Collapsible(int durationMs, QWidget* parent)
    : QWidget(parent)
    , m_transition(new EaseInOutTransition(
          durationMs, [this](qreal value) { apply(value); }, this)) {}

void Collapsible::setExpanded(bool expanded, bool animated) {
    // Expanding shows the widget before the transition starts, and animation is asked for only
    // when the widget is visible within its window.
    if (expanded)
        show();
    m_transition->setTarget(expanded, animated && isVisibleTo(window()));
}

bool Collapsible::isExpanded() const {
    // The transition's target, so during an animation this already reports the end state.
    return m_transition->target();
}

void Collapsible::apply(qreal value) {
    // At either end the maximum height is unbounded again, with the collapsed end hidden; in
    // between the height is capped at that fraction of the size hint, so 0.5 of a 120-pixel hint
    // gives 60.
    if (value >= 1.0) {
        setMaximumHeight(QWIDGETSIZE_MAX);
        show();
    } else if (value <= 0.0) {
        hide();
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // Revealed from the top edge as the value grows.
        setMaximumHeight(int(sizeHint().height() * value));
        show();
    }
}

QWidget* divider(QWidget* parent, Qt::Orientation orientation) {
    return new Divider(orientation, parent);
}

QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, Style::ColorRole role,
                     QWidget* parent, TextLabel** textOut) {
    auto* row = new QWidget(parent);
    QHBoxLayout* layout = hbox(row, 6);
    // The symbol is sized from the font's size so that it matches the text beside it.
    auto* icon = new SymbolView(symbol, pixelSize(font), role, row);
    auto* label = new TextLabel(text, font, role, row);
    // One line only, keeping the text on the row beside its symbol.
    label->setWordWrap(false);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    if (textOut)
        *textOut = label;
    return row;
}

void clipToParentShape(QWidget* widget, qreal radius) {
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return;
    // The parent's rectangle moved by minus the widget's position is the parent's outline in the
    // widget's own coordinates; its polygon becomes the mask, which holds only until the widget
    // moves or the parent resizes.
    const QPainterPath shape =
        Style::roundedRect(QRectF(parent->rect()).translated(-QPointF(widget->pos())), radius);
    widget->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

QHBoxLayout* hbox(QWidget* owner, int spacing, const QMargins& margins) {
    auto* layout = new QHBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

QVBoxLayout* vbox(QWidget* owner, int spacing, const QMargins& margins) {
    auto* layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

} // namespace UninstallFlow
