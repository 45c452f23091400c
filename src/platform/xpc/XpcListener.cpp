#include "XpcListener.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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
        const std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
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
        ::chmod(native.constData(), 0666) != 0 || ::listen(socket, SOMAXCONN) != 0) {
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
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    return std::unique_ptr<XpcListener>(new XpcListener(socket));
}

void XpcListener::setDelegate(Delegate delegate) {
    const std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void XpcListener::resume() {
    const std::lock_guard lock(m_mutex);
    if (m_queue.joinable() || m_invalidated)
        return;
    m_queue = std::thread([this] { run(); });
}

void XpcListener::invalidate() {
    std::list<std::shared_ptr<XpcConnection>> connections;
    {
        const std::lock_guard lock(m_mutex);
        if (m_invalidated)
            return;
        m_invalidated = true;
        connections = m_connections;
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
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
            ::close(socket);
            continue;
        }
        std::shared_ptr<XpcConnection> connection(
            new XpcConnection(socket, credentials.pid, credentials.uid));
        Delegate delegate;
        std::list<std::shared_ptr<XpcConnection>> ended;
        {
            const std::lock_guard lock(m_mutex);
            if (m_invalidated)
                return; // the connection closes unread
            delegate = m_delegate;
            // Ended connections are released here, on the listener's queue, never on their own.
            for (auto it = m_connections.begin(); it != m_connections.end();) {
                const auto next = std::next(it);
                if (!(*it)->isValid())
                    ended.splice(ended.end(), m_connections, it);
                it = next;
            }
        }
        ended.clear();
        if (!delegate || !delegate(connection)) {
            connection->invalidate();
            continue;
        }
        const std::lock_guard lock(m_mutex);
        m_connections.push_back(std::move(connection));
    }
}
