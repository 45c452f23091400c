/*
 * Carries property-list requests and replies over a Unix-domain stream socket; all reading and
 * every handler run on one queue, which is either the connection's own thread or a listener worker
 * calling serve(). resume() connects the client side and starts the queue, and run() then loops:
 * it reads a length header and a body through readFully and receive, decodes them with XpcFrame
 * and passes the message to handleMessage. On the service side, run() first sends "ready". Client
 * requests go out through writeFrame, or wait in m_unsent until handleReady sees "ready"; replies
 * are matched to m_pending by id. m_mutex guards the shared state and handlers, m_writeMutex keeps
 * frames from interleaving, and each ending goes through finish, which fails pending replies and
 * takes the handlers out before running them.
 */
#include "XpcConnection.h"

#include "HelperConnector.h"
#include "SenderNamedReceive.h"
#include "XpcFrame.h"

#include <QCoroFuture>
#include <QFile>
#include <QPromise>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A request carries id, selector and arguments; a reply carries the same id and reply.
const QString idKey = QStringLiteral("id");
const QString selectorKey = QStringLiteral("selector");
const QString argumentsKey = QStringLiteral("arguments");
const QString replyKey = QStringLiteral("reply");
// The service's first message, and the only one without an id; or, in its place, why the peer is refused.
const QString readyKey = QStringLiteral("ready");
const QString refusedKey = QStringLiteral("refused");

// On failure the outputs are left untouched, so the defaults stay: pid 0, uid and gid -1.
bool readPeerCredentials(int socket, pid_t* pid, uid_t* uid, gid_t* gid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    *pid = credentials.pid;
    *uid = credentials.uid;
    *gid = credentials.gid;
    return true;
}

} // namespace

// The socket stays -1 until resume() connects it.
XpcConnection::XpcConnection(const QString& socketPath, QObject* parent)
    : QObject(parent)
    , m_role(Role::client)
    , m_socketPath(socketPath) {}

// Takes ownership of a socket that the listener has already accepted and whose credentials it has
// read; m_servedByListener makes resume() start no thread.
XpcConnection::XpcConnection(int socket, pid_t peerPid, uid_t peerUid, gid_t peerGid,
                             std::chrono::milliseconds idleTimeLimit)
    : m_role(Role::service)
    , m_socket(socket)
    , m_peerPid(peerPid)
    , m_peerUid(peerUid)
    , m_peerGid(peerGid)
    , m_servedByListener(true)
    , m_idleTimeLimit(idleTimeLimit) {}

// invalidate() first, so that a running queue is woken by the shutdown and ends before it is
// joined.
XpcConnection::~XpcConnection() {
    invalidate();
    if (m_queue.joinable()) {
        // The last reference can go from a handler on the queue itself; the queue touches nothing after it.
        if (m_queue.get_id() == std::this_thread::get_id())
            m_queue.detach();
        else
            m_queue.join();
    }
    // The descriptor is closed only here; everywhere else the connection ends by shutdown, which
    // leaves the number valid for threads that copied it.
    if (m_socket >= 0)
        ::close(m_socket);
}

// For example, "name" gives "/run/name.socket"; the name is not checked.
QString XpcConnection::socketPathForService(const QString& machServiceName) {
    return QStringLiteral("/run/") + machServiceName + QStringLiteral(".socket");
}

void XpcConnection::setInvalidationHandler(std::function<void()> handler) {
    const std::lock_guard lock(m_mutex);
    m_invalidationHandler = std::move(handler);
}

void XpcConnection::setInterruptionHandler(std::function<void()> handler) {
    const std::lock_guard lock(m_mutex);
    m_interruptionHandler = std::move(handler);
}

void XpcConnection::setRequestHandler(RequestHandler handler) {
    const std::lock_guard lock(m_mutex);
    m_requestHandler = std::move(handler);
}

QString XpcConnection::invalidationReason() const {
    const std::lock_guard lock(m_mutex);
    return m_reason;
}

