// A client of the helper for the end-to-end tests, signed (or not) at test time.
//
//   client SOCKET validate                 prints the user name the helper answers
//   client SOCKET remove PATH MODE [BUNDLE]
//                                          prints "1 message" or "0 message"; with BUNDLE, the request
//                                          carries the footprint of the application at BUNDLE, or with
//                                          @FILE the footprint whose property list FILE holds
//   client SOCKET approve MODE FOOTPRINT PATH... [-- PATH...]
//                                          asks for the approval of the removal of the PATHs before
//                                          "--" and then, on the same connection, for the removal of
//                                          every PATH (those after "--" too), one after another, each
//                                          with FOOTPRINT as for remove ("-": none); prints one reply
//                                          line for each request
//   client SOCKET hold                     validates, then validates again for every line on standard
//                                          input, and disconnects when standard input ends
//   client SOCKET raw KIND                 is served once, then sends a bad frame of the given kind
//                                          and waits for the helper to hang up
//   client SOCKET forkexec PROGRAM PATH    connects, forks, and execs PROGRAM ("PROGRAM 30") in the
//                                          parent; once the parent runs PROGRAM, the child prints
//                                          "ready", waits for the helper's "ready", sends the removal
//                                          of PATH (deleteImmediately) on the inherited socket, prints
//                                          the reply ("1 message", "0 message"), "hung up" or "no
//                                          answer", and kills the parent
//   client SOCKET inherited FD             prints "running", then reads the connection it was given
//                                          as descriptor FD and prints the first reply ("1 message",
//                                          "0 message", or the user name) or "hung up"
//   client SOCKET later                    prints "waiting", and validates once a line comes on
//                                          standard input
//   client SOCKET flood COUNT              opens COUNT connections, in rounds while the helper's queue
//                                          is full, prints "flooded", waits 2 s and prints how many the
//                                          helper made ready ("ready N"), then holds them all until
//                                          standard input ends
//   client SOCKET relaychild               gets a connection from its connector and forks; the child
//                                          waits for the helper's "ready" on it, sends the connection
//                                          check, and prints "hung up" or "answered"
//   client SOCKET marker PATH              keeps PATH as its target, prints "waiting ADDRESS" (where the
//                                          target lies in its memory, after "BVTARGET:"), and once a line
//                                          comes on standard input asks for the removal of the target
//                                          (deleteImmediately) and prints the reply, or "hung up"
//
// Like the application, the client starts its connector first (when it runs set-group-id, as the tests
// install it) and makes itself non-dumpable; BV_TEST_STAY_DUMPABLE makes it dumpable again, and
// BV_TEST_LOAD_LIBRARY loads that library then, as Qt loads a plugin from a folder the user names. Every
// mode but forkexec and the raw descriptors of inherited speaks through the connector. Exit status:
// 0 done, 3 the helper ended the connection before answering, 4 the helper did not hang up after a bad
// frame, 2 usage.

#include "TestSupport.h"

#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/AppRemovalFootprint.h"
#include "platform/PropertyList.h"
#include "platform/xpc/HelperConnector.h"
#include "platform/xpc/XpcConnection.h"
#include "platform/xpc/XpcFrame.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QFile>
#include <QPromise>
#include <QSocketNotifier>
#include <QtEndian>

#include <cstdio>
#include <cstring>

#include <csignal>

#include <chrono>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using Protocol = PrivilegedFileRemovalXPCProtocol;

// The path of the marker mode, where a process that can write this one's memory finds it.
char markerTarget[4096] = "BVTARGET:";

