#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

// The system symbols the windows use ("trash.slash", "magnifyingglass" ...), drawn from the freedesktop
// icon theme. Symbols are monochrome: a pixmap is the theme icon's shape filled with one tint. A name
// the theme lacks, or an unknown name, gets a drawn stand-in, so no symbol is ever blank. GUI thread only.
namespace Symbols {

// Every symbol name the table knows, in alphabetical order.
QStringList names();
// The theme icon names tried for a symbol, best first; empty for a name the table does not know.
QStringList themeNames(const QString& symbol);
// True when the theme provides one of the symbol's icons (otherwise the drawn stand-in is used).
bool hasThemeIcon(const QString& symbol);

// The symbol as an icon: the theme's, else the drawn stand-in. Never null.
QIcon icon(const QString& symbol);
// The symbol at a point size in one tint. A symbol of point size P fills a square of edge
// squareEdge(P), as a glyph of that font size would. Cached per name, size, tint and pixel ratio.
QPixmap pixmap(const QString& symbol, qreal pointSize, const QColor& tint, qreal devicePixelRatio = 1.0);
qreal squareEdge(qreal pointSize);

} // namespace Symbols
