/*
 * Builds the small widgets of the detail pane: plain-text labels, card decoration, symbol labels,
 * styled push buttons and a busy indicator. Colours are not fixed when a widget is made; they are
 * worked out again from the palette, through Style::followPalette or a PaletteChange event, so
 * switching the colour scheme restyles a widget without rebuilding it. A card is an ordinary
 * widget with two additions: a SurfacePainter event filter that paints the surface under the
 * widget's own painting, and a CardShadowEffect whose shadow is reset when the palette changes.
 */
#include "DetailPaneWidgets.h"

#include "platform/Symbols.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <map>
#include <tuple>

namespace DetailPane {

QLabel* label(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    // Plain text, so a handed-in name is never read as rich text.
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    Style::setForeground(result, role);
    return result;
}

QLabel* wrappingLabel(const QString& text, const QFont& font, Style::ColorRole role, QWidget* parent,
                      Qt::Alignment alignment) {
    QLabel* result = label(text, font, role, parent);
    result->setWordWrap(true);
    // Vertical centring is always added to whatever horizontal alignment the caller asks for.
    result->setAlignment(alignment | Qt::AlignVCenter);
    return result;
}

namespace {

// Paints the surface behind the widget's own painting.
class SurfacePainter : public QObject {
public:
    SurfacePainter(QWidget* widget, AppSurfaceVariant variant, qreal radius)
        : QObject(widget)
        , m_variant(variant)
        , m_radius(radius) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter sees the paint event before the widget does, and returning false lets the
        // widget's own handler paint over this surface.
        if (event->type() == QEvent::Paint) {
            // The static cast holds because decorateAsCard installs this filter only on widgets.
            auto* widget = static_cast<QWidget*>(watched);
            QPainter painter(widget);
            paintSurface(painter, QRectF(widget->rect()), Style::colorScheme(widget), m_variant, m_radius);
        }
        return false;
    }

private:
    AppSurfaceVariant m_variant;
    qreal m_radius;
};

} // namespace

CardShadowEffect* decorateAsCard(QWidget* widget, AppSurfaceVariant variant, qreal radius) {
    // The filter is parented to the widget, so it is deleted along with it.
    widget->installEventFilter(new SurfacePainter(widget, variant, radius));
    auto* shadow = new CardShadowEffect(radius, widget);
    widget->setGraphicsEffect(shadow);
    // The shadow colour depends on the colour scheme, so each palette change sets it again.
    Style::followPalette(widget,
                         [widget, shadow] { shadow->setShadow(surfaceShadow(Style::colorScheme(widget))); });
    return shadow;
}

SymbolLabel::SymbolLabel(const QString& symbol, qreal pointSize, Style::ColorRole role, QWidget* parent)
    : QLabel(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_role(role) {
    setAlignment(Qt::AlignCenter);
    Style::followPalette(this, [this] { redraw(); });
}

void SymbolLabel::redraw() {
    // The pixmap is rendered at the device pixel ratio, so the symbol stays sharp on high-density
    // screens.
    QPixmap pixmap = Symbols::pixmap(m_symbol, m_pointSize, Style::color(m_role, this), devicePixelRatioF());
    setPixmap(pixmap);
}

StyledButton::StyledButton(const QString& title, const QString& symbol, ButtonStyle style, ControlSize size,
                           bool destructive, QWidget* parent)
    : QPushButton(title, parent)
    , m_symbol(symbol)
    , m_style(style)
    , m_size(size)
    , m_destructive(destructive) {
    setFlat(style == ButtonStyle::borderless);
    setFont(Style::font(size == ControlSize::small ? Style::TextStyle::subheadline : Style::TextStyle::body));
    setAccessibleName(title);
    restyle();
}

void StyledButton::setTitle(const QString& title) {
    // An unchanged title returns early, sparing a text update and a relayout.
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
}

void StyledButton::setHelp(const QString& help) {
    setToolTip(help);
    // Only a button with no title takes its tooltip as its accessible name; a titled button keeps
    // its title.
    if (text().isEmpty())
        setAccessibleName(help);
}

void StyledButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // restyle calls setPalette, which sends another PaletteChange; m_restyling keeps that second
    // event from starting restyle again.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) && !m_restyling)
        restyle();
}

