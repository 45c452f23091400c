#pragma once

#include <QWidget>

class QBoxLayout;
class QVBoxLayout;

// One section of a settings page: a header (symbol and title) over a rounded group of rows. Owned by
// its form; main thread only.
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
