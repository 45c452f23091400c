#pragma once

#include "SettingsForm.h"

#include <QUrl>

#include <functional>

class PrivilegedHelperManager;

// The Advanced page of the settings window: ways to the places where macOS keeps what makes protected
// containers reappear. The helper manager outlives the page; main thread only.
class SettingsAdvancedPage : public SettingsForm {
    Q_OBJECT

public:
    // reveal shows a folder of homeDirectory's Library in the file manager; tell shows a message over the
    // window ("Open Login Items" where the system has no such pane).
    SettingsAdvancedPage(PrivilegedHelperManager& helperManager, std::function<void(const QUrl&)> reveal,
                         std::function<void(const QString&)> tell, const QString& homeDirectory,
                         QWidget* parent = nullptr);
};
