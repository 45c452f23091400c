#include "HelperDelegate.h"

#include "helper/HelperLog.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/AppRemovalFootprint.h"
#include "platform/Polkit.h"

#include <QFileInfo>

#include <condition_variable>
#include <system_error>
#include <thread>

#include <cstdio>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

// Texts in the record that come from callers (paths, reasons naming their files) are quoted, so that no
// name can forge a line.

namespace {

void exitAtOnce(int status) {
    // Other connections' queues may still be running: leave without running static destructors under them.
    std::fflush(nullptr);
    ::_exit(status);
}

CodeSigningResult<QList<QByteArray>> helperCertificates() {
    using Result = CodeSigningResult<QList<QByteArray>>;
    const CodeSigningResult<StaticCode> self = CodeSigning::copySelfStaticCode();
    if (!self.value)
        return Result::failure(self.errorMessage);
    Result own = CodeSigning::signingCertificates(*self.value);
    // Two unsigned programs would have equal (empty) lists; an unsigned helper trusts nobody.
    if (own.value && own.value->isEmpty())
        return Result::failure(QStringLiteral("The helper is not signed."));
    return own;
}

} // namespace

HelperDelegate::HelperDelegate()
    : HelperDelegate(Environment()) {}

HelperDelegate::HelperDelegate(Environment environment)
    : m_exitProcess(environment.exitProcess ? std::move(environment.exitProcess) : exitAtOnce)
    , m_callerGroup(environment.callerGroup.value_or(::getgid()))
    , m_callerCheckTimeLimit(environment.callerCheckTimeLimit)
    , m_remover(std::move(environment.consoleUser), std::move(environment.tools)) {}

QString HelperDelegate::groupRefusal(pid_t pid, gid_t gid) const {
    if (m_callerGroup == 0)
        return QStringLiteral("The helper does not run in a group of its own (the Group= of its unit), so "
                              "it cannot tell an installed Brivane Virur from any other program and serves "
                              "none.");
    if (gid == m_callerGroup)
        return {};
    const group* entry = ::getgrgid(m_callerGroup);
    const QString name = entry && entry->gr_name ? QString::fromUtf8(entry->gr_name)
                                                 : QString::number(m_callerGroup);
    return QStringLiteral("Process %1 is not a Brivane Virur installed as the helper needs: the program must "
                          "be installed set-group-id to the group %2 (owner root, mode 2755), as the "
                          "README's install steps do, and the helper serves no other build.")
        .arg(pid)
        .arg(name);
}

bool HelperDelegate::listenerShouldAcceptNewConnection(const std::shared_ptr<XpcConnection>& connection) {
    const pid_t pid = connection->processIdentifier();
    const uid_t uid = connection->effectiveUserIdentifier();
    // The kernel recorded the group at connect(): only the installed program's connector has it.
    const QString outsider = groupRefusal(pid, connection->effectiveGroupIdentifier());
    if (!outsider.isEmpty()) {
        connectionRefused(pid, uid, outsider);
        connection->refuse(outsider);
        return false;
    }
    if (connection->hasInputPending()) {
        connectionRefused(pid, uid, QStringLiteral("The caller wrote before the connection was ready."));
        return false;
    }
    const CodeSigningResult<Caller> caller = checkCaller(pid, uid);
    if (!caller.value) {
        connectionRefused(pid, uid, caller.errorMessage);
        return false;
    }
    // Bytes queued before the check may have been written by the program the process ran before.
    if (connection->hasInputPending()) {
        connectionRefused(pid, uid, QStringLiteral("The caller wrote before the connection was ready."));
        return false;
    }

    XpcConnection* const raw = connection.get();
    connection->setRequestHandler(
        [weak = weak_from_this(), raw, checked = *caller.value](
            const QString& selector, const QVariantMap& arguments, const XpcConnection::Reply& reply) {
            const std::shared_ptr<HelperDelegate> delegate = weak.lock();
            if (!delegate || !delegate->handleCallerRequest(checked, selector, arguments, reply))
                raw->invalidate();
        });
    connection->setInvalidationHandler([weak = weak_from_this(), connection, pid, uid] {
        qCInfo(helperLog).nospace() << "The connection of process " << pid << " (uid " << uid
                                    << ") ended: " << connection->invalidationReason();
        if (const std::shared_ptr<HelperDelegate> delegate = weak.lock())
            delegate->handleConnectionInvalidated(connection);
    });

    const std::lock_guard lock(m_connectionsLock);
    if (!connection->resume())
        return false;
    m_activeConnections.insert(connection);
    qCInfo(helperLog).nospace() << "Accepted process " << pid << " (uid " << uid << ").";
    return true;
}

void HelperDelegate::connectionRefused(pid_t pid, uid_t uid, const QString& reason) {
    qCWarning(helperLog).nospace() << "Refused a connection of process " << pid << " (uid " << uid
                                   << "): " << reason;
}

