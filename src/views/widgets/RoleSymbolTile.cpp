/*
 * Draws a symbol tile whose tint is an explicit colour when one is set, else the colour of a role
 * read from the application palette at each paint. That way a change of scheme shows at the next
 * redraw.
 */
#include "RoleSymbolTile.h"

#include <QPainter>

RoleSymbolTile::RoleSymbolTile(Style::SymbolTile tile, Style::ColorRole role, QWidget* parent)
    : Style::SymbolTileView(std::move(tile), parent)
    , m_role(role) {}

void RoleSymbolTile::setSymbol(const QString& symbol, Style::ColorRole role) {
    m_role = role;
    Style::SymbolTile changed = tile();
    changed.symbol = symbol;
    setTile(changed);
}

void RoleSymbolTile::setTintColor(const std::optional<QColor>& color) {
    m_color = color;
    update();
}

QColor RoleSymbolTile::currentTint() const {
    // An explicit colour wins; clearing it with nullopt returns the tile to its role.
    return m_color.value_or(Style::applicationColor(m_role));
}

void RoleSymbolTile::paintEvent(QPaintEvent*) {
    Style::SymbolTile painted = tile();
    // The stored tile's own tint is replaced here and never used.
    painted.tint = currentTint();
    QPainter painter(this);
    Style::paintSymbolTile(painter, QPointF(0, 0), painted, Style::colorScheme(this));
}
