#pragma once

#include <QWidget>

class AppSettings;
class Bundle;

// The About page of the settings window: the application's icon, name, version and tagline, and the
// way back to onboarding. The settings outlive the page; main thread only.
class SettingsAboutPage : public QWidget {
    Q_OBJECT

public:
    // The version shown is the bundle's, read once here.
    SettingsAboutPage(AppSettings& settings, const Bundle& bundle, QWidget* parent = nullptr);

    // "CFBundleShortVersionString" of the bundle when it is a string, else "1.0".
    static QString appVersion(const Bundle& bundle);
};