void StyledButton::restyle() {
    m_restyling = true;
    // Colours are read from the parent's palette when there is a parent, because this button's own
    // palette is overwritten below.
    const QWidget* context = parentWidget() ? parentWidget() : this;
    const QPalette base = context->palette();
    QPalette palette = base;
    QColor label = Style::color(Style::ColorRole::primary, context);
    // Label colour: the prominent style takes its look's label, borderless is red or the app
    // accent, bordered is red when destructive and primary otherwise.
    if (m_style == ButtonStyle::borderedProminent) {
        label = Style::prominentButtonLook(prominentTint(), isEnabled(), false, base).label;
    } else if (m_style == ButtonStyle::borderless) {
        label = Style::color(m_destructive ? Style::ColorRole::red : Style::ColorRole::appAccent, context);
    } else if (m_destructive) {
        label = Style::color(Style::ColorRole::red, context);
    }
    // A disabled label fades to 40% opacity; the prominent look already handles the disabled
    // state, since it is given isEnabled.
    if (!isEnabled() && m_style != ButtonStyle::borderedProminent)
        label = Style::withOpacity(label, 0.4);
    palette.setColor(QPalette::ButtonText, label);
    setPalette(palette);
    if (!m_symbol.isEmpty()) {
        // The symbol follows the font's pixel size when one is set, else the body text point size.
        const qreal size =
            font().pixelSize() > 0 ? font().pixelSize() : Style::pointSize(Style::TextStyle::body);
        setIcon(QIcon(Symbols::pixmap(m_symbol, size, label, devicePixelRatioF())));
        const int edge = qRound(Symbols::squareEdge(size));
        setIconSize(QSize(edge, edge));
    }
    m_restyling = false;
}

QColor StyledButton::prominentTint() const {
    const QWidget* context = parentWidget() ? parentWidget() : this;
    return Style::color(m_destructive ? Style::ColorRole::red : Style::ColorRole::appAccent, context);
}

void StyledButton::paintEvent(QPaintEvent* event) {
    if (m_style != ButtonStyle::borderedProminent) {
        QPushButton::paintEvent(event);
        return;
    }
    // Drawn here rather than by the style, which would lighten a palette fill into a pale one.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Style::ProminentButtonLook look =
        Style::prominentButtonLook(prominentTint(), isEnabled(), isDown(), palette());
    // The box is inset one pixel so the antialiased edge and the focus ring stay inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.fillPath(Style::roundedRect(box, 6), look.fill);
    // The focus ring is inset one more pixel with radius 5, so it follows the curve of the radius
    // 6 fill.
    if (hasFocus()) {
        painter.setPen(QPen(Style::withOpacity(Style::color(Style::ColorRole::accent, this), 0.5), 2));
        painter.drawPath(Style::roundedRect(box.adjusted(1, 1, -1, -1), 5));
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    option.palette.setColor(QPalette::ButtonText, look.label);
    // The focus flag is cleared so the style does not draw its own focus frame over the label.
    option.state &= ~QStyle::State_HasFocus;
    style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
}

BusyIndicator::BusyIndicator(int edge, QWidget* parent)
    : QWidget(parent)
    , m_edge(edge)
    , m_timer(new QTimer(this)) {
    setFixedSize(edge, edge);
    // Eight spokes, advancing one every 80 ms, make a full turn in 640 ms.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 8;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer runs only while the indicator is shown, so a hidden indicator costs no repaints.
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = Style::color(Style::ColorRole::secondary, this);
    const QPointF centre = QRectF(rect()).center();
    // The spokes run from 45% of the radius out to one pixel inside the edge.
    const qreal outer = m_edge / 2.0 - 1;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 8; ++i) {
        // Spoke i sits at i times 45 degrees, measured clockwise from the top; the direction (sin,
        // -cos) points up at zero because y grows downward.
        const double angle = (i * 45.0) * M_PI / 180.0;
        // age counts how many steps ago spoke i led: at step 3, spoke 3 has age 0 at full opacity
        // and spoke 4 has age 7, drawn at 0.23.
        const int age = (m_step - i + 8) % 8;
        QPen pen(Style::withOpacity(tint, 1.0 - age * 0.11));
        // The width is edge/9 but never under 1.5 pixels; an 18-pixel indicator draws 2-pixel
        // spokes.
        pen.setWidthF(std::max(1.5, m_edge / 9.0));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

} // namespace DetailPane
