#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

// The system symbols the windows use ("trash.slash", "magnifyingglass" ...), drawn from the program's
// own art whatever icon theme the desktop has. Symbols are monochrome: a pixmap is the shape filled
// with one tint. An unknown name gets a lettered stand-in, so no symbol is ever blank. GUI thread only.
namespace Symbols {

// Every symbol name known, in alphabetical order.
QStringList names();
// True when the program has its own art of the symbol.
bool hasOwnArt(const QString& symbol);

// The symbol as an icon: its art, else the lettered stand-in. Never null.
QIcon icon(const QString& symbol);
// The symbol at a point size in one tint. A symbol of point size P fills a square of edge
// squareEdge(P), as a glyph of that font size would. Cached per name, size, tint and pixel ratio.
QPixmap pixmap(const QString& symbol, qreal pointSize, const QColor& tint, qreal devicePixelRatio = 1.0);
qreal squareEdge(qreal pointSize);

} // namespace Symbols
