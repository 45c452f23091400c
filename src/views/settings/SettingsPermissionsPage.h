#pragma once

#include "SettingsForm.h"
#include "cleanup/AdminHelperState.h"
#include "cleanup/PermissionManager.h"

#include <functional>

class PermissionViewModel;
class PrivilegedHelperManager;

// The Permissions page of the settings window: Library access by access mode, and the admin helper.
// Follows the two objects, which outlive the page; main thread only.
class SettingsPermissionsPage : public SettingsForm {
    Q_OBJECT

public:
    // tell shows a message over the window ("Open Login Items" where the system has no such pane).
    SettingsPermissionsPage(PermissionViewModel& permissionViewModel, PrivilegedHelperManager& helperManager,
                            std::function<void(const QString&)> tell, QWidget* parent = nullptr);

    static QString libraryAccessStatus(ResolvedAccessMode mode, bool hasLibraryAccess);
    static QString helperStatusLabel(const AdminHelperState& state);

private:
    PermissionViewModel& m_permissionViewModel;
    PrivilegedHelperManager& m_helperManager;
    std::function<void(const QString&)> m_tell;
};