// True when a byte waits, when the peer hung up (recv gives 0) or on any error but would-block;
// only an open, empty socket gives false. MSG_PEEK leaves the byte unread.
bool XpcConnection::hasInputPending() const {
    char byte = 0;
    const ssize_t n = ::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

bool XpcConnection::resume() {
    std::unique_lock lock(m_mutex);
    // A second call, or a call after invalidate(), changes nothing and reports whether the queue
    // was started.
    if (m_resumed || m_invalidateRequested.load())
        return m_resumed;
    if (m_role == Role::client) {
        const QByteArray path = QFile::encodeName(m_socketPath);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Neither branch sets it when the path leaves no room in sun_path for the terminating
        // zero, so that case reports ENAMETOOLONG.
        int error = ENAMETOOLONG;
        if (HelperConnector::isRunning()) {
            // Only the connector holds the group the helper asks for.
            m_socket = HelperConnector::connect(path, &error);
            if (m_socket >= 0)
                error = 0;
        } else if (size_t(path.size()) < sizeof address.sun_path) {
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            error = m_socket < 0 ? errno : 0;
            if (m_socket >= 0 &&
                ::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                error = errno;
        }
        // A failed connect does not end the connection here; run() sees m_connectResult and ends
        // it on the queue, so the handlers run there.
        if (error == 0)
            readPeerCredentials(m_socket, &m_peerPid, &m_peerUid, &m_peerGid);
        else {
            m_connectResult = Ending::connectFailed;
            m_reason = QStringLiteral("Couldn’t communicate with a helper application at %1: %2.")
                           .arg(m_socketPath, QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    // The listener's worker runs the queue through serve().
    if (m_servedByListener) {
        m_resumed = true;
        return true;
    }
    try {
        m_queue = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
        // Out of threads: this connection ends, the process goes on.
        if (m_reason.isEmpty())
            m_reason = QStringLiteral("No thread could be started for the connection: %1")
                           .arg(QString::fromLocal8Bit(error.what()));
        // Set so that a later invalidate() returns at once; the lock is released first because
        // finish takes m_mutex.
        m_invalidateRequested = true;
        lock.unlock();
        finish(Ending::local);
        return false;
    }
    m_resumed = true;
    return true;
}

void XpcConnection::refuse(const QString& reason) {
    if (m_role != Role::service || m_resumed)
        return;
    // Written directly, as no queue runs yet; the client's handleReady turns it into the
    // invalidation reason.
    writeFrame(XpcFrame::encode({{refusedKey, reason}}));
}

void XpcConnection::serve() {
    {
        const std::lock_guard lock(m_mutex);
        // Only a resumed connection without a thread of its own; run() returns once the connection
        // has ended.
        if (!m_resumed || m_queue.joinable())
            return;
    }
    run();
}

void XpcConnection::invalidate() {
    // Only the first call goes on. A resumed queue, woken by the shutdown, fails its read and ends
    // with Ending::local; with no queue running, this thread ends the connection itself.
    if (m_invalidateRequested.exchange(true))
        return;
    bool running = false;
    {
        const std::lock_guard lock(m_mutex);
        running = m_resumed;
        if (running && m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR); // wakes the queue, which then ends the connection
    }
    if (!running)
        finish(Ending::local);
}

void XpcConnection::sendRequest(const QString& selector, const QVariantMap& arguments, ReplyHandler onReply) {
    std::unique_lock lock(m_mutex);
    if (m_role != Role::client || !m_resumed || m_ended.load()) {
        lock.unlock();
        onReply(std::nullopt);
        return;
    }
    // Ids count up from 1, one per request on this connection.
    const qint64 id = m_nextRequestId++;
    const QByteArray frame =
        XpcFrame::encode({{idKey, id}, {selectorKey, selector}, {argumentsKey, QVariant(arguments)}});
    if (frame.isEmpty()) {
        lock.unlock();
        onReply(std::nullopt);
        return;
    }
    // Registered before the write so that a reply read at once finds its handler, and finish fails
    // it should the connection end.
    m_pending.emplace(id, std::move(onReply));
    // m_ready is read under m_mutex, which handleReady holds while setting it and taking m_unsent,
    // so each frame either waits in m_unsent or is written after those.
    if (!m_ready) {
        m_unsent.push_back(frame);
        return;
    }
    lock.unlock();
    // On a write failure the queue sees the socket end and fails every pending reply.
    if (!writeFrame(frame)) {
        const std::lock_guard relock(m_mutex);
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
    }
}

QFuture<std::optional<QVariantMap>> XpcConnection::sendRequestFuture(const QString& selector,
                                                                     const QVariantMap& arguments) {
    // Shared because std::function needs a copyable callable and QPromise cannot be copied. When
    // sendRequest calls the handler at once, the future is already finished when returned.
    auto promise = std::make_shared<QPromise<std::optional<QVariantMap>>>();
    promise->start();
    QFuture<std::optional<QVariantMap>> future = promise->future();
    sendRequest(selector, arguments, [promise](const std::optional<QVariantMap>& values) {
        promise->addResult(values);
        promise->finish();
    });
    return future;
}

QCoro::Task<std::optional<QVariantMap>> XpcConnection::sendRequest(QString selector, QVariantMap arguments) {
    // The reply handler runs on the connection's queue; the coroutine goes on once the future has
    // its result.
    QFuture<std::optional<QVariantMap>> future = sendRequestFuture(selector, arguments);
    std::optional<QVariantMap> reply = co_await future;
    co_return reply;
}

void XpcConnection::run() {
    // The client's connect failure, recorded in resume(), ends the connection here on the queue.
    if (m_connectResult == Ending::connectFailed) {
        finish(Ending::connectFailed);
        return;
    }
    if (m_role == Role::service) {
        // A hang-up also counts as pending input here and ends the connection as malformed.
        if (hasInputPending()) {
            fail(QStringLiteral("The peer wrote before the connection was ready."));
            return;
        }
        if (!writeFrame(XpcFrame::encode({{readyKey, true}}))) {
            finish(m_invalidateRequested.load() ? Ending::local : Ending::peerClosed);
            return;
        }
    }
    for (;;) {
        // Running out of idle time counts as malformed; any other end of input is local when
        // invalidate() was asked for, else the peer closing.
        const auto ended = [this] {
            if (m_idleExpired)
                fail(QStringLiteral("The peer sent no whole message within %1 s.")
                         .arg(m_idleTimeLimit.count() / 1000.0));
            else
                finish(m_invalidateRequested.load() ? Ending::local : Ending::peerClosed);
        };
        if (m_invalidateRequested.load()) {
            finish(Ending::local);
            return;
        }
        // A whole message must come within the idle time limit of waiting for it.
        m_frameDeadline = std::chrono::steady_clock::now() + m_idleTimeLimit;
        char header[XpcFrame::headerLength];
        if (!readFully(header, sizeof header)) {
            ended();
            return;
        }
        // For example, header bytes 00 00 01 00 announce 256 body bytes; 0, or more than
        // maximumLength, is refused before anything is allocated.
        const std::optional<quint32> length = XpcFrame::bodyLength(header);
        if (!length) {
            fail(QStringLiteral("The peer sent a frame of a length outside 1 to %1 bytes.")
                     .arg(XpcFrame::maximumLength));
            return;
        }
        // Left uninitialized: readFully fills every byte or the connection ends.
        QByteArray body(qsizetype(*length), Qt::Uninitialized);
        if (!readFully(body.data(), *length)) {
            ended();
            return;
        }
        // On the service side every byte must come from the process that connected: a process that
        // inherited the socket (a child forked after connecting) is not the one that was checked.
        if (m_foreignBytes) {
            fail(QStringLiteral("The peer sent a message that did not come from its own process alone."));
            return;
        }
        QString reason;
        const std::optional<QVariantMap> message = XpcFrame::decodeBody(body, &reason);
        if (!message) {
            fail(QStringLiteral("The peer sent a message that could not be read: %1").arg(reason));
            return;
        }
        // A reply handler or the request handler runs inside this call, on the queue, so the next
        // frame is read only after it returns.
        if (!handleMessage(*message)) {
            fail(QStringLiteral("The peer sent a message that is not a valid request or reply."));
            return;
        }
    }
}

ssize_t XpcConnection::receive(char* buffer, size_t length) {
    // Client side: a plain blocking read, with no deadline and no check of the sender.
    if (m_role == Role::client)
        return ::recv(m_socket, buffer, length, 0);
    if (m_idleTimeLimit.count() > 0) {
        // The time left to the frame deadline: a limit of 5000 ms and a header begun after 2000 ms
        // leave 3000 ms for the rest of the header and the body. A deadline already passed counts
        // as expired without polling.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_frameDeadline - std::chrono::steady_clock::now());
        pollfd poller{m_socket, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&poller, 1, int(left.count())) : 0;
        if (ready == 0) {
            m_idleExpired = true;
            errno = ETIMEDOUT;
            return -1;
        }
        // A poll error such as EINTR returns -1 with errno set, and readFully retries against the
        // same deadline.
        if (ready < 0)
            return -1;
    }
    // The kernel reads bytes of one sender at a time and names it; bytes it cannot name count as foreign.
    const SenderNamedBytes received = receiveNamingSender(m_socket, buffer, length, m_peerPid);
    // Only bytes actually read can mark the connection; an end of input or an error never does.
    // run() checks the mark after each whole frame.
    if (received.length > 0 && (!received.fromSender || received.carriedDescriptors))
        m_foreignBytes = true;
    return received.length;
}

// False on an end of input or on any error other than EINTR, including the ETIMEDOUT that
// receive() sets; a partly read frame is dropped.
bool XpcConnection::readFully(char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = receive(buffer + done, length - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

bool XpcConnection::handleReady(const QVariantMap& message) {
    // A refusal must be the only key, holding a string. Returning false makes run() call fail,
    // which keeps this reason because it only fills an empty one.
    if (message.size() == 1 && message.value(refusedKey).typeId() == QMetaType::QString) {
        const std::lock_guard lock(m_mutex);
        m_reason = QStringLiteral("The helper refused this connection: %1").arg(message.value(refusedKey).toString());
        return false;
    }
    // Anything other than exactly {ready: true} ends the connection as malformed.
    if (message != QVariantMap{{readyKey, true}})
        return false;
    // Held while the waiting requests go out, so that a request sent meanwhile follows them.
    const std::lock_guard writeLock(m_writeMutex);
    std::vector<QByteArray> unsent;
    int socket = -1;
    {
        const std::lock_guard lock(m_mutex);
        m_ready = true;
        unsent.swap(m_unsent);
        socket = m_socket;
    }
    for (const QByteArray& frame : unsent) {
        // After a failed write the shutdown makes the queue's next read fail, and finish then
        // fails every pending reply, including those never sent.
        if (!sendAll(socket, frame)) {
            ::shutdown(socket, SHUT_RDWR);
            break;
        }
    }
    return true;
}

bool XpcConnection::handleMessage(const QVariantMap& message) {
    // On the client side, until "ready" comes, the first message must be "ready" or a refusal.
    if (m_role == Role::client && !m_ready)
        return handleReady(message);
    const QVariant id = message.value(idKey);
    // The id must decode as a qint64; any other type ends the connection.
    if (id.typeId() != QMetaType::LongLong)
        return false;
    const qint64 requestId = id.toLongLong();

    if (m_role == Role::client) {
        const QVariant reply = message.value(replyKey);
        if (reply.typeId() != QMetaType::QVariantMap)
            return false;
        ReplyHandler handler;
        {
            const std::lock_guard lock(m_mutex);
            const auto pending = m_pending.find(requestId);
            // An unknown id, or one already answered, ends the connection.
            if (pending == m_pending.end())
                return false;
            handler = std::move(pending->second);
            m_pending.erase(pending);
        }
        // Called outside m_mutex, so the handler may send further requests.
        handler(reply.toMap());
        return true;
    }

    const QVariant selector = message.value(selectorKey);
    const QVariant arguments = message.value(argumentsKey);
    if (selector.typeId() != QMetaType::QString || arguments.typeId() != QMetaType::QVariantMap)
        return false;
    RequestHandler handler;
    {
        const std::lock_guard lock(m_mutex);
        handler = m_requestHandler;
    }
    // finish clears m_requestHandler, so a connection that has ended, like one with no handler
    // set, refuses requests.
    if (!handler)
        return false;
    // Shared among the copies of the reply callable, so only the first call writes; the callable
    // holds this, hence the rule that reply be called while the connection exists.
    auto replied = std::make_shared<std::atomic<bool>>(false);
    handler(selector.toString(), arguments.toMap(), [this, requestId, replied](const QVariantMap& values) {
        if (replied->exchange(true))
            return;
        const QByteArray frame = XpcFrame::encode({{idKey, requestId}, {replyKey, QVariant(values)}});
        // A reply too large to frame, or one that cannot be written, shuts the socket, and the
        // queue then ends the connection.
        if (frame.isEmpty() || !writeFrame(frame)) {
            const std::lock_guard lock(m_mutex);
            ::shutdown(m_socket, SHUT_RDWR);
        }
    });
    return true;
}

bool XpcConnection::writeFrame(const QByteArray& frame) {
    int socket = -1;
    {
        // The descriptor is copied under m_mutex; m_writeMutex then keeps frames written from
        // other threads (replies, requests) whole and in one piece on the stream.
        const std::lock_guard lock(m_mutex);
        socket = m_socket;
    }
    if (socket < 0)
        return false;
    const std::lock_guard lock(m_writeMutex);
    return sendAll(socket, frame);
}

bool XpcConnection::sendAll(int socket, const QByteArray& frame) {
    qsizetype written = 0;
    while (written < frame.size()) {
        const ssize_t n =
            ::send(socket, frame.constData() + written, size_t(frame.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A send of 0 bytes counts as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

void XpcConnection::fail(const QString& reason) {
    {
        const std::lock_guard lock(m_mutex);
        // The first reason wins; later failures keep it.
        if (m_reason.isEmpty())
            m_reason = reason;
    }
    finish(Ending::malformed);
}

void XpcConnection::finish(Ending ending) {
    std::map<qint64, ReplyHandler> pending;
    std::function<void()> interruption;
    std::function<void()> invalidation;
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        // A client whose service closed before "ready" gets a reason of its own; other endings
        // without a reason get the interrupted or the invalidated text.
        if (m_reason.isEmpty() && ending == Ending::peerClosed && m_role == Role::client && !m_ready)
            m_reason = QStringLiteral("The service closed the connection without accepting it.");
        if (m_reason.isEmpty()) {
            m_reason = ending == Ending::peerClosed
                           ? QStringLiteral("The connection to the peer was interrupted.")
                           : QStringLiteral("The connection was invalidated.");
        }
        // Pending replies and handlers are taken out and cleared under the lock and run after it,
        // so each handler is called at most once and may call back into the connection.
        pending.swap(m_pending);
        interruption = std::move(m_interruptionHandler);
        invalidation = std::move(m_invalidationHandler);
        m_interruptionHandler = {};
        m_invalidationHandler = {};
        m_requestHandler = {};
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
    }
    for (auto& [id, handler] : pending)
        handler(std::nullopt);
    // Only the client side is interrupted, and only when the peer closed; the service side, or a
    // local or malformed end, goes straight to invalidated.
    if (ending == Ending::peerClosed && m_role == Role::client) {
        if (interruption)
            interruption();
        Q_EMIT interrupted();
    }
    Q_EMIT invalidated();
    // Last: the handler may hold the final reference to this connection.
    if (invalidation)
        invalidation();
}
