/*
 * Shows one SymbolTile painted by paintSymbolTile at its top-left, in the widget's colour scheme.
 * The widget is fixed to a square of the tile's size rounded up, and setTile replaces the tile,
 * resizes and repaints.
 */
#include "SymbolTileView.h"

#include <QPainter>

namespace Style {

SymbolTileView::SymbolTileView(SymbolTile tile, QWidget* parent)
    : QWidget(parent)
    , m_tile(std::move(tile)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolTileView::setTile(SymbolTile tile) {
    m_tile = std::move(tile);
    setFixedSize(sizeHint());
    update();
}

QSize SymbolTileView::sizeHint() const {
    const int edge = int(std::ceil(m_tile.size));
    return {edge, edge};
}

void SymbolTileView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSymbolTile(painter, QPointF(0, 0), m_tile, colorScheme(this));
}

} // namespace Style
