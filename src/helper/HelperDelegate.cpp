/*
 * Runs the privileged side of item removal: it accepts a connection only from a process in the
 * helper's group whose signing, loaded code, tracing state and parent process pass checks, then
 * answers its approve, validate and remove requests. Each accepted connection carries its own
 * ApprovedRemovals, and every request re-runs the caller check and compares it with what was
 * accepted. A removal passes the console-user check, the remover's own check, and either a
 * matching standing approval or a fresh polkit question. The process exits when the last tracked
 * connection is invalidated.
 */
#include "HelperDelegate.h"

#include "helper/HelperLog.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/AppRemovalFootprint.h"
#include "platform/Polkit.h"

#include <algorithm>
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

// Flushing every stdio stream first is needed because _exit discards buffered output, log lines
// included.
void exitAtOnce(int status) {
    // Other connections' queues may still be running: leave without running static destructors under them.
    std::fflush(nullptr);
    ::_exit(status);
}

// Returns the helper's own signing certificates, against which each caller's are matched in
// checkCallerNow.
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

// A missing exitProcess falls back to exitAtOnce and a missing callerGroup to the helper's real
// group id; consoleUser is copied for the refusal check and moved into the remover.
HelperDelegate::HelperDelegate(Environment environment)
    : m_consoleUser(environment.consoleUser)
    , m_exitProcess(environment.exitProcess ? std::move(environment.exitProcess) : exitAtOnce)
    , m_callerGroup(environment.callerGroup.value_or(::getgid()))
    , m_callerCheckTimeLimit(environment.callerCheckTimeLimit)
    , m_remover(std::move(environment.consoleUser), std::move(environment.tools)) {}

// Returns an empty string when gid is the helper's caller group, else the refusal text. A caller
// group of 0 refuses everyone. The group's name is looked up for the message, falling back to its
// number when it has no entry.
QString HelperDelegate::groupRefusal(pid_t pid, gid_t gid) const {
    if (m_callerGroup == 0)
        return QStringLiteral("The helper does not run in a group of its own (the Group= of its unit), so "
                              "it cannot tell an installed Brivane Virur from any other program and serves "
                              "none.");
    if (gid == m_callerGroup)
        return {};
    const group* entry = ::getgrgid(m_callerGroup);
    const QString name =
        entry && entry->gr_name ? QString::fromUtf8(entry->gr_name) : QString::number(m_callerGroup);
    return QStringLiteral("Process %1 is not a Brivane Virur installed as the helper needs: the program must "
                          "be installed set-group-id to the group %2 (owner root, mode 2755), as the "
                          "README's install steps do, and the helper serves no other build.")
        .arg(pid)
        .arg(name);
}

// Accepts in a fixed order: group, no early input, caller check, no input again, then handlers and
// resume. Each refusal is logged, but only the group refusal is also sent to the peer; the later
// ones just return false.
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
    // Input already pending before the check is refused rather than read, since it cannot be tied
    // to the checked process.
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

    // raw lets the request handler invalidate its connection when a request is refused or the
    // delegate is gone; the delegate itself is held weakly so the handlers never keep it alive.
    XpcConnection* const raw = connection.get();
    // What the administrator approved for this connection; it goes with it.
    const auto approved = std::make_shared<ApprovedRemovals>();
    connection->setRequestHandler(
        [weak = weak_from_this(), raw, approved, checked = *caller.value](
            const QString& selector, const QVariantMap& arguments, const XpcConnection::Reply& reply) {
            const std::shared_ptr<HelperDelegate> delegate = weak.lock();
            if (!delegate || !delegate->handleCallerRequest(checked, *approved, selector, arguments, reply))
                raw->invalidate();
        });
    // Logs the reason and, while the delegate still exists, removes the connection from the active
    // set, which may end the process.
    connection->setInvalidationHandler([weak = weak_from_this(), connection, pid, uid] {
        qCInfo(helperLog).nospace() << "The connection of process " << pid << " (uid " << uid
                                    << ") ended: " << connection->invalidationReason();
        if (const std::shared_ptr<HelperDelegate> delegate = weak.lock())
            delegate->handleConnectionInvalidated(connection);
    });

    // resume and insert run under the same lock as handleConnectionInvalidated, so an invalidation
    // of this connection waits until it is in the set instead of erasing nothing and leaving a
    // dead entry; a failed resume inserts nothing.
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

// Runs the full identity check of a caller and its parent. The start times read first anchor
// everything: the last step re-reads them and the parent link, so a process that exited and had
// its pid reused during the checks is refused. The Caller returned keeps these values for the
// comparison in handleCallerRequest.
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
    // Non-empty texts from foreignCodeIn and tracingExposure are refusal reasons passed on as they
    // are.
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
    // The parent must run the same executable as the signed connector, so a connector started by
    // another program is refused.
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

