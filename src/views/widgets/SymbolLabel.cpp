/*
 * Shows one symbol as a pixmap from Symbols::pixmap, centred in the widget and rotated about its
 * centre. The size is fixed: either the symbol's square edge for the point size, rounded up, or a
 * frame given by setFrame. The colour is the explicit one if set, otherwise the role's application
 * colour, and is read anew at each paint.
 */
#include "SymbolLabel.h"

#include "platform/Symbols.h"

#include <QPainter>

#include <cmath>

SymbolLabel::SymbolLabel(const QString& symbol, qreal pointSize, Style::ColorRole role, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_role(role) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needs m_pointSize set above; m_frame is still empty, so the symbol's own square is used.
    setFixedSize(sizeHint());
    // Drawn once now: a label made ahead of its first showing then does not draw its symbol in that
    // frame (a symbol drawn anew takes a good part of a millisecond).
    Symbols::pixmap(m_symbol, m_pointSize, currentColor(), devicePixelRatioF());
}

// Keeps the current fixed size; only setPointSize and setFrame resize.
void SymbolLabel::setSymbol(const QString& symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolLabel::setPointSize(qreal pointSize) {
    m_pointSize = pointSize;
    // sizeHint returns the frame when one is set, so a framed label keeps the frame's size.
    setFixedSize(sizeHint());
    update();
}

void SymbolLabel::setColor(const std::optional<QColor>& color) {
    m_color = color;
    update();
}

QColor SymbolLabel::currentColor() const {
    return m_color.value_or(Style::applicationColor(m_role));
}

void SymbolLabel::setRotation(qreal degrees) {
    m_rotation = degrees;
    update();
}

void SymbolLabel::setFrame(const QSize& size) {
    m_frame = size;
    setFixedSize(size);
}

QSize SymbolLabel::sizeHint() const {
    if (m_frame)
        return *m_frame;
    // Rounded up so the widget is never smaller than the symbol's square: an edge of 20.3 gives 21
    // by 21.
    const int edge = int(std::ceil(Symbols::squareEdge(m_pointSize)));
    return {edge, edge};
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPixmap pixmap = Symbols::pixmap(m_symbol, m_pointSize, currentColor(), devicePixelRatioF());
    // Dividing by the device pixel ratio gives the size in widget units: a 48 by 48 pixmap at
    // ratio 2 is 24 by 24.
    const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    // The origin moves to the centre before rotating, so the turn is about the centre; drawing at
    // minus half the logical size centres the pixmap there.
    painter.translate(QRectF(rect()).center());
    painter.rotate(m_rotation);
    painter.drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), pixmap);
}
