#pragma once

#include "helper/PrivilegedItemRemover.h"
#include "platform/CodeSigning.h"
#include "platform/ConsoleUser.h"
#include "platform/xpc/XpcConnection.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

// The listener's delegate and the exported object of every accepted connection. Serves only callers
// whose signing certificates equal the helper's own, and ends the process when the last accepted
// connection goes.
class HelperDelegate : public std::enable_shared_from_this<HelperDelegate> {
public:
    // Test seams; the program passes none of them.
    struct Environment {
        ConsoleUserProvider consoleUser = &ConsoleUser::current;
        HelperToolPaths tools;
        std::function<void(int status)> exitProcess;
    };

    HelperDelegate();
    explicit HelperDelegate(Environment environment);

    bool listenerShouldAcceptNewConnection(const std::shared_ptr<XpcConnection>& connection);
    // The value is whether the caller's certificates equal the helper's; the message is the
    // CodesignCheckError when the check could not be made.
    CodeSigningResult<bool> verifyCallerSigning(pid_t pid) const;
    void handleConnectionInvalidated(const std::shared_ptr<XpcConnection>& connection);

    void validateConnectionWithReply(const std::function<void(const QString& userName)>& reply) const;
    void removeItemAtPath(const QString& path, const QString& deletionModeRawValue,
                          const std::optional<QByteArray>& footprintData,
                          const std::function<void(bool success, const QString& message)>& reply) const;

    // One request as it arrives; false when it does not fit the interface, which ends its connection.
    bool handleRequest(const QString& selector, const QVariantMap& arguments,
                       const XpcConnection::Reply& reply) const;

    qsizetype activeConnectionCount() const;

private:
    std::function<void(int)> m_exitProcess;
    PrivilegedItemRemover m_remover;
    mutable std::mutex m_connectionsLock;
    std::set<std::shared_ptr<XpcConnection>> m_activeConnections;
};