// Runs checkCallerNow on a detached thread and waits at most m_callerCheckTimeLimit. At most eight
// checks per uid may run at once, counted in the shared m_runningChecks. Example: with eight
// stalled checks for uid 501, a ninth connection from that uid is refused without starting a
// thread until one ends and release lowers the count.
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
    // Outcome is shared with the thread, so a waiter that timed out can return while the thread
    // still writes into it later.
    const auto outcome = std::make_shared<Outcome>();
    {
        const std::lock_guard lock(m_runningChecks->mutex);
        int& running = m_runningChecks->byUser[uid];
        if (running >= runningChecksPerUser)
            return Result::failure(QStringLiteral("Too many checks of this user's processes are running."));
        ++running;
    }
    // release holds m_runningChecks by shared pointer, so a thread that outlives the delegate
    // still lowers a live counter; the entry is erased at zero so the map does not keep every uid
    // seen.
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
    // The predicate guards against spurious wakeups; on timeout the caller is refused while the
    // thread runs on and frees its slot later.
    if (!outcome->done.wait_for(lock, m_callerCheckTimeLimit, [&] { return outcome->result.has_value(); }))
        return Result::failure(QStringLiteral("The check of process %1 took too long.").arg(pid));
    return *outcome->result;
}

void HelperDelegate::handleConnectionInvalidated(const std::shared_ptr<XpcConnection>& connection) {
    // One lock for the removal, the emptiness test and the exit, so that two invalidations cannot both
    // miss the empty set and an accept cannot slip in between.
    const std::lock_guard lock(m_connectionsLock);
    // An unknown connection, such as one whose resume failed, changes nothing and never triggers
    // the exit.
    if (m_activeConnections.erase(connection) == 0)
        return;
    if (m_activeConnections.empty())
        m_exitProcess(0);
}

qsizetype HelperDelegate::activeConnectionCount() const {
    const std::lock_guard lock(m_connectionsLock);
    return qsizetype(m_activeConnections.size());
}

// Replies with the name of the account the helper runs as (effective uid), or an empty string when
// that uid has no entry.
void HelperDelegate::validateConnectionWithReply(const std::function<void(const QString&)>& reply) const {
    const passwd* account = ::getpwuid(::geteuid());
    reply(account && account->pw_name ? QString::fromUtf8(account->pw_name) : QString());
}

// Returns nullopt when path or mode is not a string, or when a footprint key is present with data
// that is not a byte array; an absent key leaves footprintData empty.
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

