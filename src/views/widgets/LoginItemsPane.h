#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>

class PrivilegedHelperManager;

// What every "Open Login Items" button does: opens the system's Login Items settings through the helper
// manager; where the system has no such pane (Linux), tells the user so through `tell`, with what stands
// for login items there, instead of doing nothing.
class LoginItemsPane {
    Q_DECLARE_TR_FUNCTIONS(LoginItemsPane)

public:
    static void open(PrivilegedHelperManager& helperManager, const std::function<void(const QString&)>& tell);
    static QString unavailableMessage();
};
