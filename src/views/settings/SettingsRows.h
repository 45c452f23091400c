#pragma once

#include "views/widgets/Style.h"
#include "views/widgets/TextLabel.h"

#include <QList>

class QLabel;
class QPushButton;
class QWidget;

// The rows the settings pages are made of. Each returns a new widget, owned by the parent given or
// by whatever it is added to. Main thread only.
namespace SettingsRows {

// A wrapped text in a text style and colour role, shown as written.
TextLabel* text(const QString& text, Style::TextStyle style = Style::TextStyle::footnote,
             Style::ColorRole role = Style::ColorRole::secondary, QWidget* parent = nullptr);
// A button in the default style, found by its text.
QPushButton* button(const QString& text, QWidget* parent = nullptr);
// A labelled value: the label leading, the value trailing in the secondary colour. Returns the row; the
// value label is named "<objectName>Value".
QWidget* labelledValue(const QString& label, const QString& objectName, bool selectable,
                       QWidget* parent = nullptr);
QLabel* valueOf(QWidget* labelledValueRow);
// A row of buttons (or other widgets), centred vertically, with the given spacing, leading-aligned.
QWidget* buttonRow(const QList<QWidget*>& widgets, int spacing, QWidget* parent = nullptr);

} // namespace SettingsRows
