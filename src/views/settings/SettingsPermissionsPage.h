#pragma once

#include "SettingsForm.h"
#include "cleanup/AdminHelperState.h"
#include "cleanup/PermissionManager.h"

class PermissionViewModel;
class PrivilegedHelperManager;

// The Permissions page of the settings window: Library access by access mode, and the admin helper.
// Follows the two objects, which outlive the page; main thread only.
class SettingsPermissionsPage : public SettingsForm {
    Q_OBJECT

public:
    SettingsPermissionsPage(PermissionViewModel& permissionViewModel, PrivilegedHelperManager& helperManager,
                            QWidget* parent = nullptr);

    static QString libraryAccessStatus(ResolvedAccessMode mode, bool hasLibraryAccess);
    static QString helperStatusLabel(const AdminHelperState& state);

private:
    PermissionViewModel& m_permissionViewModel;
    PrivilegedHelperManager& m_helperManager;
};
