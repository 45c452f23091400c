#pragma once

#include "views/widgets/Style.h"

#include <QMargins>

class QHBoxLayout;
class QVBoxLayout;
class TextLabel;

// Helpers that lay out and shape the pieces of a view.
namespace WidgetLayout {

// A symbol followed by a text, as a label of the platform shows them.
QWidget* symbolWithText(const QString& symbol, const QString& text, const QFont& font, Style::ColorRole role,
                        QWidget* parent, TextLabel** textOut = nullptr);

// Limits a decoration placed over its parent card to the card's rounded shape.
void clipToParentShape(QWidget* widget, qreal radius);

QHBoxLayout* hbox(QWidget* owner, int spacing, const QMargins& margins = {});
QVBoxLayout* vbox(QWidget* owner, int spacing, const QMargins& margins = {});

} // namespace WidgetLayout