CodeSigningResult<HelperDelegate::Caller> HelperDelegate::checkCallerNow(pid_t pid, uid_t uid) const {
    using Result = CodeSigningResult<Caller>;
    const std::optional<quint64> startTime = CodeSigning::processStartTime(pid);
    if (!startTime)
        return Result::failure(QStringLiteral("Process %1 cannot be found.").arg(pid));

    const CodeSigningResult<QList<QByteArray>> own = helperCertificates();
    if (!own.value)
        return Result::failure(own.errorMessage);
    const CodeSigningResult<StaticCode> guest = CodeSigning::copyGuestStaticCode(pid);
    if (!guest.value)
        return Result::failure(guest.errorMessage);
    const CodeSigningResult<SigningInformation> signing = CodeSigning::signingInformation(*guest.value);
    if (!signing.value)
        return Result::failure(signing.errorMessage);
    if (!CodeSigning::certificatesMatch(*own.value, signing.value->certificates))
        return Result::failure(QStringLiteral("Process %1 is not signed like the helper.").arg(pid));
    const QString foreign = CodeSigning::foreignCodeIn(pid);
    if (!foreign.isEmpty())
        return Result::failure(foreign);
    // A tracer could make the checked program send what it likes.
    const QString exposure = CodeSigning::tracingExposure(pid);
    if (!exposure.isEmpty())
        return Result::failure(exposure);

    // The connector relays only what its parent writes, and its parent loads what Qt and GTK find: the
    // parent must be the program it was forked from, and run nothing but root's code either.
    const std::optional<pid_t> application = CodeSigning::parentProcess(pid);
    const std::optional<quint64> applicationStart =
        application ? CodeSigning::processStartTime(*application) : std::nullopt;
    if (!application || !applicationStart)
        return Result::failure(QStringLiteral("The application of process %1 cannot be found.").arg(pid));
    if (CodeSigning::executableIdentity(*application) != signing.value->executable)
        return Result::failure(
            QStringLiteral("Process %1 does not speak for the program it runs: its parent, process %2, "
                           "runs another one.")
                .arg(pid)
                .arg(*application));
    const QString foreignInApplication = CodeSigning::foreignCodeIn(*application);
    if (!foreignInApplication.isEmpty())
        return Result::failure(foreignInApplication);
    const QString applicationExposure = CodeSigning::tracingExposure(*application);
    if (!applicationExposure.isEmpty())
        return Result::failure(applicationExposure);

    // Everything above was read from the processes that had these start times at the beginning, and the
    // connector still belongs to that application.
    if (CodeSigning::processStartTime(pid) != startTime ||
        CodeSigning::processStartTime(*application) != applicationStart ||
        CodeSigning::parentProcess(pid) != application)
        return Result::failure(QStringLiteral("Process %1 ended while it was checked.").arg(pid));
    return Result::success({.pid = pid,
                            .uid = uid,
                            .startTime = *startTime,
                            .executable = signing.value->executable,
                            .applicationPid = *application,
                            .applicationStartTime = *applicationStart});
}

