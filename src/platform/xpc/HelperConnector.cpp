#include "HelperConnector.h"

#include "SenderNamedReceive.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// This process's end of the channel to its connector; -1 when there is none.
int controlSocket = -1;
// One question to the connector at a time, so that each answer is the answer to its own question.
std::mutex controlMutex;

// Folders and modules Qt, GTK and GIO load code from. The user chooses them, so they are not taken in a
// process whose requests reach the helper.
constexpr const char* codeLoadingVariables[] = {
    "QT_PLUGIN_PATH",    "QT_QPA_PLATFORM_PLUGIN_PATH", "QML_IMPORT_PATH",    "QML2_IMPORT_PATH",
    "GTK_PATH",          "GTK_MODULES",                 "GTK3_MODULES",       "GTK_IM_MODULE_FILE",
    "GTK_EXE_PREFIX",    "GIO_EXTRA_MODULES",           "GIO_MODULE_DIR",     "GDK_PIXBUF_MODULE_FILE",
};

// Each direction ends on its own, as a half-closed socket does; the relay ends when both have.
struct Relay {
    int application = -1;
    int helper = -1;
    bool fromApplication = true;
    bool fromHelper = true;
};

bool sendAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

// Receives from fd; with a sender given, only bytes that process wrote itself, carrying no descriptors.
// The length received (0 at the end), or -1 when the relay must end at once.
ssize_t receive(int fd, char* buffer, size_t length, pid_t sender) {
    const SenderNamedBytes received = receiveNamingSender(fd, buffer, length, sender);
    if (received.length > 0 && (!received.fromSender || received.carriedDescriptors))
        return -1;
    return received.length;
}

