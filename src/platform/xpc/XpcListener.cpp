#include "XpcListener.h"

#include <QFile>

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

XpcListener::XpcListener(int socket)
    : m_socket(socket) {
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
}

XpcListener::~XpcListener() {
    invalidate();
    if (m_queue.joinable())
        m_queue.join();
    std::list<std::shared_ptr<XpcConnection>> connections;
    {
        // A delegate may reach objects that go with the listener: none is left running past here.
        std::unique_lock lock(m_state->mutex);
        m_state->decided.wait(lock, [this] { return m_state->deciding == 0; });
        connections.swap(m_state->connections);
    }
    connections.clear();
    ::close(m_socket);
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::unique_ptr<XpcListener> XpcListener::listen(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path) {
        *error = QStringLiteral("The socket path %1 is too long.").arg(path);
        return nullptr;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    struct stat existing;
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
    return std::unique_ptr<XpcListener>(new XpcListener(socket));
}

std::unique_ptr<XpcListener> XpcListener::adoptSocket(int socket, QString* error) {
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
    return std::unique_ptr<XpcListener>(new XpcListener(socket));
}

void XpcListener::setDelegate(Delegate delegate) {
    const std::lock_guard lock(m_state->mutex);
    m_state->delegate = std::move(delegate);
}

void XpcListener::resume() {
    const std::lock_guard lock(m_state->mutex);
    if (m_queue.joinable() || m_state->invalidated)
        return;
    m_queue = std::thread([this] { run(); });
}

void XpcListener::invalidate() {
    std::list<std::shared_ptr<XpcConnection>> connections;
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->invalidated)
            return;
        m_state->invalidated = true;
        connections = m_state->connections;
    }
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
        if (fds[1].revents != 0)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int socket = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
            !passCredentials(socket)) {
            ::close(socket);
            continue;
        }
        std::shared_ptr<XpcConnection> connection(
            new XpcConnection(socket, credentials.pid, credentials.uid));
        std::list<std::shared_ptr<XpcConnection>> ended;
        {
            const std::lock_guard lock(m_state->mutex);
            if (m_state->invalidated)
                return; // the connection closes unread
            // Ended connections are released here, on the listener's queue, never on their own.
            for (auto it = m_state->connections.begin(); it != m_state->connections.end();) {
                const auto next = std::next(it);
                if (!(*it)->isValid())
                    ended.splice(ended.end(), m_state->connections, it);
                it = next;
            }
            ++m_state->deciding;
        }
        ended.clear();
        decide(std::move(connection));
    }
}

void XpcListener::decide(std::shared_ptr<XpcConnection> connection) {
    const auto work = [state = m_state, connection] {
        bool accepted = false;
        {
            Delegate delegate;
            {
                const std::lock_guard lock(state->mutex);
                delegate = state->delegate;
            }
            accepted = delegate && delegate(connection);
        }
        bool kept = false;
        {
            const std::lock_guard lock(state->mutex);
            if (accepted && !state->invalidated) {
                state->connections.push_back(connection);
                kept = true;
            }
        }
        if (!kept)
            connection->invalidate();
        {
            const std::lock_guard lock(state->mutex);
            --state->deciding;
        }
        state->decided.notify_all();
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        connection->invalidate(); // no thread to decide on: refused
        {
            const std::lock_guard lock(m_state->mutex);
            --m_state->deciding;
        }
        m_state->decided.notify_all();
    }
}
