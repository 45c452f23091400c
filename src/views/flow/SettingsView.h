#pragma once

#include "cleanup/AdminHelperState.h"
#include "cleanup/PermissionManager.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class AppSettings;
class AppUpdater;
class Bundle;
class PermissionViewModel;
class PrivilegedHelperManager;
class QTabWidget;

// What the settings window asks of the desktop; the defaults are the real ones.
struct SettingsDesktop {
    std::function<void(const QUrl&)> reveal;  // shows the item selected in the file manager
    std::function<void(const QUrl&)> openURL; // opens with the default handler
    const Bundle* bundle = nullptr;           // the application's bundle when empty
    QString homeDirectory;                    // the user's home when empty
};

// The settings window: five tabs (General, Permissions, Updates, Advanced, About) at a fixed 560 x 420
// (larger when a larger font needs it), opened centred over the main window.
// It keeps no state: every control reads or writes one of the four shared objects, and each showing of
// the window refreshes the helper's status.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    using Desktop = SettingsDesktop;

    SettingsView(AppUpdater& appUpdater, AppSettings& settings, PermissionViewModel& permissionViewModel,
                 PrivilegedHelperManager& helperManager, Desktop desktop = {}, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

    static QString libraryAccessStatus(ResolvedAccessMode mode, bool hasLibraryAccess);
    static QString helperStatusLabel(const AdminHelperState& state);
    // "CFBundleShortVersionString" of the bundle when it is a string, else "1.0".
    static QString appVersion(const Bundle& bundle);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* generalTab();
    QWidget* permissionsTab();
    QWidget* updatesTab();
    QWidget* advancedTab();
    QWidget* aboutTab();
    QWidget* excludedPathRow(const QString& path);
    void fitContent();
    void placeOverMainWindow();

    AppUpdater& m_appUpdater;
    AppSettings& m_settings;
    PermissionViewModel& m_permissionViewModel;
    PrivilegedHelperManager& m_helperManager;
    Desktop m_desktop;
    QTabWidget* m_tabs;
    bool m_placed = false;
};
