/*
 * Opens the system's login items settings through the helper manager when the service manager
 * reports such a pane. Otherwise it passes the explanation to tell, if one is given.
 */
#include "LoginItemsPane.h"

#include "cleanup/PrivilegedHelperManager.h"
#include "platform/ServiceManager.h"

void LoginItemsPane::open(PrivilegedHelperManager& helperManager,
                          const std::function<void(const QString&)>& tell) {
    if (ServiceManager::hasLoginItemsPane())
        helperManager.openLoginItemsSettings();
    else if (tell)
        tell(unavailableMessage());
}

QString LoginItemsPane::unavailableMessage() {
    return tr("Linux has no Login Items settings. What starts with your session are the entries in "
              "~/.config/autostart and your systemd user services (systemctl --user).");
}
