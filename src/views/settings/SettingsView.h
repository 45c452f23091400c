#pragma once

#include "SettingsDesktop.h"

#include <QWidget>

class AppSettings;
class AppUpdater;
class PermissionViewModel;
class PrivilegedHelperManager;
class QTabWidget;

// The settings window: five pages as tabs (General, Permissions, Updates, Advanced, About) at a fixed
// 560 x 420 (larger when a larger font needs it), opened centred over the main window.
// It keeps no state: every control reads or writes one of the four shared objects, which outlive the
// window, and each showing of the window refreshes the helper's status. Main thread only.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    using Desktop = SettingsDesktop;

    SettingsView(AppUpdater& appUpdater, AppSettings& settings, PermissionViewModel& permissionViewModel,
                 PrivilegedHelperManager& helperManager, Desktop desktop = {}, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitContent();
    void placeOverMainWindow();

    PrivilegedHelperManager& m_helperManager;
    QTabWidget* m_tabs;
    bool m_placed = false;
};
