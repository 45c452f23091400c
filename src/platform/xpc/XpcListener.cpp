/*
 * Accepts connections on a listening Unix-domain socket and hands each one, as a service-side
 * XpcConnection, to a worker thread. resume() starts a thread running run(), which polls the
 * socket and a wake pipe and calls acceptOne for each caller; acceptOne reads the peer's
 * credentials, checks admission(), and dispatch() queues the connection, starting a worker unless
 * enough are idle. Workers share State through a shared_ptr, ask the delegate whether to keep each
 * connection, serve it until it ends and then take the next. invalidate() writes to the wake pipe
 * and invalidates every tracked connection, and the destructor waits until no worker is left.
 */
#include "XpcListener.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Accepted sockets take the option over at once, so the kernel names the sending process of every byte
// a peer writes, even of bytes written before the connection was accepted.
bool passCredentials(int socket) {
    const int on = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
}

QString errnoText(const QString& what, int error) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

XpcListener::XpcListener(int socket, Limits limits)
    : m_socket(socket)
    , m_limits(limits) {
    // Without the pipe, run() polls only the socket and backOff() does not wait.
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    // One descriptor held in reserve so that, when the process runs out of them, acceptOne can
    // free it to take and refuse a caller.
    m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

XpcListener::~XpcListener() {
    // invalidate() wakes run() and the idle workers and ends every connection, so the join returns
    // and each worker's count reaches 0 once its connection has ended.
    invalidate();
    if (m_queue.joinable())
        m_queue.join();
    {
        // A delegate may reach objects that go with the listener: no worker is left running past here.
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [this] { return m_state->workers == 0; });
    }
    ::close(m_socket);
    for (int fd : {m_wake[0], m_wake[1], m_spare}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::unique_ptr<XpcListener> XpcListener::listen(const QString& path, QString* error) {
    return listen(path, error, Limits());
}

std::unique_ptr<XpcListener> XpcListener::adoptSocket(int socket, QString* error) {
    return adoptSocket(socket, error, Limits());
}

std::unique_ptr<XpcListener> XpcListener::listen(const QString& path, QString* error, Limits limits) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An empty path is refused, and the path must leave a byte of sun_path for the terminating
    // zero.
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path) {
        *error = QStringLiteral("The socket path %1 is too long.").arg(path);
        return nullptr;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    struct stat existing;
    // Any socket file already at path is removed and replaced; any other kind of file is refused.
    if (::lstat(native.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a socket.").arg(path);
            return nullptr;
        }
        ::unlink(native.constData());
    }

    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        *error = errnoText(QStringLiteral("socket"), errno);
        return nullptr;
    }
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(native.constData(), 0666) != 0 || !passCredentials(socket) ||
        ::listen(socket, SOMAXCONN) != 0) {
        *error = errnoText(path, errno);
        ::close(socket);
        return nullptr;
    }
    return std::unique_ptr<XpcListener>(new XpcListener(socket, limits));
}

// On failure the socket is left open and stays the caller's; on success the listener owns it and
// closes it in its destructor.
std::unique_ptr<XpcListener> XpcListener::adoptSocket(int socket, QString* error, Limits limits) {
    int type = 0;
    socklen_t length = sizeof type;
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    int listening = 0;
    socklen_t listeningLength = sizeof listening;
    if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
        ::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &listeningLength) != 0) {
        *error = errnoText(QStringLiteral("The passed socket"), errno);
        return nullptr;
    }
    if (type != SOCK_STREAM || address.ss_family != AF_UNIX || !listening) {
        *error = QStringLiteral("The passed socket is not a listening Unix-domain stream socket.");
        return nullptr;
    }
    if (!passCredentials(socket)) {
        *error = errnoText(QStringLiteral("The passed socket"), errno);
        return nullptr;
    }
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    return std::unique_ptr<XpcListener>(new XpcListener(socket, limits));
}

void XpcListener::setDelegate(Delegate delegate) {
    const std::lock_guard lock(m_state->mutex);
    m_state->delegate = std::move(delegate);
}

