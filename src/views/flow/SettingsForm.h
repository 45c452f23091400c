#pragma once

#include "views/widgets/Style.h"

#include <QScrollArea>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The grouped form of the settings window: sections, each a header (symbol and title) over a rounded
// group of rows.
class SettingsSection : public QWidget {
public:
    SettingsSection(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    // Appends a row to the group; rows are separated by hairlines.
    void addRow(QWidget* row);
    void addRow(QBoxLayout* layout);
    QWidget* group() const { return m_group; }

private:
    QWidget* m_group;
    QVBoxLayout* m_rows;
};

class SettingsForm : public QScrollArea {
public:
    explicit SettingsForm(QWidget* parent = nullptr);
    SettingsSection* addSection(const QString& title, const QString& symbol);

private:
    QVBoxLayout* m_sections;
};

namespace settingsform {

// A wrapped text in a text style and colour role.
QLabel* text(const QString& text, Style::TextStyle style = Style::TextStyle::footnote,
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

} // namespace settingsform
