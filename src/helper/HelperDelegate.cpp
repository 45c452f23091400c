#include "HelperDelegate.h"

#include "helper/PrivilegedFileRemovalXPCProtocol.h"

#include <cstdio>

#include <pwd.h>
#include <unistd.h>

namespace {

void exitAtOnce(int status) {
    // Other connections' queues may still be running: leave without running static destructors under them.
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace

HelperDelegate::HelperDelegate()
    : HelperDelegate(Environment()) {}

HelperDelegate::HelperDelegate(Environment environment)
    : m_exitProcess(environment.exitProcess ? std::move(environment.exitProcess) : exitAtOnce)
    , m_remover(std::move(environment.consoleUser), std::move(environment.tools)) {}

bool HelperDelegate::listenerShouldAcceptNewConnection(const std::shared_ptr<XpcConnection>& connection) {
    const CodeSigningResult<bool> verified = verifyCallerSigning(connection->processIdentifier());
    if (!verified.value || !*verified.value)
        return false;

    XpcConnection* const raw = connection.get();
    connection->setRequestHandler([weak = weak_from_this(), raw](const QString& selector,
                                                                 const QVariantMap& arguments,
                                                                 const XpcConnection::Reply& reply) {
        const std::shared_ptr<HelperDelegate> delegate = weak.lock();
        if (!delegate || !delegate->handleRequest(selector, arguments, reply))
            raw->invalidate();
    });
    connection->setInvalidationHandler([weak = weak_from_this(), connection] {
        if (const std::shared_ptr<HelperDelegate> delegate = weak.lock())
            delegate->handleConnectionInvalidated(connection);
    });

    const std::lock_guard lock(m_connectionsLock);
    m_activeConnections.insert(connection);
    connection->resume();
    return true;
}

CodeSigningResult<bool> HelperDelegate::verifyCallerSigning(pid_t pid) const {
    using Result = CodeSigningResult<bool>;
    const CodeSigningResult<StaticCode> self = CodeSigning::copySelfStaticCode();
    if (!self.value)
        return Result::failure(self.errorMessage);
    const CodeSigningResult<QList<QByteArray>> own = CodeSigning::signingCertificates(*self.value);
    if (!own.value)
        return Result::failure(own.errorMessage);
    // Two unsigned programs would have equal (empty) lists; an unsigned helper trusts nobody.
    if (own.value->isEmpty())
        return Result::failure(QStringLiteral("The helper is not signed."));

    const CodeSigningResult<StaticCode> guest = CodeSigning::copyGuestStaticCode(pid);
    if (!guest.value)
        return Result::failure(guest.errorMessage);
    const CodeSigningResult<QList<QByteArray>> caller = CodeSigning::signingCertificates(*guest.value);
    if (!caller.value)
        return Result::failure(caller.errorMessage);
    return Result::success(CodeSigning::certificatesMatch(*own.value, *caller.value));
}

void HelperDelegate::handleConnectionInvalidated(const std::shared_ptr<XpcConnection>& connection) {
    // One lock for the removal, the emptiness test and the exit, so that two invalidations cannot both
    // miss the empty set and an accept cannot slip in between.
    const std::lock_guard lock(m_connectionsLock);
    if (m_activeConnections.erase(connection) == 0)
        return;
    if (m_activeConnections.empty())
        m_exitProcess(0);
}

qsizetype HelperDelegate::activeConnectionCount() const {
    const std::lock_guard lock(m_connectionsLock);
    return qsizetype(m_activeConnections.size());
}

void HelperDelegate::validateConnectionWithReply(const std::function<void(const QString&)>& reply) const {
    const passwd* account = ::getpwuid(::geteuid());
    reply(account && account->pw_name ? QString::fromUtf8(account->pw_name) : QString());
}

void HelperDelegate::removeItemAtPath(const QString& path, const QString& deletionModeRawValue,
                                      const std::optional<QByteArray>& footprintData,
                                      const std::function<void(bool, const QString&)>& reply) const {
    const HelperReply answer = m_remover.removeItem(path, deletionModeRawValue, footprintData);
    reply(answer.success, answer.message);
}

bool HelperDelegate::handleRequest(const QString& selector, const QVariantMap& arguments,
                                   const XpcConnection::Reply& reply) const {
    using Protocol = PrivilegedFileRemovalXPCProtocol;
    if (selector == Protocol::validateConnectionSelector) {
        validateConnectionWithReply([&](const QString& userName) {
            reply({{Protocol::userNameKey, userName}});
        });
        return true;
    }
    if (selector != Protocol::removeItemSelector)
        return false;

    const QVariant path = arguments.value(Protocol::pathKey);
    const QVariant mode = arguments.value(Protocol::deletionModeRawValueKey);
    if (path.typeId() != QMetaType::QString || mode.typeId() != QMetaType::QString)
        return false;
    std::optional<QByteArray> footprintData;
    if (arguments.contains(Protocol::footprintDataKey)) {
        const QVariant data = arguments.value(Protocol::footprintDataKey);
        if (data.typeId() != QMetaType::QByteArray)
            return false;
        footprintData = data.toByteArray();
    }
    removeItemAtPath(path.toString(), mode.toString(), footprintData,
                     [&](bool success, const QString& message) {
                         reply({{Protocol::successKey, success}, {Protocol::messageKey, message}});
                     });
    return true;
}
