#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class Bundle;

// What the settings window asks of the desktop; the window fills in the real ones for those left empty.
// A plain value, copied into the window and read by its pages on the main thread.
struct SettingsDesktop {
    std::function<void(const QUrl&)> reveal;  // shows the item selected in the file manager
    std::function<void(const QUrl&)> openURL; // opens with the default handler
    std::function<void(const QString&)> tell; // shows a message over the settings window
    const Bundle* bundle = nullptr;           // the application's bundle when empty
    QString homeDirectory;                    // the user's home when empty
};
