#include "ServiceManager.h"

#include <QProcess>
#include <QRegularExpression>

#include <QCoroProcess>

#include <unistd.h>

namespace {

std::function<void()>& loginItemsOpener() {
    static std::function<void()> opener;
    return opener;
}

std::optional<PlatformError> failureOf(QProcess& process, const QString& action) {
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
        process.error() == QProcess::UnknownError)
        return std::nullopt;
    QString reason = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (reason.isEmpty())
        reason =
            process.error() == QProcess::FailedToStart
                ? QStringLiteral("%1 could not be started.").arg(process.program())
                : QStringLiteral("systemctl %1 exited with status %2.").arg(action).arg(process.exitCode());
    return PlatformError{QStringLiteral("ServiceManagerErrorDomain"), process.exitCode(), reason};
}

} // namespace

ServiceManager::ServiceManager(const QString& plistName)
    : ServiceManager(plistName, Tools{}) {}

ServiceManager::ServiceManager(const QString& plistName, Tools tools)
    : m_unit(QString(plistName).remove(QRegularExpression(QStringLiteral("\\.plist$"))) +
             QStringLiteral(".socket"))
    , m_tools(std::move(tools)) {}

int ServiceManager::status() const {
    QProcess process;
    process.start(m_tools.systemctl, {QStringLiteral("is-enabled"), m_unit});
    if (!process.waitForFinished(10000))
        return unexpected;
    const QString state = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    static const QStringList enabledStates{QStringLiteral("enabled"), QStringLiteral("enabled-runtime"),
                                           QStringLiteral("static"),  QStringLiteral("indirect"),
                                           QStringLiteral("alias"),   QStringLiteral("generated"),
                                           QStringLiteral("linked"),  QStringLiteral("linked-runtime")};
    if (enabledStates.contains(state))
        return enabled;
    if (state == QLatin1String("disabled"))
        return notRegistered;
    // A masked unit is registered but blocked until an administrator lets it run.
    if (state == QLatin1String("masked") || state == QLatin1String("masked-runtime"))
        return requiresApproval;
    if (state == QLatin1String("not-found") || error.contains(QLatin1String("No such file")))
        return notFound;
    return unexpected;
}

QStringList ServiceManager::privilegedCommand(const QStringList& systemctlArguments) const {
    if (geteuid() == 0)
        return QStringList{m_tools.systemctl} + systemctlArguments;
    return QStringList{m_tools.pkexec, m_tools.systemctl} + systemctlArguments;
}

std::optional<PlatformError> ServiceManager::registerAndReturnError() const {
    QStringList command = privilegedCommand({QStringLiteral("enable"), QStringLiteral("--now"), m_unit});
    QProcess process;
    process.start(command.takeFirst(), command);
    process.waitForFinished(-1);
    return failureOf(process, QStringLiteral("enable"));
}

QCoro::Task<std::optional<PlatformError>> ServiceManager::unregisterWithCompletionHandler() const {
    QStringList command = privilegedCommand({QStringLiteral("disable"), QStringLiteral("--now"), m_unit});
    QProcess process;
    const QString program = command.takeFirst();
    auto wrapper = qCoro(process);
    auto starting = wrapper.start(program, command);
    co_await std::move(starting);
    auto finishing = wrapper.waitForFinished(-1);
    co_await std::move(finishing);
    co_return failureOf(process, QStringLiteral("disable"));
}

void ServiceManager::openSystemSettingsLoginItems() {
    if (loginItemsOpener())
        loginItemsOpener()();
}

void ServiceManager::setLoginItemsOpener(std::function<void()> opener) {
    loginItemsOpener() = std::move(opener);
}
