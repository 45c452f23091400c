/*
 * Drives the admin helper from the application side. It registers and unregisters the helper's
 * system service through ServiceManager, and turns the service status plus a check of the
 * connected user into a state, a detail message and a working flag; each setter emits its signal.
 * It also sends removal requests over one cached XPC connection. The constructor queues the first
 * status check, and enableHelper and disableHelper re-read the status once they are done.
 * removeProtectedItems plans the targets, asks for one approval of the whole plan, sends each item
 * through removeItem and folds the replies into a RemovalResult.
 */
#include "PrivilegedHelperManager.h"

#include "cleanup/FileRemover.h"
#include "cleanup/RemovalTargets.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/SizeCalculator.h"
#include "model/StandardizedPath.h"
#include "platform/SafePath.h"
#include "platform/xpc/XpcConnection.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPointer>

using Protocol = PrivilegedFileRemovalXPCProtocol;

PrivilegedHelperManager::PrivilegedHelperManager(std::shared_ptr<SizeCalculator> sizeCalculator,
                                                 QObject* parent)
    : PrivilegedHelperManager(std::move(sizeCalculator), Options{}, parent) {}

PrivilegedHelperManager::PrivilegedHelperManager(std::shared_ptr<SizeCalculator> sizeCalculator,
                                                 Options options, QObject* parent)
    : QObject(parent)
    , m_sizeCalculator(std::move(sizeCalculator))
    , m_options(std::move(options))
    , m_detailMessage(tr("Checking Admin Helper...")) {
    // An empty socket path falls back to the protocol's own socket path, so the Options{} passed
    // by the short constructor reaches the helper's service.
    if (m_options.socketPath.isEmpty())
        m_options.socketPath = Protocol::socketPath;
    // Queued, so the first check runs on a later turn of the event loop, after construction has
    // returned and the owner has had the chance to connect to the signals. The returned task is
    // not kept.
    QMetaObject::invokeMethod(
        this, [this] { refreshStatus(); }, Qt::QueuedConnection);
}

// Coroutines that are waiting on replies may still hold shared references to the cached
// connection, so it is invalidated here and not merely released with the member.
PrivilegedHelperManager::~PrivilegedHelperManager() {
    if (m_connection)
        m_connection->invalidate();
}

// A new ServiceManager value is built on each call from the daemon's property list name and the
// configured tools; nothing about the service is cached between calls.
ServiceManager PrivilegedHelperManager::service() const {
    return ServiceManager(Protocol::daemonPropertyListName, m_options.tools);
}

QCoro::Task<> PrivilegedHelperManager::refreshStatus() {
    // Whoever owns the manager may let it go while the tool or the check is out.
    const QPointer<PrivilegedHelperManager> self(this);
    auto reading = service().status();
    const int status = co_await std::move(reading);
    // The manager may be destroyed while the status read is out. The QPointer turns that into an
    // early return instead of a write to freed members, and the same check follows every later
    // await.
    if (!self)
        co_return;
    switch (status) {
    case ServiceManager::notRegistered:
        setState(AdminHelperState::notRegistered());
        //: Helper not installed status
        setDetailMessage(
            tr("Admin Helper is not installed. Protected apps owned by root or managed by the App "
               "Store still need administrator approval."));
        break;
    case ServiceManager::enabled: {
        // An enabled service is not taken on its word: the helper must also answer over XPC. Only
        // a reply naming root gives enabled. Any other user, or the empty string (no connection,
        // no reply, or a non-string user), gives unavailable.
        const QString user = co_await validateConnection();
        if (!self)
            co_return;
        if (user == QLatin1String("root")) {
            setState(AdminHelperState::enabled());
            //: Helper enabled status
            setDetailMessage(tr("Admin Helper is enabled and ready to remove protected files."));
        } else {
            //: Helper enabled but unavailable status
            setState(AdminHelperState::unavailable(
                tr("Admin Helper is registered, but the privileged XPC connection is unavailable.")));
            // For unavailable states the detail message repeats the state's own status text.
            setDetailMessage(m_state.statusText());
        }
        break;
    }
    case ServiceManager::requiresApproval:
        setState(AdminHelperState::requiresApproval());
        //: Helper approval required status
        setDetailMessage(tr("Admin Helper is registered. Approve it in System Settings > Login Items & "
                            "Extensions before removing protected apps."));
        break;
    case ServiceManager::notFound:
        //: Helper missing from bundle status
        setState(AdminHelperState::unavailable(tr("Admin Helper could not be found in the app bundle.")));
        setDetailMessage(m_state.statusText());
        break;
    // Reached by any status value outside the four named cases.
    default:
        //: Helper unknown status
        setState(AdminHelperState::unavailable(tr("Admin Helper reported an unknown status.")));
        setDetailMessage(m_state.statusText());
        break;
    }
}