CodeSigningResult<HelperDelegate::Caller> HelperDelegate::checkCaller(pid_t pid, uid_t uid) const {
    using Result = CodeSigningResult<Caller>;
    // The check reads files the caller chose; should one of them stall (a file system that never
    // answers), the caller is refused in time and the abandoned thread ends when the read does.
    constexpr int runningChecksPerUser = 8;
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    const auto outcome = std::make_shared<Outcome>();
    {
        const std::lock_guard lock(m_runningChecks->mutex);
        int& running = m_runningChecks->byUser[uid];
        if (running >= runningChecksPerUser)
            return Result::failure(QStringLiteral("Too many checks of this user's processes are running."));
        ++running;
    }
    const auto release = [checks = m_runningChecks, uid] {
        const std::lock_guard lock(checks->mutex);
        if (--checks->byUser[uid] == 0)
            checks->byUser.erase(uid);
    };
    try {
        // The delegate itself may be gone when a stalled check ends; the thread keeps what it uses.
        std::thread([self = shared_from_this(), outcome, release, pid, uid] {
            Result result = self->checkCallerNow(pid, uid);
            release();
            const std::lock_guard lock(outcome->mutex);
            outcome->result = std::move(result);
            outcome->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        release();
        return Result::failure(QStringLiteral("The check of process %1 cannot be started.").arg(pid));
    }
    std::unique_lock lock(outcome->mutex);
    if (!outcome->done.wait_for(lock, m_callerCheckTimeLimit, [&] { return outcome->result.has_value(); }))
        return Result::failure(QStringLiteral("The check of process %1 took too long.").arg(pid));
    return *outcome->result;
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

std::optional<HelperDelegate::Removal> HelperDelegate::removalArguments(const QVariantMap& arguments) {
    using Protocol = PrivilegedFileRemovalXPCProtocol;
    const QVariant path = arguments.value(Protocol::pathKey);
    const QVariant mode = arguments.value(Protocol::deletionModeRawValueKey);
    if (path.typeId() != QMetaType::QString || mode.typeId() != QMetaType::QString)
        return std::nullopt;
    Removal removal{path.toString(), mode.toString(), std::nullopt};
    if (arguments.contains(Protocol::footprintDataKey)) {
        const QVariant data = arguments.value(Protocol::footprintDataKey);
        if (data.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        removal.footprintData = data.toByteArray();
    }
    return removal;
}

QMap<QString, QString> HelperDelegate::authorizationDetails(const QString& path,
                                                             const std::optional<QByteArray>& footprintData) {
    QMap<QString, QString> details{{QStringLiteral("item"), path}};
    const std::optional<AppRemovalFootprint> footprint =
        footprintData ? AppRemovalFootprint::fromPropertyList(*footprintData) : std::nullopt;
    if (footprint && !footprint->appBundlePath.isEmpty()) {
        details.insert(QStringLiteral("application"), QFileInfo(footprint->appBundlePath).completeBaseName());
        details.insert(QStringLiteral("bundle"), footprint->appBundlePath);
    } else {
        // The action's own message names the application; without one the prompt names the item alone.
        details.insert(QStringLiteral("polkit.message"), itemOnlyMessage);
    }
    return details;
}

std::optional<QString> HelperDelegate::authorizationFailure(const Caller& caller,
                                                            const QMap<QString, QString>& details) {
    // The authority may wait for an administrator to type a password.
    constexpr int authorityTimeoutMs = 5 * 60 * 1000;
    const PolkitAuthorization authorization = Polkit::checkAuthorization(
        {.pid = caller.applicationPid, .startTime = caller.applicationStartTime, .uid = caller.uid},
        removalAction, details, Polkit::allowUserInteraction, authorityTimeoutMs);
    if (!authorization.answered)
        return QStringLiteral("The removal could not be authorized: %1").arg(authorization.errorMessage);
    if (!authorization.isAuthorized)
        return QStringLiteral("The removal was not authorized: removing protected items needs an "
                              "administrator’s approval.");
    return std::nullopt;
}

bool HelperDelegate::handleCallerRequest(const Caller& caller, const QString& selector,
                                         const QVariantMap& arguments,
                                         const XpcConnection::Reply& reply) const {
    using Protocol = PrivilegedFileRemovalXPCProtocol;
    const auto refuse = [&](const QString& reason) {
        qCWarning(helperLog).nospace() << "Ended the connection of process " << caller.pid << " (uid "
                                       << caller.uid << ") at a request: " << reason;
        return false;
    };
    // The process behind the connection must still be the one accepted, running the code checked then.
    const CodeSigningResult<Caller> now = checkCaller(caller.pid, caller.uid);
    if (!now.value)
        return refuse(now.errorMessage);
    if (now.value->startTime != caller.startTime || now.value->executable != caller.executable ||
        now.value->applicationPid != caller.applicationPid ||
        now.value->applicationStartTime != caller.applicationStartTime)
        return refuse(QStringLiteral("The process runs another program than the one checked."));
    if (selector != Protocol::removeItemSelector) {
        if (!handleRequest(selector, arguments, reply))
            return refuse(QStringLiteral("The request does not fit the interface."));
        return true;
    }
    // Polkit is asked only about requests that fit the interface.
    const std::optional<Removal> removal = removalArguments(arguments);
    if (!removal)
        return refuse(QStringLiteral("The removal's arguments do not fit the interface."));
    const auto record = [reply, caller, removal = *removal](const QVariantMap& values) {
        const bool success = values.value(Protocol::successKey).toBool();
        QString text;
        QDebug(&text).nospace() << (success ? "Removed " : "Did not remove ") << removal.path << " ("
                                << removal.deletionModeRawValue << ", footprint "
                                << (removal.footprintData ? "given" : "absent") << ") for process "
                                << caller.applicationPid << " (uid " << caller.uid
                                << "): " << values.value(Protocol::messageKey).toString();
        if (success)
            qCInfo(helperLog).noquote() << text;
        else
            qCWarning(helperLog).noquote() << text;
        reply(values);
    };
    if (const std::optional<QString> failure =
            authorizationFailure(caller, authorizationDetails(removal->path, removal->footprintData))) {
        record({{Protocol::successKey, false}, {Protocol::messageKey, *failure}});
        return true;
    }
    return handleRequest(selector, arguments, record);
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
    const std::optional<Removal> removal = removalArguments(arguments);
    if (!removal)
        return false;
    removeItemAtPath(removal->path, removal->deletionModeRawValue, removal->footprintData,
                     [&](bool success, const QString& message) {
                         reply({{Protocol::successKey, success}, {Protocol::messageKey, message}});
                     });
    return true;
}
