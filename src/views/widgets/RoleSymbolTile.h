#pragma once

#include "views/widgets/SymbolTileView.h"

#include <optional>

// A tinted symbol tile whose tint is a colour role, resolved each time it is drawn so that it follows
// the colour scheme.
class RoleSymbolTile : public Style::SymbolTileView {
    Q_OBJECT

public:
    // The tile's own tint is ignored: the role gives it.
    RoleSymbolTile(Style::SymbolTile tile, Style::ColorRole role, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, Style::ColorRole role);
    void setTintColor(const std::optional<QColor>& color);
    QColor currentTint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style::ColorRole m_role;
    std::optional<QColor> m_color;
};
