/*
 * Factory functions for the pieces the settings pages put in their sections; each builds a fresh
 * widget and returns it to the caller, who places it.
 */
#include "SettingsRows.h"

#include "views/widgets/Button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace SettingsRows {

TextLabel* text(const QString& text, Style::TextStyle style, Style::ColorRole role, QWidget* parent) {
    return TextLabel::wrapping(text, Style::font(style), role, parent);
}

QPushButton* button(const QString& text, QWidget* parent) {
    // The style's own focus frame barely shows on its buttons: ours carry the ring every button has.
    auto* result = new Button(text, Button::Kind::bordered, Button::Size::regular, parent);
    // Off so that focusing this button never makes it the default one that Return presses.
    result->setAutoDefault(false);
    return result;
}

QWidget* labelledValue(const QString& label, const QString& objectName, bool selectable, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new QLabel(label, row);
    name->setTextFormat(Qt::PlainText);
    name->setFont(Style::font(Style::TextStyle::body));
    auto* value = new QLabel(row);
    value->setTextFormat(Qt::PlainText);
    // The name valueOf searches for; changing the suffix here means changing it there too.
    value->setObjectName(objectName + QStringLiteral("Value"));
    value->setFont(Style::font(Style::TextStyle::body));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setWordWrap(true);
    // Heard as what it shows ("Automatic", "Unavailable"); the label beside it says what that is.
    value->setAccessibleDescription(label);
    // The buddy links the name label to the value label for accessibility and mnemonics.
    name->setBuddy(value);
    if (selectable)
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Style::setForeground(value, Style::ColorRole::secondary);
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(value, 1);
    return row;
}

QLabel* valueOf(QWidget* labelledValueRow) {
    // Returns null when the row has no child label with that name, as for a row not made by
    // labelledValue.
    return labelledValueRow->findChild<QLabel*>(labelledValueRow->objectName() + QStringLiteral("Value"));
}

QWidget* buttonRow(const QList<QWidget*>& widgets, int spacing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    // The trailing stretch pushes the widgets to the leading edge.
    layout->addStretch();
    return row;
}

} // namespace SettingsRows
