#pragma once

#include <QScrollArea>

class QVBoxLayout;
class SettingsSection;

// The grouped form of a settings page: sections stacked from the top in a frameless scroll area that
// scrolls only vertically. Main thread only.
class SettingsForm : public QScrollArea {
public:
    explicit SettingsForm(QWidget* parent = nullptr);
    SettingsSection* addSection(const QString& title, const QString& symbol);

private:
    QVBoxLayout* m_sections;
};