// Parses an approval request the same way; one non-string entry in the paths list rejects the
// whole request. An empty list passes here and is refused by approveForCaller.
std::optional<HelperDelegate::ApprovalRequest>
HelperDelegate::approvalArguments(const QVariantMap& arguments) {
    using Protocol = PrivilegedFileRemovalXPCProtocol;
    const QVariant paths = arguments.value(Protocol::pathsKey);
    const QVariant mode = arguments.value(Protocol::deletionModeRawValueKey);
    if (paths.typeId() != QMetaType::QVariantList || mode.typeId() != QMetaType::QString)
        return std::nullopt;
    ApprovalRequest request{{}, mode.toString(), std::nullopt};
    for (const QVariant& path : paths.toList()) {
        if (path.typeId() != QMetaType::QString)
            return std::nullopt;
        request.paths.append(path.toString());
    }
    if (arguments.contains(Protocol::footprintDataKey)) {
        const QVariant data = arguments.value(Protocol::footprintDataKey);
        if (data.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        request.footprintData = data.toByteArray();
    }
    return request;
}

// Refuses when no one is at the console or when the console user's uid differs from the caller's;
// the user name is escaped before it goes into the text.
std::optional<QString> HelperDelegate::consoleRefusal(const Caller& caller) const {
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return QStringLiteral("Nobody is signed in at the console, so Admin Helper removes nothing.");
    if (user->uid != caller.uid)
        return QStringLiteral("Admin Helper removes items only for the user signed in at the console (%1), "
                              "and this request comes from another user (uid %2).")
            .arg(helperlog::escapeForDisplay(user->name))
            .arg(caller.uid);
    return std::nullopt;
}

// Asks polkit about the caller's application process, identified by pid and start time, with the
// approval's details and user interaction allowed. Each outcome is logged; no answer and a refusal
// give different texts, and nullopt means authorized.
std::optional<QString> HelperDelegate::authorizationFailure(const Caller& caller,
                                                            const RemovalApproval& approval) {
    // The authority may wait for an administrator to type a password.
    constexpr int authorityTimeoutMs = 5 * 60 * 1000;
    const PolkitAuthorization authorization = Polkit::checkAuthorization(
        {.pid = caller.applicationPid, .startTime = caller.applicationStartTime, .uid = caller.uid},
        removalAction, approval.details(), Polkit::allowUserInteraction, authorityTimeoutMs);
    const char* outcome = !authorization.answered      ? "no answer"
                          : authorization.isAuthorized ? "approved"
                                                       : "not approved";
    qCInfo(helperLog).nospace() << "Asked the administrator about " << approval.items << " for process "
                                << caller.applicationPid << " (uid " << caller.uid << "): " << outcome;
    if (!authorization.answered)
        return QStringLiteral("The removal could not be authorized: %1").arg(authorization.errorMessage);
    if (!authorization.isAuthorized)
        return QStringLiteral("The removal was not authorized: removing protected items needs an "
                              "administrator’s approval.");
    return std::nullopt;
}

// Builds what the administrator is shown: the items, those inside protected containers, and, when
// an application is given, its name, bundle and a freshly planned cleanup, also written to
// *cleanup so that this very plan is the one later run.
RemovalApproval
HelperDelegate::approvalOf(const QStringList& items, DeletionMode mode,
                           const std::optional<PrivilegedItemRemover::Application>& application,
                           std::optional<CleanupPlan>* cleanup) const {
    RemovalApproval approval{items, {}, {}, {}, mode, {}};
    for (const QString& item : items) {
        if (m_remover.protectedContainerKind(item) != ProtectedContainerKind::none)
            approval.containerItems.append(item);
    }
    if (application) {
        *cleanup = m_remover.planCleanup(*application);
        approval.applicationName = application->name;
        approval.bundlePath = application->bundlePath;
        approval.cleanup = **cleanup;
    }
    return approval;
}

// Handles one removal: console check, the remover's check of path and mode, then either a standing
// approval or a fresh question. A failed check returns the remover's reply without asking anyone.
HelperReply HelperDelegate::removeForCaller(const Caller& caller, ApprovedRemovals& approved,
                                            const Removal& request) const {
    if (const std::optional<QString> refused = consoleRefusal(caller))
        return {false, *refused};
    const std::variant<HelperReply, PrivilegedItemRemover::Removal> checked =
        m_remover.check(request.path, request.deletionModeRawValue);
    if (const HelperReply* reply = std::get_if<HelperReply>(&checked))
        return *reply;
    PrivilegedItemRemover::Removal removal = std::get<PrivilegedItemRemover::Removal>(checked);
    // footprintGiven is true only when data was sent and parses as a footprint; the raw bytes, not
    // the parse, are what must match the approval.
    const bool footprintGiven =
        request.footprintData && AppRemovalFootprint::fromPropertyList(*request.footprintData);
    std::optional<CleanupPlan> cleanup;
    // take also compares mode and footprint bytes, so a request with another mode or footprint
    // than the approval falls through to its own question.
    if (const std::optional<ApprovedRemovals::Item> item =
            approved.take(removal.item, removal.mode, request.footprintData, &cleanup)) {
        // Only the item that was there when it was approved.
        removal.device = item->device;
        removal.inode = item->inode;
    } else {
        // Not part of an approval: a question of its own, about this item and, when it is the
        // application's, its cleanup. The item checked now is the one removed.
        const std::optional<PrivilegedItemRemover::Application> application =
            m_remover.application(request.footprintData);
        // A cleanup is planned and asked about only when the footprint names an application and
        // the item belongs to it.
        const bool applications = application && m_remover.belongsTo(*application, removal.item);
        const RemovalApproval approval =
            approvalOf({removal.item}, removal.mode, applications ? application : std::nullopt, &cleanup);
        if (const std::optional<QString> failure = authorizationFailure(caller, approval))
            return {false, *failure};
    }
    // cleanup holds a plan either from the approval's first take or from the question just asked;
    // later takes of the same approval pass none.
    return m_remover.remove(removal, cleanup ? &*cleanup : nullptr, footprintGiven);
}

// Drops any earlier approval first, so a refused or failed request leaves none standing. Each path
// is checked by the remover; failures and repeats of one resolved item are dropped silently.
// Example: paths A (the application's), B (not) and C (failing the check): only A is asked about,
// with the cleanup; B gets its own question when removed, C the check's error.
HelperReply HelperDelegate::approveForCaller(const Caller& caller, ApprovedRemovals& approved,
                                             const ApprovalRequest& request) const {
    using Protocol = PrivilegedFileRemovalXPCProtocol;
    approved.revoke();
    if (const std::optional<QString> refused = consoleRefusal(caller))
        return {false, *refused};
    if (request.paths.isEmpty() || request.paths.size() > Protocol::maximumApprovedItems)
        return {false,
                QStringLiteral("An approval names 1 to %1 items.").arg(Protocol::maximumApprovedItems)};
    const std::optional<PrivilegedItemRemover::Application> application =
        m_remover.application(request.footprintData);
    // Only what passes every check is asked about; the removal request of anything else gets the same
    // answer the check gave here, without a question. Items of the application are asked about as its
    // uninstall; when there are any, every other item is left to a question of its own.
    QList<ApprovedRemovals::Item> own;
    QList<ApprovedRemovals::Item> others;
    std::optional<DeletionMode> mode;
    QStringList seen;
    for (const QString& path : request.paths) {
        const std::variant<HelperReply, PrivilegedItemRemover::Removal> checked =
            m_remover.check(path, request.deletionModeRawValue);
        const auto* removal = std::get_if<PrivilegedItemRemover::Removal>(&checked);
        if (!removal || seen.contains(removal->item))
            continue;
        seen.append(removal->item);
        mode = removal->mode;
        const ApprovedRemovals::Item item{removal->item, removal->device, removal->inode};
        if (application && m_remover.belongsTo(*application, removal->item))
            own.append(item);
        else
            others.append(item);
    }
    const QList<ApprovedRemovals::Item>& asked = own.isEmpty() ? others : own;
    // Nothing passed the checks: success without a question, and no approval is granted.
    if (asked.isEmpty())
        return {true, QStringLiteral("Nothing needs an administrator’s approval.")};
    QStringList items;
    for (const ApprovedRemovals::Item& item : asked)
        items.append(item.path);
    std::optional<CleanupPlan> cleanup;
    // *mode is set here, since every item kept in own or others assigned it.
    if (const std::optional<QString> failure = authorizationFailure(
            caller, approvalOf(items, *mode, own.isEmpty() ? std::nullopt : application, &cleanup)))
        return {false, *failure};
    // The grant keeps each item's device and inode as read now, so removeForCaller later removes
    // only those same items.
    approved.grant(asked, *mode, request.footprintData, std::move(cleanup));
    return {true,
            items.size() == 1
                ? QStringLiteral("The administrator approved the removal of 1 item.")
                : QStringLiteral("The administrator approved the removal of %1 items.").arg(items.size())};
}

// Every request first re-checks the caller and must find the same start times, executable and
// application as at accept. A mismatch, an unknown selector or malformed arguments return false,
// which makes the request handler invalidate the connection.
bool HelperDelegate::handleCallerRequest(const Caller& caller, ApprovedRemovals& approved,
                                         const QString& selector, const QVariantMap& arguments,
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
    // Approval and removal answer with the success and message keys; validate answers with the
    // user name key only.
    const auto answer = [&reply](const HelperReply& values) {
        reply({{Protocol::successKey, values.success}, {Protocol::messageKey, values.message}});
    };
    if (selector == Protocol::approveRemovalSelector) {
        const std::optional<ApprovalRequest> request = approvalArguments(arguments);
        if (!request)
            return refuse(QStringLiteral("The approval's arguments do not fit the interface."));
        const HelperReply values = approveForCaller(caller, approved, *request);
        QString text;
        // QDebug quotes the caller's paths; noquote then keeps the finished text from being quoted
        // a second time.
        QDebug(&text).nospace() << "The approval of " << request->paths << " ("
                                << request->deletionModeRawValue << ") for process " << caller.applicationPid
                                << " (uid " << caller.uid << "): " << values.message;
        qCInfo(helperLog).noquote() << text;
        answer(values);
        return true;
    }
    if (selector == Protocol::validateConnectionSelector) {
        validateConnectionWithReply([&](const QString& userName) {
            reply({{Protocol::userNameKey, userName}});
        });
        return true;
    }
    if (selector != Protocol::removeItemSelector)
        return refuse(QStringLiteral("The request does not fit the interface."));
    // Polkit is asked only about requests that fit the interface.
    const std::optional<Removal> removal = removalArguments(arguments);
    if (!removal)
        return refuse(QStringLiteral("The removal's arguments do not fit the interface."));
    const HelperReply values = removeForCaller(caller, approved, *removal);
    QString text;
    QDebug(&text).nospace() << (values.success ? "Removed " : "Did not remove ") << removal->path << " ("
                            << removal->deletionModeRawValue << ", footprint "
                            << (removal->footprintData ? "given" : "absent") << ") for process "
                            << caller.applicationPid << " (uid " << caller.uid << "): " << values.message;
    // The same text is logged as info on success and as a warning on failure.
    if (values.success)
        qCInfo(helperLog).noquote() << text;
    else
        qCWarning(helperLog).noquote() << text;
    answer(values);
    return true;
}
