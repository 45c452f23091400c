#pragma once

#include "helper/PrivilegedItemRemover.h"
#include "platform/CodeSigning.h"
#include "platform/ConsoleUser.h"
#include "platform/xpc/XpcConnection.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

// The listener's delegate and the exported object of every accepted connection. Serves only callers
// whose signing certificates equal the helper's own and that nothing traces or can start to, checks again
// before every request that the connection's process is still that caller, has polkit authorize every
// removal for it, and ends the process when the last accepted connection goes. Every refusal and every
// removal is logged with the caller's pid and uid under "brivane.helper".
class HelperDelegate : public std::enable_shared_from_this<HelperDelegate> {
public:
    // Test seams; the program passes none of them.
    struct Environment {
        ConsoleUserProvider consoleUser = &ConsoleUser::current;
        HelperToolPaths tools;
        std::function<void(int status)> exitProcess;
        // How long the check of a caller may take before the caller is refused.
        std::chrono::milliseconds callerCheckTimeLimit{15000};
    };

    // The process a connection was accepted for, as it was when it was checked.
    struct Caller {
        pid_t pid = 0;
        uid_t uid = uid_t(-1);
        quint64 startTime = 0;
        ExecutableIdentity executable;
    };

    static inline const QString removalAction = QStringLiteral("com.brivane.Virur.remove-protected-items");

    HelperDelegate();
    explicit HelperDelegate(Environment environment);

    // Runs off the listener's queue; the check of the caller is bounded by the time limit.
    bool listenerShouldAcceptNewConnection(const std::shared_ptr<XpcConnection>& connection);
    // The whole check of a caller's process within the time limit: its certificates equal the helper's,
    // its files are root's, it runs no code of another user's, and it kept its start time meanwhile.
    CodeSigningResult<Caller> checkCaller(pid_t pid, uid_t uid) const;
    void handleConnectionInvalidated(const std::shared_ptr<XpcConnection>& connection);
    // Records a connection refused before or by the check, with the reason.
    static void connectionRefused(pid_t pid, uid_t uid, const QString& reason);

    void validateConnectionWithReply(const std::function<void(const QString& userName)>& reply) const;
    void removeItemAtPath(const QString& path, const QString& deletionModeRawValue,
                          const std::optional<QByteArray>& footprintData,
                          const std::function<void(bool success, const QString& message)>& reply) const;

    // One request of an accepted caller: the caller is checked again first and every removal is
    // authorized for it; false ends the connection (the caller changed, or the request does not fit
    // the interface).
    bool handleCallerRequest(const Caller& caller, const QString& selector, const QVariantMap& arguments,
                             const XpcConnection::Reply& reply) const;
    // One request as it arrives, already checked and authorized; false when it does not fit the interface.
    bool handleRequest(const QString& selector, const QVariantMap& arguments,
                       const XpcConnection::Reply& reply) const;

    qsizetype activeConnectionCount() const;

private:
    struct Removal {
        QString path;
        QString deletionModeRawValue;
        std::optional<QByteArray> footprintData;
    };
    // Checks of callers that are still running, by user, so that no user can tie up unbounded threads
    // with checks that never end; shared with the threads, which may outlive a refusal.
    struct RunningChecks {
        std::mutex mutex;
        std::map<uid_t, int> byUser;
    };

    static std::optional<Removal> removalArguments(const QVariantMap& arguments);
    CodeSigningResult<Caller> checkCallerNow(pid_t pid, uid_t uid) const;
    // The text of the failure when polkit does not authorize the removal for the caller, else none.
    static std::optional<QString> authorizationFailure(const Caller& caller);

    std::function<void(int)> m_exitProcess;
    std::chrono::milliseconds m_callerCheckTimeLimit;
    PrivilegedItemRemover m_remover;
    const std::shared_ptr<RunningChecks> m_runningChecks = std::make_shared<RunningChecks>();
    mutable std::mutex m_connectionsLock;
    std::set<std::shared_ptr<XpcConnection>> m_activeConnections;
};
