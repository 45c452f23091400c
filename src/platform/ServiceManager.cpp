/*
 * Asks systemctl whether one socket unit is enabled, and enables or disables it, while the
 * caller's coroutine awaits the tool. Changes go through pkexec unless the process already runs as
 * root. status runs "is-enabled" under a ten-second limit and maps the printed state to a Status
 * value. registerAndReturnError reads that status first and stops with its own error when the unit
 * is not found, before calling change. Both status and change go through run, which settles on
 * whichever comes first: the end, a failed start or the time limit. The three static login-items
 * members share one process-wide function slot.
 */
#include "ServiceManager.h"

#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>

#include <memory>

#include <unistd.h>

namespace {

// A function-local static, so the slot exists on first use whatever the order of static
// initialization; it stays empty until setLoginItemsOpener stores a function.
std::function<void()>& loginItemsOpener() {
    static std::function<void()> opener;
    return opener;
}

// Success needs all three: a normal exit, status 0 and no recorded process error. Otherwise the
// reason is the trimmed stderr, or else a message built from the program path or the exit status.
std::optional<PlatformError> failureOf(QProcess& process, const QString& action) {
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
        process.error() == QProcess::UnknownError)
        return std::nullopt;
    QString reason = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A failed start writes nothing to stderr. A missing "/usr/bin/pkexec" gets the install hint,
    // and any other program gets the generic message.
    if (reason.isEmpty() && process.error() == QProcess::FailedToStart)
        reason = process.program().endsWith(QLatin1String("/pkexec"))
                     ? QStringLiteral("%1 is not installed. Install the pkexec package, or do this as root.")
                           .arg(process.program())
                     : QStringLiteral("%1 could not be started.").arg(process.program());
    else if (reason.isEmpty())
        reason = QStringLiteral("systemctl %1 exited with status %2.").arg(action).arg(process.exitCode());
    return PlatformError{QStringLiteral("ServiceManagerErrorDomain"), process.exitCode(), reason};
}

// Maps the word printed by "systemctl is-enabled". "static" or "alias" count as enabled and
// "disabled" as notRegistered. Any unlisted word, including empty output, is unexpected unless
// stderr mentions "No such file".
int statusOf(const QString& state, const QString& error) {
    static const QStringList enabledStates{QStringLiteral("enabled"), QStringLiteral("enabled-runtime"),
                                           QStringLiteral("static"),  QStringLiteral("indirect"),
                                           QStringLiteral("alias"),   QStringLiteral("generated"),
                                           QStringLiteral("linked"),  QStringLiteral("linked-runtime")};
    if (enabledStates.contains(state))
        return ServiceManager::enabled;
    if (state == QLatin1String("disabled"))
        return ServiceManager::notRegistered;
    // A masked unit is registered but blocked until an administrator lets it run.
    if (state == QLatin1String("masked") || state == QLatin1String("masked-runtime"))
        return ServiceManager::requiresApproval;
    if (state == QLatin1String("not-found") || error.contains(QLatin1String("No such file")))
        return ServiceManager::notFound;
    return ServiceManager::unexpected;
}

// The socket unit named after the property list, without its extension. Made on the main thread each
// time the helper's status is read: a plain suffix test, not a regular expression to compile.
QString unitNameFor(const QString& plistName) {
    // For example, "name.plist" gives "name.socket"; a name without the extension just has
    // ".socket" appended.
    const QLatin1String extension(".plist");
    return (plistName.endsWith(extension) ? plistName.chopped(extension.size()) : plistName) +
           QStringLiteral(".socket");
}

} // namespace

ServiceManager::ServiceManager(const QString& plistName)
    : ServiceManager(plistName, Tools{}) {}

ServiceManager::ServiceManager(const QString& plistName, Tools tools)
    : m_unit(unitNameFor(plistName))
    , m_tools(std::move(tools)) {}