void XpcListener::setRefusalHandler(RefusalHandler handler) {
    const std::lock_guard lock(m_state->mutex);
    m_state->refusalHandler = std::move(handler);
}

void XpcListener::State::refuse(pid_t pid, uid_t uid, const QString& reason) {
    RefusalHandler handler;
    {
        const std::lock_guard lock(mutex);
        // Copied under the lock and called outside it, so the handler may call back into the
        // listener.
        handler = refusalHandler;
    }
    if (handler)
        handler(pid, uid, reason);
}

bool XpcListener::resume() {
    const std::lock_guard lock(m_state->mutex);
    // True when already running; false after invalidate() or when no thread can be started.
    if (m_queue.joinable() || m_state->invalidated)
        return m_queue.joinable();
    try {
        m_queue = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void XpcListener::invalidate() {
    std::list<std::shared_ptr<XpcConnection>> connections;
    {
        const std::lock_guard lock(m_state->mutex);
        // Only the first call goes on; the connections are invalidated outside the lock because
        // each may run its handlers.
        if (m_state->invalidated)
            return;
        m_state->invalidated = true;
        connections = m_state->connections;
    }
    // Wakes idle workers, which find no waiting connection and end.
    m_state->changed.notify_all();
    if (m_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    }
    for (const auto& connection : connections)
        connection->invalidate();
}

void XpcListener::run() {
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, m_wake[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any readiness of the wake pipe, data or error, ends the loop; so does a poll error other
        // than EINTR.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & POLLIN)
            acceptOne();
    }
}

void XpcListener::backOff() {
    // Waits up to 100 ms, or less when invalidate() writes the wake byte, so that a socket that
    // stays readable through repeated accept errors does not make run() spin.
    pollfd wake{m_wake[0], POLLIN, 0};
    if (m_wake[0] >= 0)
        ::poll(&wake, 1, 100);
}

QString XpcListener::admission(uid_t uid) const {
    // Asked outside the lock: the answer may take a look-up.
    const std::optional<uid_t> served = m_limits.servedUser ? m_limits.servedUser() : std::nullopt;
    // A connection counts until it has ended, which its peer sees as the hang-up.
    const std::lock_guard lock(m_state->mutex);
    const auto own =
        std::count_if(m_state->connections.begin(), m_state->connections.end(),
                      [uid](const auto& c) { return c->isValid() && c->effectiveUserIdentifier() == uid; });
    if (own >= m_limits.maximumConnectionsPerUser)
        return QStringLiteral("Too many connections of this user are open.");
    if (served == uid)
        return {};
    const auto others = std::count_if(m_state->connections.begin(), m_state->connections.end(), [&](const auto& c) {
        return c->isValid() && c->effectiveUserIdentifier() != served;
    });
    // The served user's share is kept free: with maximumConnections 10, 3 per user and a served
    // user, connections of other users stop at 7, while the served user stops only at its own 3.
    if (others >= m_limits.maximumConnections - (served ? m_limits.maximumConnectionsPerUser : 0))
        return QStringLiteral("Too many connections are open.");
    return {};
}

void XpcListener::acceptOne() {
    int socket = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
        const int error = errno;
        if (error == EMFILE || error == ENFILE) {
            // The caller waiting first is refused with the descriptor kept for this, instead of being
            // offered again and again to an accept that cannot take it.
            ucred credentials{};
            // The spare's descriptor lets accept4 take the first waiting caller, whose credentials
            // are read before it is closed; the spare is then opened again. Without a spare, the
            // refusal reports pid 0 and uid -1.
            if (m_spare >= 0) {
                ::close(m_spare);
                socket = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                socklen_t length = sizeof credentials;
                if (socket >= 0) {
                    ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length);
                    ::close(socket);
                }
                m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            m_state->refuse(credentials.pid, socket >= 0 ? credentials.uid : uid_t(-1),
                            errnoText(QStringLiteral("No connection can be accepted"), error));
            backOff();
        } else if (error == ENOBUFS || error == ENOMEM) {
            backOff();
        }
        return;
    }
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A caller whose credentials cannot be read, or whose socket cannot pass them, is closed
    // without reaching the refusal handler.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        !passCredentials(socket)) {
        ::close(socket);
        return;
    }
    // admission() counts only connections still valid, and the new one is not yet among them.
    const QString refused = admission(credentials.uid);
    if (!refused.isEmpty()) {
        ::close(socket);
        m_state->refuse(credentials.pid, credentials.uid, refused);
        return;
    }
    // Deleted at once on whichever thread lets it go, not with deleteLater: it belongs to this queue,
    // which runs no event loop, and it takes no events or timers; its destructor may run on any thread.
    dispatch(std::shared_ptr<XpcConnection>(
        new XpcConnection(socket, credentials.pid, credentials.uid, credentials.gid, m_limits.idleTimeLimit)));
}

