#pragma once

#include "platform/PlatformError.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

class QProcess;

#include <functional>
#include <optional>

// The system service manager's view of one launch daemon, named by its daemon property-list name.
// On Linux the daemon is the systemd socket unit of the same name, driven through systemctl. The tool
// runs while the caller's event loop goes on: a change waits for pkexec's password prompt.
class ServiceManager {
public:
    enum Status : int { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3, unexpected = -1 };

    struct Tools {
        QString systemctl = QStringLiteral("/usr/bin/systemctl");
        QString pkexec = QStringLiteral("/usr/bin/pkexec");
    };

    explicit ServiceManager(const QString& plistName);
    ServiceManager(const QString& plistName, Tools tools);

    static ServiceManager daemonServiceWithPlistName(const QString& plistName) {
        return ServiceManager(plistName);
    }

    QString unitName() const { return m_unit; }

    QCoro::Task<int> status() const;
    QCoro::Task<std::optional<PlatformError>> registerAndReturnError() const;
    QCoro::Task<std::optional<PlatformError>> unregisterWithCompletionHandler() const;

    // There is no login-items pane on Linux: this calls the installed opener, which by default does
    // nothing.
    static void openSystemSettingsLoginItems();
    static void setLoginItemsOpener(std::function<void()> opener);
    // Whether there is a pane to open: false on Linux unless an opener is installed.
    static bool hasLoginItemsPane();

private:
    static constexpr int statusTimeoutMs = 10000;

    QStringList privilegedCommand(const QStringList& systemctlArguments) const;
    // Starts the process and waits for its end; false when it did not start or did not end in time.
    static QCoro::Task<bool> run(QProcess& process, QString program, QStringList arguments, int timeoutMs);
    QCoro::Task<std::optional<PlatformError>> change(QString action) const;

    QString m_unit;
    Tools m_tools;
};
