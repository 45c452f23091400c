#pragma once

#include "helper/ApprovedRemovals.h"
#include "helper/PrivilegedItemRemover.h"
#include "helper/RemovalApproval.h"
#include "platform/CodeSigning.h"
#include "platform/ConsoleUser.h"
#include "platform/xpc/XpcConnection.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

// The listener's delegate and the exported object of every accepted connection. Serves only connections
// that the kernel recorded in the helper's own group, which only the installed, set-group-id application
// has (its connector, HelperConnector), made by a process whose signing certificates equal the helper's
// own on behalf of the application that forked it; both run only root's code and nothing traces them or
// can start to. Checks both again before every request. Those checks only keep other programs from
// asking: code of the user's own can still run inside the application (a desktop process loads what its
// session names), so what lets the helper remove anything is an administrator's approval through polkit,
// asked after the request was checked whole and naming exactly what will be removed; an approval covers
// nothing else. Serves only the user signed in at the console. Ends the process when the last accepted
// connection goes. Every refusal, question and removal is logged with the caller's pid and uid under
// "brivane.helper".
class HelperDelegate : public std::enable_shared_from_this<HelperDelegate> {
public:
    // Test seams; the program passes none of them.
    struct Environment {
        ConsoleUserProvider consoleUser = &ConsoleUser::current;
        HelperToolPaths tools;
        std::function<void(int status)> exitProcess;
        // How long the check of a caller may take before the caller is refused.
        std::chrono::milliseconds callerCheckTimeLimit{15000};
        // The group the installed application runs in; none: the helper's own group, which its unit sets.
        std::optional<gid_t> callerGroup;
    };

    // The process a connection was accepted for (the connector) and the application it speaks for, as
    // they were when they were checked.
    struct Caller {
        pid_t pid = 0;
        uid_t uid = uid_t(-1);
        quint64 startTime = 0;
        ExecutableIdentity executable;
        pid_t applicationPid = 0;
        quint64 applicationStartTime = 0;
    };

    static inline const QString removalAction = QStringLiteral("com.brivane.Virur.remove-protected-items");

    HelperDelegate();
    explicit HelperDelegate(Environment environment);

    // Runs off the listener's queue; the check of the caller is bounded by the time limit.
    bool listenerShouldAcceptNewConnection(const std::shared_ptr<XpcConnection>& connection);
    // The whole check of a caller's process within the time limit: its certificates equal the helper's,
    // its files are root's, it runs no code of another user's, and it kept its start time meanwhile; and
    // the same of its parent, which must run the same program.
    CodeSigningResult<Caller> checkCaller(pid_t pid, uid_t uid) const;
    // Empty when the kernel recorded the connection in the installed application's group, else why not.
    QString groupRefusal(pid_t pid, gid_t gid) const;
    void handleConnectionInvalidated(const std::shared_ptr<XpcConnection>& connection);
    // Records a connection refused before or by the check, with the reason.
    static void connectionRefused(pid_t pid, uid_t uid, const QString& reason);

    void validateConnectionWithReply(const std::function<void(const QString& userName)>& reply) const;

    // The only road from a request to a removal. One request of an accepted caller on a connection whose
    // approval is approved: the caller is checked again first, a removal needs the console user and an
    // approval, and one that approved does not cover is asked about on its own; false ends the
    // connection (the caller changed, or the request does not fit the interface).
    bool handleCallerRequest(const Caller& caller, ApprovedRemovals& approved, const QString& selector,
                             const QVariantMap& arguments, const XpcConnection::Reply& reply) const;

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

    struct ApprovalRequest {
        QStringList paths;
        QString deletionModeRawValue;
        std::optional<QByteArray> footprintData;
    };

    static std::optional<Removal> removalArguments(const QVariantMap& arguments);
    static std::optional<ApprovalRequest> approvalArguments(const QVariantMap& arguments);
    CodeSigningResult<Caller> checkCallerNow(pid_t pid, uid_t uid) const;
    // Why the caller may not remove anything now: nobody is signed in at the console, or someone else.
    std::optional<QString> consoleRefusal(const Caller& caller) const;
    // The text of the failure when the administrator does not approve for the caller, else none.
    static std::optional<QString> authorizationFailure(const Caller& caller, const RemovalApproval& approval);
    // The question about the items in this mode: as the uninstall of application, with the cleanup planned
    // for it in *cleanup, when one is given (the caller has found every item to be its); else naming no
    // application and no cleanup.
    RemovalApproval approvalOf(const QStringList& items, DeletionMode mode,
                               const std::optional<PrivilegedItemRemover::Application>& application,
                               std::optional<CleanupPlan>* cleanup) const;
    HelperReply removeForCaller(const Caller& caller, ApprovedRemovals& approved,
                                const Removal& request) const;
    HelperReply approveForCaller(const Caller& caller, ApprovedRemovals& approved,
                                 const ApprovalRequest& request) const;

    ConsoleUserProvider m_consoleUser;
    std::function<void(int)> m_exitProcess;
    gid_t m_callerGroup;
    std::chrono::milliseconds m_callerCheckTimeLimit;
    PrivilegedItemRemover m_remover;
    const std::shared_ptr<RunningChecks> m_runningChecks = std::make_shared<RunningChecks>();
    mutable std::mutex m_connectionsLock;
    std::set<std::shared_ptr<XpcConnection>> m_activeConnections;
};