QCoro::Task<int> ServiceManager::status() const {
    QProcess process;
    const QStringList arguments{QStringLiteral("is-enabled"), m_unit};
    auto running = run(process, m_tools.systemctl, arguments, statusTimeoutMs);
    // run reports only whether the tool ended, not its exit status. A nonzero exit therefore still
    // reaches statusOf; only a failed start or a timeout gives unexpected.
    if (!co_await std::move(running))
        co_return unexpected;
    co_return statusOf(QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed(),
                       QString::fromLocal8Bit(process.readAllStandardError()));
}

QStringList ServiceManager::privilegedCommand(const QStringList& systemctlArguments) const {
    // The effective user id 0 needs no elevation; any other user has pkexec run systemctl with the
    // same arguments.
    if (geteuid() == 0)
        return QStringList{m_tools.systemctl} + systemctlArguments;
    return QStringList{m_tools.pkexec, m_tools.systemctl} + systemctlArguments;
}

QCoro::Task<bool> ServiceManager::run(QProcess& process, QString program, QStringList arguments,
                                      int timeoutMs) {
    // Waits for whichever comes first: the end, a failed start (after which no end is signalled) or
    // the time limit.
    auto promise = std::make_shared<QPromise<void>>();
    const QFuture<void> settled = promise->future();
    promise->start();
    // Separates a real end from a timeout or failed start, both of which also settle. It is shared
    // so the handlers can set it.
    auto finished = std::make_shared<bool>(false);
    // The isFinished guard makes settle idempotent, since the timer, the error and the end can all
    // fire for one run.
    const auto settle = [promise] {
        if (!promise->future().isFinished())
            promise->finish();
    };
    QObject::connect(&process, &QProcess::finished, &process, [settle, finished] {
        *finished = true;
        settle();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &process, [settle](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            settle();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &process, settle);
    // A negative timeout leaves the timer stopped, so only the end or a failed start settles.
    if (timeoutMs >= 0)
        limit.start(timeoutMs);
    process.start(program, arguments);
    co_await settled;
    co_return *finished;
}

QCoro::Task<std::optional<PlatformError>> ServiceManager::change(QString action) const {
    // As non-root, change("enable") builds pkexec, systemctl, enable, --now and the unit name; the
    // first entry is taken off as the program.
    QStringList command = privilegedCommand({action, QStringLiteral("--now"), m_unit});
    const QString program = command.takeFirst();
    QProcess process;
    // No time limit: pkexec waits for as long as its password prompt is open.
    co_await run(process, program, command, -1);
    // run's result is ignored: failureOf reads the exit status, error and stderr from the process
    // itself.
    co_return failureOf(process, action);
}

QCoro::Task<std::optional<PlatformError>> ServiceManager::registerAndReturnError() const {
    // Without its installed unit, systemctl (or pkexec before it) would fail without saying why.
    auto reading = status();
    if (co_await std::move(reading) == notFound)
        co_return PlatformError{
            QStringLiteral("ServiceManagerErrorDomain"), notFound,
            QStringLiteral("the helper is not installed (%1 was not found). Install it as root from the "
                           "source folder with “cmake --install build --prefix /usr/local”, “bash "
                           "scripts/sign /usr/local” and “systemctl daemon-reload”.")
                .arg(m_unit)};
    auto changing = change(QStringLiteral("enable"));
    co_return co_await std::move(changing);
}

QCoro::Task<std::optional<PlatformError>> ServiceManager::unregisterWithCompletionHandler() const {
    // Disabling reads no status first, so a missing unit is reported only through systemctl's own
    // failure.
    return change(QStringLiteral("disable"));
}

void ServiceManager::openSystemSettingsLoginItems() {
    if (loginItemsOpener())
        loginItemsOpener()();
}

bool ServiceManager::hasLoginItemsPane() {
    return bool(loginItemsOpener());
}

void ServiceManager::setLoginItemsOpener(std::function<void()> opener) {
    loginItemsOpener() = std::move(opener);
}
