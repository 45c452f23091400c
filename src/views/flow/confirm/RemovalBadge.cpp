/*
 * Draws a red disc 4 pixels wider than the square of a 22-point symbol, with the white
 * "xmark.circle.fill" symbol centred on it. Mouse events pass through the badge to the widgets
 * beneath.
 */
#include "RemovalBadge.h"

#include "platform/Symbols.h"
#include "views/widgets/Style.h"

#include <QPainter>

using Style::ColorRole;

namespace UninstallConfirm {

RemovalBadge::RemovalBadge(QWidget* parent)
    : QWidget(parent) {
    const int edge = int(std::ceil(Symbols::squareEdge(22)));
    setFixedSize(edge + 4, edge + 4);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void RemovalBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Style::color(ColorRole::red, this));
    painter.drawEllipse(QRectF(rect()));
    const QPixmap symbol =
        Symbols::pixmap(QStringLiteral("xmark.circle.fill"), 22, Qt::white, devicePixelRatioF());
    // Dividing by the pixmap's device pixel ratio gives its logical size, so the symbol is centred
    // correctly at any screen scale.
    const QSizeF logical = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), symbol);
}

} // namespace UninstallConfirm
