#pragma once

#include "SettingsForm.h"

#include <QUrl>

#include <functional>

class AppUpdater;

// The Updates page of the settings window: the update feed, if the build has one, and the check for
// updates. Follows the updater, which outlives the page; main thread only.
class SettingsUpdatesPage : public SettingsForm {
    Q_OBJECT

public:
    // openURL opens the update feed with the default handler.
    SettingsUpdatesPage(AppUpdater& appUpdater, std::function<void(const QUrl&)> openURL,
                        QWidget* parent = nullptr);

private:
    AppUpdater& m_appUpdater;
    std::function<void(const QUrl&)> m_openURL;
};
