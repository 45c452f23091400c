#pragma once

#include "SettingsForm.h"

#include <QUrl>

#include <functional>

class AppSettings;

// The General page of the settings window: the deletion mode, whether system apps are listed, and the
// leftover paths excluded from scans. Reads and writes the settings, which outlive the page; main
// thread only.
class SettingsGeneralPage : public SettingsForm {
    Q_OBJECT

public:
    // reveal shows an excluded path in the file manager.
    SettingsGeneralPage(AppSettings& settings, std::function<void(const QUrl&)> reveal,
                        QWidget* parent = nullptr);

private:
    QWidget* excludedPathRow(const QString& path);

    AppSettings& m_settings;
    std::function<void(const QUrl&)> m_reveal;
    // The row whose "Remove" takes the focus when the list is shown again: a path removed with the
    // keyboard hands it to the next one. -1 for none.
    int m_focusRemoveAt = -1;
};