namespace {

void printLine(const QString& text) {
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Outside the coroutine: GCC 12 cannot keep an initializer list's array in a coroutine frame.
// The footprint argument: a bundle path, or @FILE with the property list's bytes; none when empty or "-".
std::optional<QByteArray> footprintData(const QString& argument) {
    if (argument.isEmpty() || argument == QLatin1String("-"))
        return std::nullopt;
    if (argument.startsWith(QLatin1Char('@'))) {
        QFile file(argument.mid(1));
        return file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt;
    }
    AppRemovalFootprint footprint;
    footprint.appBundlePath = argument;
    return footprint.toPropertyList();
}

QVariantMap removalArguments(const QStringList& arguments) {
    QVariantMap values{{Protocol::pathKey, arguments.value(1)},
                       {Protocol::deletionModeRawValueKey, arguments.value(2)}};
    if (const std::optional<QByteArray> data = footprintData(arguments.value(3)))
        values.insert(Protocol::footprintDataKey, *data);
    return values;
}

// The approval of the paths before "--", and the removals of all of them.
std::pair<QVariantMap, QList<QVariantMap>> uninstallRequests(const QStringList& arguments) {
    const QString mode = arguments.value(1);
    const std::optional<QByteArray> data = footprintData(arguments.value(2));
    QVariantList approved;
    QList<QVariantMap> removals;
    bool further = false;
    for (const QString& path : arguments.mid(3)) {
        if (path == QLatin1String("--")) {
            further = true;
            continue;
        }
        if (!further)
            approved.append(path);
        QVariantMap removal{{Protocol::pathKey, path}, {Protocol::deletionModeRawValueKey, mode}};
        if (data)
            removal.insert(Protocol::footprintDataKey, *data);
        removals.append(removal);
    }
    QVariantMap approval{{Protocol::pathsKey, approved}, {Protocol::deletionModeRawValueKey, mode}};
    if (data)
        approval.insert(Protocol::footprintDataKey, *data);
    return {approval, removals};
}

QVariantMap markerRemoval() {
    return removalArguments({QString(), QString::fromUtf8(markerTarget + 9), QStringLiteral("deleteImmediately")});
}

void printReply(const QVariantMap& reply) {
    printLine((reply.value(Protocol::successKey).toBool() ? QStringLiteral("1 ") : QStringLiteral("0 ")) +
              reply.value(Protocol::messageKey).toString());
}

QCoro::Task<bool> validate(XpcConnection& connection) {
    const std::optional<QVariantMap> reply =
        co_await connection.sendRequest(Protocol::validateConnectionSelector, QVariantMap());
    if (!reply)
        co_return false;
    printLine(reply->value(Protocol::userNameKey).toString());
    co_return true;
}

QCoro::Task<int> run(QString socket, QStringList arguments) {
    XpcConnection connection(socket);
    connection.resume();
    // What the helper said when it refused, for the test to read.
    QObject::connect(&connection, &XpcConnection::invalidated, [&connection] {
        std::fprintf(stderr, "%s\n", qPrintable(connection.invalidationReason()));
    });
    const QString command = arguments.value(0);
    if (command == QLatin1String("validate"))
        co_return co_await validate(connection) ? 0 : 3;
    if (command == QLatin1String("remove")) {
        const std::optional<QVariantMap> reply =
            co_await connection.sendRequest(Protocol::removeItemSelector, removalArguments(arguments));
        if (!reply)
            co_return 3;
        printReply(*reply);
        co_return 0;
    }
    // "approvepause" waits for a line on standard input between the approval and the removals.
    if (command == QLatin1String("approve") || command == QLatin1String("approvepause")) {
        const std::pair<QVariantMap, QList<QVariantMap>> requests = uninstallRequests(arguments);
        const std::optional<QVariantMap> approved =
            co_await connection.sendRequest(Protocol::approveRemovalSelector, requests.first);
        if (!approved)
            co_return 3;
        printReply(*approved);
        if (command == QLatin1String("approvepause")) {
            char byte;
            if (::read(STDIN_FILENO, &byte, 1) != 1)
                co_return 2;
        }
        for (const QVariantMap& removal : requests.second) {
            const std::optional<QVariantMap> reply =
                co_await connection.sendRequest(Protocol::removeItemSelector, removal);
            if (!reply)
                co_return 3;
            printReply(*reply);
        }
        co_return 0;
    }
    if (command == QLatin1String("marker")) {
        const std::optional<QVariantMap> reply = co_await connection.sendRequest(
            Protocol::removeItemSelector,
            markerRemoval());
        if (!reply) {
            printLine(QStringLiteral("hung up"));
            co_return 3;
        }
        printReply(*reply);
        co_return 0;
    }
    if (command == QLatin1String("hold")) {
        if (!co_await validate(connection))
            co_return 3;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        for (;;) {
            // Through a promise: QCoro's signal awaiter binds the signal's private tag, passed as null,
            // to a reference.
            QPromise<void> readable;
            readable.start();
            const QFuture<void> next = readable.future();
            const QMetaObject::Connection watching =
                QObject::connect(&input, &QSocketNotifier::activated, [&readable] { readable.finish(); });
            co_await next;
            QObject::disconnect(watching);
            QByteArray buffer(256, Qt::Uninitialized);
            if (::read(STDIN_FILENO, buffer.data(), size_t(buffer.size())) <= 0)
                co_return 0;
            if (!co_await validate(connection))
                co_return 3;
        }
    }
    co_return 2;
}

QByteArray header(quint32 length) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(length, bytes.data());
    return bytes;
}

QByteArray badFrame(const QString& kind) {
    const auto framed = [](const QByteArray& body) -> QByteArray {
        return header(quint32(body.size())) + body;
    };
    if (kind == QLatin1String("oversized"))
        return header(XpcFrame::maximumLength + 1) + QByteArray(1024, 'x');
    if (kind == QLatin1String("zero"))
        return header(0);
    if (kind == QLatin1String("garbage"))
        return framed("bplist00 and then nothing sensible");
    if (kind == QLatin1String("array"))
        return framed(PropertyList::writeBinary(QVariantList{1, 2, 3}));
    if (kind == QLatin1String("unknown selector"))
        return XpcFrame::encode(
            {{"id", 2}, {"selector", "formatDiskWithReply:"}, {"arguments", QVariantMap()}});
    if (kind == QLatin1String("path not a string"))
        return XpcFrame::encode(
            {{"id", 2},
             {"selector", Protocol::removeItemSelector},
             {"arguments",
              QVariantMap{{Protocol::pathKey, 5}, {Protocol::deletionModeRawValueKey, "moveToTrash"}}}});
    if (kind == QLatin1String("selector without its colon"))
        return XpcFrame::encode(
            {{"id", 2}, {"selector", "validateConnectionWithReply"}, {"arguments", QVariantMap()}});
    if (kind == QLatin1String("no mode"))
        return XpcFrame::encode({{"id", 2},
                                 {"selector", Protocol::removeItemSelector},
                                 {"arguments", QVariantMap{{Protocol::pathKey, "/nonexistent"}}}});
    if (kind == QLatin1String("footprint not data"))
        return XpcFrame::encode({{"id", 2},
                                 {"selector", Protocol::removeItemSelector},
                                 {"arguments", QVariantMap{{Protocol::pathKey, "/nonexistent"},
                                                           {Protocol::deletionModeRawValueKey, "moveToTrash"},
                                                           {Protocol::footprintDataKey, "text"}}}});
    return {};
}

bool sendAll(int fd, const QByteArray& bytes) {
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Waits for the next event on the socket: true when it is the peer hanging up.
bool hungUp(int fd, QByteArray* received = nullptr) {
    pollfd poller{fd, POLLIN, 0};
    if (::poll(&poller, 1, 10000) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0 && received)
        received->append(buffer, n);
    return n <= 0;
}

int connectRaw(const QString& socketPath, int flags);

// A connection as the application makes it: through its connector, when it has one.
int connectAsApplication(const QString& socketPath, int flags) {
    if (!HelperConnector::isRunning())
        return connectRaw(socketPath, flags);
    int error = 0;
    const int fd = HelperConnector::connect(QFile::encodeName(socketPath), &error);
    if (fd >= 0 && (flags & SOCK_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    errno = error;
    return fd;
}

int runRaw(const QString& socketPath, const QString& kind) {
    const int fd = connectAsApplication(socketPath, SOCK_CLOEXEC);
    if (fd < 0)
        return 3;
    // Served first, so that the hang-up below is the answer to the bad frame, not a refusal.
    if (!testsupport::awaitReady(fd) ||
        !sendAll(fd, XpcFrame::encode({{"id", 1},
                                       {"selector", Protocol::validateConnectionSelector},
                                       {"arguments", QVariantMap()}})) ||
        !testsupport::readFrameBody(fd))
        return 3;
    const QByteArray bad = badFrame(kind);
    if (bad.isEmpty() || !sendAll(fd, bad))
        return 2;
    const int status = hungUp(fd) ? 0 : 4;
    ::close(fd);
    return status;
}

int connectRaw(const QString& socketPath, int flags) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | flags, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The attack of a caller that is not signed: the connection is made by the process that then becomes a
// signed program, and the requests come from its child.
int runForkExec(const QString& socketPath, const QString& program, const QString& path) {
    const int fd = connectRaw(socketPath, 0); // inherited across exec on purpose
    if (fd < 0)
        return 3;
    const QByteArray programName = QFile::encodeName(program);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return 2;
    if (child > 0) {
        ::execl(programName.constData(), programName.constData(), "30", static_cast<char*>(nullptr));
        ::_exit(2);
    }
    // The child: waits until the parent runs the signed program.
    const QByteArray link = QByteArrayLiteral("/proc/") + QByteArray::number(parent) + "/exe";
    char target[4096];
    for (int i = 0;; ++i) {
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n > 0 && QByteArray(target, int(n)) == programName)
            break;
        if (i > 1000)
            ::_exit(2);
        ::usleep(10000);
    }
    printLine(QStringLiteral("ready"));
    if (!testsupport::awaitReady(fd)) {
        printLine(QStringLiteral("hung up"));
        ::kill(parent, SIGKILL);
        ::_exit(0);
    }
    const QByteArray frame = XpcFrame::encode(
        {{"id", 1},
         {"selector", Protocol::removeItemSelector},
         {"arguments",
          QVariantMap{{Protocol::pathKey, path}, {Protocol::deletionModeRawValueKey, "deleteImmediately"}}}});
    if (!sendAll(fd, frame))
        ::_exit(2);
    QByteArray received;
    bool closed = false;
    for (;;) {
        const qsizetype before = received.size();
        closed = hungUp(fd, &received);
        if (closed || received.size() == before)
            break;
        if (received.size() >= 4) {
            const std::optional<quint32> length = XpcFrame::bodyLength(received.constData());
            if (length && received.size() >= qsizetype(4 + *length))
                break;
        }
    }
    const std::optional<QVariantMap> reply =
        received.size() > 4 ? XpcFrame::decodeBody(received.mid(4)) : std::nullopt;
    if (reply)
        printReply(reply->value(QStringLiteral("reply")).toMap());
    else
        printLine(closed ? QStringLiteral("hung up") : QStringLiteral("no answer"));
    ::kill(parent, SIGKILL);
    ::_exit(0);
}

// Bytes that another process writes on the application's end of a relayed connection: the connector
// speaks only for the application.
int runRelayChild(const QString& socketPath) {
    const int fd = connectAsApplication(socketPath, SOCK_CLOEXEC);
    if (fd < 0)
        return 3;
    const pid_t child = ::fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        if (!testsupport::awaitReady(fd))
            ::_exit(3);
        const QByteArray frame = XpcFrame::encode(
            {{"id", 1}, {"selector", Protocol::validateConnectionSelector}, {"arguments", QVariantMap()}});
        if (!sendAll(fd, frame))
            ::_exit(2);
        printLine(hungUp(fd) ? QStringLiteral("hung up") : QStringLiteral("answered"));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// The other end of a connection that a process made and wrote to before it ran this program.
int runInherited(int fd) {
    printLine(QStringLiteral("running"));
    for (;;) {
        const std::optional<QByteArray> body = testsupport::readFrameBody(fd, 20000);
        const std::optional<QVariantMap> message = body ? XpcFrame::decodeBody(*body) : std::nullopt;
        if (!message) {
            printLine(QStringLiteral("hung up"));
            return 0;
        }
        if (!message->contains(QStringLiteral("reply")))
            continue; // "ready"
        const QVariantMap reply = message->value(QStringLiteral("reply")).toMap();
        if (reply.contains(Protocol::userNameKey))
            printLine(reply.value(Protocol::userNameKey).toString());
        else
            printReply(reply);
        return 0;
    }
}

int runFlood(const QString& socketPath, int count) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> sockets;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (int(sockets.size()) < count && std::chrono::steady_clock::now() < deadline) {
        const int fd = connectAsApplication(socketPath, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            sockets.push_back(fd);
        else if (errno == EMFILE)
            break; // the connector relays no more
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the queue is full: next round
    }
    printLine(QStringLiteral("flooded %1").arg(sockets.size()));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int ready = 0;
    for (const int fd : sockets) {
        char header[4];
        if (::recv(fd, header, sizeof header, MSG_PEEK | MSG_DONTWAIT) == ssize_t(sizeof header))
            ++ready;
    }
    printLine(QStringLiteral("ready %1").arg(ready));
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!HelperConnector::startIfSetGroupId())
        return 2;
    ::prctl(PR_SET_DUMPABLE, qEnvironmentVariableIsEmpty("BV_TEST_STAY_DUMPABLE") ? 0 : 1);
    if (const char* library = std::getenv("BV_TEST_LOAD_LIBRARY"); library && !::dlopen(library, RTLD_NOW))
        return 2;
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2)
        return 2;
    const QString socket = arguments.takeFirst();
    if (arguments.first() == QLatin1String("raw"))
        return runRaw(socket, arguments.value(1));
    if (arguments.first() == QLatin1String("inherited"))
        return runInherited(arguments.value(1).toInt());
    if (arguments.first() == QLatin1String("relaychild"))
        return runRelayChild(socket);
    if (arguments.first() == QLatin1String("flood"))
        return runFlood(socket, arguments.value(1).toInt());
    if (arguments.first() == QLatin1String("marker")) {
        const QByteArray bait = QFile::encodeName(arguments.value(1));
        if (bait.size() + 10 > qsizetype(sizeof markerTarget))
            return 2;
        std::memcpy(markerTarget + 9, bait.constData(), size_t(bait.size()) + 1);
        printLine(QStringLiteral("waiting %1").arg(quintptr(markerTarget), 0, 16));
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) != 1)
            return 2;
    }
    if (arguments.first() == QLatin1String("later")) {
        // Connects only then, so that whatever happened to the process meanwhile is there at the check.
        printLine(QStringLiteral("waiting"));
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) != 1)
            return 2;
        arguments.first() = QStringLiteral("validate");
    }
    if (arguments.first() == QLatin1String("forkexec"))
        return runForkExec(socket, arguments.value(1), arguments.value(2));
    return QCoro::waitFor(run(socket, arguments));
}