QString PrivilegedHelperManager::helperActionTitle() const {
    // Every state other than enabled offers enabling, including checking, requiresApproval and
    // unavailable.
    return m_state == AdminHelperState::enabled() ? tr("Disable Admin Helper") : tr("Enable Admin Helper");
}

QCoro::Task<> PrivilegedHelperManager::toggleHelper() {
    if (m_state == AdminHelperState::enabled())
        co_await disableHelper();
    else
        co_await enableHelper();
}

QCoro::Task<> PrivilegedHelperManager::enableHelper() {
    // isWorking stays true across the register, status and refresh awaits. Every path that still
    // has a manager sets it back to false, including the error path.
    setIsWorking(true);
    const QPointer<PrivilegedHelperManager> self(this);
    const ServiceManager daemon = service();
    auto registering = daemon.registerAndReturnError();
    const auto error = co_await std::move(registering);
    if (!self)
        co_return;
    // On a registration error, the error's description becomes both the state and the detail, and
    // the status is not re-read.
    if (error) {
        //: Helper registration failure
        const QString message = tr("Failed to enable Admin Helper: %1").arg(error->localizedDescription);
        setState(AdminHelperState::unavailable(message));
        setDetailMessage(message);
        setIsWorking(false);
        co_return;
    }
    auto reading = daemon.status();
    const int status = co_await std::move(reading);
    if (!self)
        co_return;
    // When the system holds the service for the user's approval, the Login Items settings are
    // opened at once; refreshStatus then reports requiresApproval.
    if (status == ServiceManager::requiresApproval)
        openLoginItemsSettings();
    co_await refreshStatus();
    if (self)
        setIsWorking(false);
}

QCoro::Task<> PrivilegedHelperManager::disableHelper() {
    setIsWorking(true);
    const QPointer<PrivilegedHelperManager> self(this);
    const ServiceManager daemon = service();
    auto unregistering = daemon.unregisterWithCompletionHandler();
    const auto error = co_await std::move(unregistering);
    if (!self)
        co_return;
    if (error) {
        //: Helper unregister failure
        const QString message = tr("Failed to disable Admin Helper: %1").arg(error->localizedDescription);
        setState(AdminHelperState::unavailable(message));
        setDetailMessage(message);
        setIsWorking(false);
        co_return;
    }
    // After unregistering, the cached connection is ended and dropped, so no later request reuses
    // a link to the stopped helper; the next call to helperConnection opens a new one.
    if (m_connection)
        m_connection->invalidate();
    m_connection.reset();
    co_await refreshStatus();
    if (self)
        setIsWorking(false);
}

void PrivilegedHelperManager::openLoginItemsSettings() {
    ServiceManager::openSystemSettingsLoginItems();
}

std::shared_ptr<XpcConnection> PrivilegedHelperManager::helperConnection() {
    if (m_connection)
        return m_connection;
    // Deleted from the main thread's event loop, where it lives: the last reference can go while a
    // coroutine that awaited one of its replies is still being unwound.
    auto connection = std::shared_ptr<XpcConnection>(new XpcConnection(m_options.socketPath),
                                                     [](XpcConnection* c) { c->deleteLater(); });
    // Both handlers only drop the cached connection; the next call opens a new one.
    const QPointer<PrivilegedHelperManager> self(this);
    // Both captures are weak, so the connection never keeps itself alive through its own handlers,
    // and a handler that fires after the manager is gone does nothing.
    const std::weak_ptr<XpcConnection> weak = connection;
    const auto drop = [self, weak] {
        // The drop is posted as a queued call to the application object. The cache is therefore
        // changed on the main thread in a later loop turn, whatever thread runs the handler.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, weak] {
                if (self)
                    self->dropConnection(weak);
            },
            Qt::QueuedConnection);
    };
    connection->setInvalidationHandler(drop);
    connection->setInterruptionHandler(drop);
    connection->resume();
    // From here on, every call returns this same object until dropConnection or disableHelper
    // clears the cache.
    m_connection = connection;
    return connection;
}

// An expired weak pointer still compares by its control block, so a connection whose last
// reference is already gone is still recognised as the cached one.
void PrivilegedHelperManager::dropConnection(const std::weak_ptr<XpcConnection>& connection) {
    // A newer connection may have replaced the one that ended; it stays. Compared by ownership, not by
    // address: a new connection can be allocated where a released one was.
    if (m_connection && !m_connection.owner_before(connection) && !connection.owner_before(m_connection))
        m_connection.reset();
}

