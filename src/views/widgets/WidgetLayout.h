#pragma once

#include "views/widgets/Style.h"

#include <QMargins>

class QHBoxLayout;
class QProgressBar;
class QVBoxLayout;
class TextLabel;

// Helpers that lay out and shape the pieces of a view.
namespace WidgetLayout {

// A symbol followed by a text, as a label of the platform shows them.
QWidget* symbolWithText(const QString& symbol, const QString& text, const QFont& font, Style::ColorRole role,
                        QWidget* parent, TextLabel** textOut = nullptr);

// Limits a decoration placed over its parent card to the card's rounded shape.
void clipToParentShape(QWidget* widget, qreal radius);

// Sets a bar's value to be drawn with the next paint: a bar repaints itself at once on a new value,
// and inside a card's shadow that is the whole card drawn again in the middle of a publication.
void setProgressValue(QProgressBar* bar, int value);

// Gives the focus to the first control inside `within` that Tab would reach (scrolling areas and text
// are passed over), unless the focus of its window is already inside; a sheet or panel opens on its
// first control. True when it gave it.
bool focusFirstControl(QWidget* within);

QHBoxLayout* hbox(QWidget* owner, int spacing, const QMargins& margins = {});
QVBoxLayout* vbox(QWidget* owner, int spacing, const QMargins& margins = {});

} // namespace WidgetLayout