void XpcListener::dispatch(const std::shared_ptr<XpcConnection>& connection) {
    {
        const std::lock_guard lock(m_state->mutex);
        // After invalidation the shared_ptr is dropped here, and the destructor closes the socket.
        if (m_state->invalidated)
            return; // the connection closes unread
        m_state->connections.push_back(connection);
        m_state->waiting.push_back(connection);
        // Every waiting connection needs a worker of its own: a worker serves one until it ends.
        if (qsizetype(m_state->idleWorkers) >= qsizetype(m_state->waiting.size())) {
            m_state->changed.notify_all();
            return;
        }
        ++m_state->workers;
    }
    try {
        // The worker holds State by shared_ptr, not the listener.
        std::thread([state = m_state] { work(state); }).detach();
    } catch (const std::system_error& error) {
        bool withdrawn = false;
        {
            const std::lock_guard lock(m_state->mutex);
            --m_state->workers;
            const auto waiting = std::find(m_state->waiting.begin(), m_state->waiting.end(), connection);
            // Withdrawn only if no worker took the connection in the meantime; otherwise that
            // worker serves it.
            if (waiting != m_state->waiting.end()) {
                m_state->waiting.erase(waiting);
                m_state->connections.remove(connection);
                withdrawn = true;
            }
        }
        m_state->changed.notify_all();
        if (withdrawn) {
            // Not resumed, so invalidate() ends it at once with Ending::local before the caller is
            // told why.
            connection->invalidate();
            m_state->refuse(connection->processIdentifier(), connection->effectiveUserIdentifier(),
                            QStringLiteral("No thread could be started for the connection: %1")
                                .arg(QString::fromLocal8Bit(error.what())));
        }
    }
}

void XpcListener::work(const std::shared_ptr<State>& state) {
    // An idle worker waits this long for another connection before it ends.
    constexpr auto idleWorkerLifetime = std::chrono::seconds(30);
    for (;;) {
        std::shared_ptr<XpcConnection> connection;
        Delegate delegate;
        {
            std::unique_lock lock(state->mutex);
            ++state->idleWorkers;
            // Wakes on a new connection or on invalidation, or after 30 s idle. Waiting
            // connections are still taken after invalidation, but with no delegate, so each is
            // invalidated.
            state->changed.wait_for(lock, idleWorkerLifetime,
                                    [&] { return !state->waiting.empty() || state->invalidated; });
            --state->idleWorkers;
            // No connection waits: the worker ends and wakes the destructor, which waits for
            // workers to reach 0.
            if (state->waiting.empty()) {
                --state->workers;
                state->changed.notify_all();
                return;
            }
            connection = std::move(state->waiting.front());
            state->waiting.pop_front();
            delegate = state->invalidated ? Delegate() : state->delegate;
        }
        bool kept = delegate && delegate(connection);
        {
            const std::lock_guard lock(state->mutex);
            // A listener invalidated while the delegate ran ends the connection anyway.
            kept = kept && !state->invalidated;
        }
        if (!kept)
            connection->invalidate();
        // serve() returns at once for a connection never resumed, including one just invalidated;
        // otherwise it runs the connection until it ends.
        connection->serve();
        {
            const std::lock_guard lock(state->mutex);
            state->connections.remove(connection);
        }
        // Released here, not on the connection's own queue (which is this worker).
        connection.reset();
    }
}