QCoro::Task<QString> PrivilegedHelperManager::validateConnection() {
    const std::shared_ptr<XpcConnection> connection = helperConnection();
    if (!connection)
        co_return QString();
    // The validation request carries no arguments. validateConnection only ever yields a user name
    // or the empty string, never an error.
    auto request = connection->sendRequest(Protocol::validateConnectionSelector, QVariantMap());
    const auto reply = co_await std::move(request);
    if (!reply)
        co_return QString();
    const QVariant user = reply->value(Protocol::userNameKey);
    co_return user.typeId() == QMetaType::QString ? user.toString() : QString();
}

QCoro::Task<std::pair<bool, QString>>
PrivilegedHelperManager::removeItem(QUrl url, DeletionMode mode, std::optional<QByteArray> footprintData) {
    // Any other URL would reach the helper as an empty path or as a path it never named.
    const std::optional<QString> path = SafePath::localPath(url);
    if (!path)
        co_return std::pair{false, SafePath::notLocalFileError(url).localizedDescription};
    QVariantMap arguments{{Protocol::pathKey, *path},
                          {Protocol::deletionModeRawValueKey, rawValue(mode)}};
    // removeProtectedItems has already turned an empty encoding into none, so in that case the key
    // is left out rather than sent empty.
    if (footprintData)
        arguments.insert(Protocol::footprintDataKey, *footprintData);
    co_return co_await send(Protocol::removeItemSelector, std::move(arguments));
}

QCoro::Task<std::pair<bool, QString>>
PrivilegedHelperManager::approveItems(QList<QUrl> urls, DeletionMode mode,
                                      std::optional<QByteArray> footprintData) {
    QVariantList paths;
    // URLs without a local path are left out silently. removeProtectedItems has already moved such
    // URLs to the failures, so it never passes any here.
    for (const QUrl& url : urls) {
        if (const std::optional<QString> path = SafePath::localPath(url))
            paths.append(*path);
    }
    QVariantMap arguments{{Protocol::pathsKey, paths}, {Protocol::deletionModeRawValueKey, rawValue(mode)}};
    if (footprintData)
        arguments.insert(Protocol::footprintDataKey, *footprintData);
    co_return co_await send(Protocol::approveRemovalSelector, std::move(arguments));
}

// Shared by removeItem and approveItems. A reply counts only when success is a bool and message is
// a string. Otherwise the reason is the connection's invalidation reason, or a fixed text when
// there is none. For example, a reply holding success true but no message gives (false, "Admin
// Helper connection failed: …").
QCoro::Task<std::pair<bool, QString>> PrivilegedHelperManager::send(QString selector, QVariantMap arguments) {
    const std::shared_ptr<XpcConnection> connection = helperConnection();
    if (!connection) {
        //: Helper connection unavailable error
        co_return std::pair{false, tr("Admin Helper connection is unavailable.")};
    }
    auto request = connection->sendRequest(selector, arguments);
    const auto reply = co_await std::move(request);
    const QVariant success = reply ? reply->value(Protocol::successKey) : QVariant();
    const QVariant message = reply ? reply->value(Protocol::messageKey) : QVariant();
    if (success.typeId() != QMetaType::Bool || message.typeId() != QMetaType::QString) {
        const QString reason = connection->invalidationReason().isEmpty()
                                   ? QStringLiteral("The helper's reply could not be read.")
                                   : connection->invalidationReason();
        //: Helper XPC connection failure
        co_return std::pair{false, tr("Admin Helper connection failed: %1").arg(reason)};
    }
    co_return std::pair{success.toBool(), message.toString()};
}

