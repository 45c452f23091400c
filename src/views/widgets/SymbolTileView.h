#pragma once

#include "views/widgets/Style.h"

#include <QWidget>

namespace Style {

// A widget that shows one tile, sized to it.
class SymbolTileView : public QWidget {
public:
    explicit SymbolTileView(SymbolTile tile, QWidget* parent = nullptr);
    void setTile(SymbolTile tile);
    const SymbolTile& tile() const { return m_tile; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolTile m_tile;
};

} // namespace Style