int connectTo(const char* path, size_t length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (length == 0 || length >= sizeof address.sun_path || std::memchr(path, 0, length))
        return -ENAMETOOLONG;
    std::memcpy(address.sun_path, path, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

// One question of the application: a path and the connector's end of a fresh socket pair. False when the
// application has gone.
bool serveQuestion(int control, pid_t application, std::vector<Relay>& relays) {
    char path[sizeof(sockaddr_un::sun_path)];
    const SenderNamedBytes question = receiveNamingSender(control, path, sizeof path, application, true);
    int passed = question.firstDescriptor;
    const ssize_t n = question.length;
    if (n <= 0 || !question.fromSender || question.carriedDescriptors) {
        if (passed >= 0)
            ::close(passed);
        return false;
    }
    qint32 answer = 0;
    if (passed < 0)
        answer = EINVAL;
    else if (int(relays.size()) >= HelperConnector::maximumRelays)
        answer = EMFILE;
    else {
        const int helper = connectTo(path, size_t(n));
        const int on = 1;
        if (helper < 0)
            answer = -helper;
        else if (::setsockopt(passed, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
            answer = errno;
            ::close(helper);
        } else {
            relays.push_back({passed, helper});
            passed = -1;
        }
    }
    if (passed >= 0)
        ::close(passed);
    return sendAll(control, reinterpret_cast<const char*>(&answer), sizeof answer);
}

[[noreturn]] void runConnector(int control, pid_t application) {
    // Ends with the application, and never serves a process that took its place.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != application)
        ::_exit(0);
    ::prctl(PR_SET_NAME, "bv-connector");
    // Nothing the application had open stays open here but the channel to it.
    if (control != 3) {
        if (::dup2(control, 3) != 3)
            ::_exit(1);
        ::close(control);
        control = 3;
    }
    ::close_range(4, ~0U, 0);

    std::vector<Relay> relays;
    std::vector<pollfd> polled;
    static char buffer[65536];
    for (;;) {
        polled.assign(1, pollfd{control, POLLIN, 0});
        for (const Relay& relay : relays) {
            polled.push_back({relay.fromApplication ? relay.application : -1, POLLIN, 0});
            polled.push_back({relay.fromHelper ? relay.helper : -1, POLLIN, 0});
        }
        if (::poll(polled.data(), nfds_t(polled.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            ::_exit(1);
        }
        std::vector<bool> ended(relays.size(), false);
        for (size_t i = 0; i < relays.size(); ++i) {
            Relay& relay = relays[i];
            if (relay.fromApplication && polled[1 + 2 * i].revents != 0) {
                const ssize_t n = receive(relay.application, buffer, sizeof buffer, application);
                if (n == 0) {
                    relay.fromApplication = false;
                    ::shutdown(relay.helper, SHUT_WR);
                } else {
                    ended[i] = n < 0 || !sendAll(relay.helper, buffer, size_t(n));
                }
            }
            if (!ended[i] && relay.fromHelper && polled[2 + 2 * i].revents != 0) {
                ssize_t n;
                do
                    n = ::recv(relay.helper, buffer, sizeof buffer, 0);
                while (n < 0 && errno == EINTR);
                if (n == 0) {
                    relay.fromHelper = false;
                    ::shutdown(relay.application, SHUT_WR);
                } else {
                    ended[i] = n < 0 || !sendAll(relay.application, buffer, size_t(n));
                }
            }
            ended[i] = ended[i] || (!relay.fromApplication && !relay.fromHelper);
        }
        for (size_t i = relays.size(); i-- > 0;) {
            if (ended[i]) {
                ::close(relays[i].application);
                ::close(relays[i].helper);
                relays.erase(relays.begin() + qsizetype(i));
            }
        }
        if (polled[0].revents != 0 && !serveQuestion(control, application, relays))
            ::_exit(0);
    }
}

} // namespace

bool HelperConnector::startIfSetGroupId() {
    gid_t real = 0;
    gid_t effective = 0;
    gid_t saved = 0;
    if (::getresgid(&real, &effective, &saved) != 0)
        return false;
    if (effective == real && saved == real)
        return true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
        const pid_t application = ::getpid();
        const int on = 1;
        const pid_t child =
            ::setsockopt(pair[1], SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 ? ::fork() : -1;
        if (child == 0) {
            ::close(pair[0]);
            runConnector(pair[1], application);
        }
        ::close(pair[1]);
        if (child > 0)
            controlSocket = pair[0];
        else
            ::close(pair[0]);
    }
    // Without a connector the program goes on as an uninstalled build would, which the helper refuses.
    if (::setresgid(real, real, real) != 0 || ::getresgid(&real, &effective, &saved) != 0 ||
        effective != real || saved != real)
        return false;
    ::prctl(PR_SET_DUMPABLE, 0);
    for (const char* variable : codeLoadingVariables)
        ::unsetenv(variable);
    return true;
}

bool HelperConnector::isRunning() {
    return controlSocket >= 0;
}

int HelperConnector::connect(const QByteArray& socketPath, int* error) {
    if (controlSocket < 0) {
        *error = ENOTCONN;
        return -1;
    }
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof(sockaddr_un::sun_path)) {
        *error = ENAMETOOLONG;
        return -1;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = errno;
        return -1;
    }
    iovec vector{const_cast<char*>(socketPath.constData()), size_t(socketPath.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* part = CMSG_FIRSTHDR(&message);
    part->cmsg_level = SOL_SOCKET;
    part->cmsg_type = SCM_RIGHTS;
    part->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(part), &pair[1], sizeof(int));

    qint32 answer = EPIPE;
    {
        const std::lock_guard lock(controlMutex);
        ssize_t n;
        do
            n = ::sendmsg(controlSocket, &message, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        if (n == socketPath.size()) {
            do
                n = ::recv(controlSocket, &answer, sizeof answer, 0);
            while (n < 0 && errno == EINTR);
            if (n != sizeof answer)
                answer = EPIPE;
        }
    }
    ::close(pair[1]);
    if (answer != 0) {
        ::close(pair[0]);
        *error = answer;
        return -1;
    }
    return pair[0];
}