QCoro::Task<RemovalResult> PrivilegedHelperManager::removeProtectedItems(QList<QUrl> urls,
                                                                         AppRemovalFootprint footprint,
                                                                         DeletionMode mode,
                                                                         ProgressCallback progress) {
    RemovalResult result = RemovalResult::empty();
    // Before planning, which would make a local path of any URL's path: these are never sent.
    const QList<QUrl> localUrls = FileRemover::failNonLocalFiles(urls, result);
    // Deepest-first planning is asked for only when items are deleted immediately, not when they
    // are moved to the Trash.
    const QList<QUrl> plan = planHelperRemovalPaths(localUrls, mode == DeletionMode::deleteImmediately);
    // The empty case uses 1 only to keep the division defined. With four items, progress reports
    // 0.25, 0.5, 0.75 and 1.0.
    const double total = plan.isEmpty() ? 1.0 : double(plan.size());
    std::optional<QByteArray> footprintData = footprint.toPropertyList();
    // An empty encoding is sent as no footprint at all.
    if (footprintData->isEmpty())
        footprintData.reset();

    // The calculator is held here: the run ends safely even if the manager goes meanwhile.
    const std::shared_ptr<SizeCalculator> sizeCalculator = m_sizeCalculator;
    const QPointer<PrivilegedHelperManager> self(this);
    // The administrator is asked once for the whole uninstall; when that approval fails, no item is
    // sent, so that a refusal does not become one question per item.
    std::optional<std::pair<bool, QString>> refusal;
    // With an empty plan nothing reaches the helper, not even the approval request.
    if (!plan.isEmpty()) {
        auto approval = approveItems(plan, mode, footprintData);
        std::pair<bool, QString> approved = co_await std::move(approval);
        // A refusal is kept, and every item then fails with that same answer without reaching
        // removeItem.
        if (!approved.first)
            refusal = std::move(approved);
    }
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const QUrl& url = plan.at(i);
        // Each item is measured before it is removed, while it still exists; only items that
        // succeed add their size to reclaimedSize.
        QFuture<qint64> measuring = sizeCalculator->size(url);
        const qint64 size = co_await measuring;
        std::pair<bool, QString> answer;
        if (refusal) {
            answer = *refusal;
        } else if (self) {
            auto request = removeItem(url, mode, footprintData);
            answer = co_await std::move(request);
        } else {
            //: Helper connection unavailable error
            answer = {false, tr("Admin Helper connection is unavailable.")};
        }
        const auto& [succeeded, message] = answer;
        if (succeeded) {
            result.succeeded.append(url);
            result.reclaimedSize += size;
        } else {
            // The two busy codes mark the failure as a protected container that the system
            // retains, so callers can tell it apart from a generic failure.
            const bool retained = message == Protocol::protectedAppContainerBusy ||
                                  message == Protocol::protectedGroupContainerBusy;
            // Each failure gets a fresh UUID, and its text is the one produced by
            // helperFailureMessage.
            result.failed.append({QUuid::createUuid(), url, helperFailureMessage(message),
                                  retained ? RemovalFailureKind::systemRetainedProtectedContainer
                                           : RemovalFailureKind::generic});
        }
        // Progress is reported after every item, whether it succeeded or failed, together with the
        // item's file name.
        if (progress)
            progress(double(i + 1) / total, url.fileName());
    }
    co_return result;
}

QList<QUrl> PrivilegedHelperManager::planHelperRemovalPaths(const QList<QUrl>& urls, bool deepestFirst) {
    return normalizedTargets(urls, deepestFirst);
}

// Maps the helper's known protocol codes to sentences for the user; any other message, such as
// free text from the helper, is returned unchanged.
QString PrivilegedHelperManager::helperFailureMessage(const QString& message) {
    if (message == Protocol::protectedAppContainerBusy)
        //: Helper failure message for busy protected app containers
        return tr("The protected app container is still registered with macOS. Close related background "
                  "services, login items, browser integrations, or Finder extensions, then try again. If it "
                  "persists, sign out and back in.");
    if (message == Protocol::protectedGroupContainerBusy)
        //: Helper failure message for busy protected group containers
        return tr("The protected group container is still registered with macOS. Close related background "
                  "services, login items, browser integrations, or Finder extensions, then try again. If it "
                  "persists, sign out and back in.");
    if (message == Protocol::protectedAppContainerRemovalFailed)
        //: Helper failure message for protected app containers
        return tr("Protected app container removal failed. Close the app and try again.");
    if (message == Protocol::protectedGroupContainerRemovalFailed)
        //: Helper failure message for protected group containers
        return tr("Protected group container removal failed. Close the app and try again.");
    if (message == Protocol::trashUnavailable)
        //: Helper failure message when Trash is unavailable
        return tr(
            "Admin Helper couldn't move this item to the current user's Trash. Try Delete Immediately.");
    return message;
}

// The setters emit their signal on every call, even when the new value equals the old one.
void PrivilegedHelperManager::setState(const AdminHelperState& state) {
    m_state = state;
    Q_EMIT stateChanged();
}

void PrivilegedHelperManager::setDetailMessage(const QString& message) {
    m_detailMessage = message;
    Q_EMIT detailMessageChanged();
}

void PrivilegedHelperManager::setIsWorking(bool value) {
    m_isWorking = value;
    Q_EMIT isWorkingChanged();
}
