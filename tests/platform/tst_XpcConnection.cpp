/*
 * Exercises XpcConnection and XpcListener over Unix-domain sockets in a temporary folder, where
 * each message is a frame: a 4-byte big-endian body length followed by a binary property-list
 * dictionary. EchoService starts a listener whose delegate records the peer's credentials,
 * installs a request handler and an invalidation counter, and resumes each connection. Tests talk
 * to it through an XpcConnection client, or through raw sockets built with header, framed and
 * sendAll. Raw clients wait for the service's ready frame with awaitReady before writing, and
 * closedByPeer is how a test sees the service hang up. Handlers run off the test thread, so shared
 * counters are atomics and are polled with QTRY_COMPARE.
 */
#include "TestSupport.h"

#include "XmlPropertyList.h"
#include "platform/PropertyList.h"
#include "platform/xpc/XpcConnection.h"
#include "platform/xpc/XpcFrame.h"
#include "platform/xpc/XpcListener.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The four-byte big-endian length prefix; header(0) and header(maximumLength + 1) build frames the
// service must reject.
QByteArray header(quint32 length) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(length, bytes.data());
    return bytes;
}

// Prefixes body with its own size, e.g. a 20-byte body gives the header bytes 00 00 00 14 followed
// by the body.
QByteArray framed(const QByteArray& body) {
    return header(quint32(body.size())) + body;
}

// MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE and ending the test process; a
// short write counts as failure.
bool sendAll(int fd, const QByteArray& bytes) {
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Whether the peer closed the socket within the timeout (anything it sent first is skipped).
bool closedByPeer(int fd, int timeoutMs = 5000) {
    char buffer[4096];
    // With timeoutMs 0 the deadline has already passed, so the loop never runs and the result is
    // false at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd poller{fd, POLLIN, 0};
        // Polls in 100 ms slices so the deadline is checked often; a timeout or a failed poll just
        // loops.
        if (::poll(&poller, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is end of stream; a negative result, such as a reset connection, also counts as
        // closed.
        if (n <= 0)
            return true;
    }
    return false;
}

// A listener whose connections echo each request's selector and arguments.
struct EchoService {
    std::unique_ptr<XpcListener> listener;
    // accepted counts delegate calls; invalidated counts connections the service saw end.
    std::atomic<int> accepted{0};
    std::atomic<int> invalidated{0};
    // Credentials of the most recently accepted peer, read later by the test thread.
    std::atomic<pid_t> peerPid{0};
    // Starts at uid_t(-1) so a uid that was never recorded cannot match geteuid().
    std::atomic<uid_t> peerUid{uid_t(-1)};
    // Default handler: replies with the selector and the arguments nested under echo; tests
    // replace it before any client connects, since the delegate copies it into each new
    // connection.
    XpcConnection::RequestHandler handler = [](const QString& selector, const QVariantMap& arguments,
                                               const XpcConnection::Reply& reply) {
        reply({{QStringLiteral("selector"), selector}, {QStringLiteral("echo"), QVariant(arguments)}});
    };

    // Guards refusals, which the refusal handler appends to from the listener while tests read it.
    std::mutex refusalsMutex;
    QStringList refusals;
    // Until it is set, the delegate holds each new connection before resuming it.
    std::atomic<bool> resumeAtOnce{true};

    // Returns false only when listen fails; all handlers are installed before listener->resume(),
    // so the first caller already meets them.
    bool start(const QString& path, XpcListener::Limits limits = XpcListener::Limits()) {
        QString error;
        listener = XpcListener::listen(path, &error, limits);
        if (!listener)
            return false;
        listener->setRefusalHandler([this](pid_t, uid_t uid, const QString& reason) {
            const std::lock_guard lock(refusalsMutex);
            // Each refusal is kept as the uid and the reason, e.g. "501 Too many connections of
            // this user are open."
            refusals.append(QStringLiteral("%1 %2").arg(uid).arg(reason));
        });
        listener->setDelegate([this](const std::shared_ptr<XpcConnection>& connection) {
            peerPid = connection->processIdentifier();
            peerUid = connection->effectiveUserIdentifier();
            connection->setRequestHandler(handler);
            connection->setInvalidationHandler([this] { ++invalidated; });
            ++accepted;
            // Spins inside the delegate while resumeAtOnce is false, so the connection is not
            // resumed and gets no ready frame until the test allows it.
            while (!resumeAtOnce)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            connection->resume();
            return true;
        });
        listener->resume();
        return true;
    }
};

} // namespace

class XpcConnectionTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_counter = 0;
    // Each call gives a fresh socket path, s1.sock, s2.sock and so on, so one test's socket never
    // meets another's.
    QString nextSocketPath() { return m_dir.filePath(QStringLiteral("s%1.sock").arg(++m_counter)); }

private Q_SLOTS:
    // Three futures and one awaited request are in flight together; each reply must carry its own
    // selector and n, which shows replies are matched to their requests rather than to arrival
    // order.
    void repliesReachTheirRequestsWithPeerCredentials() {
        EchoService service;
        const QString path = nextSocketPath();
        QVERIFY(service.start(path));
        XpcConnection client(path);
        client.resume();
        QVERIFY(client.isValid());

        QList<QFuture<std::optional<QVariantMap>>> futures;
        for (int i = 0; i < 3; ++i)
            futures.append(
                client.sendRequestFuture(QStringLiteral("echo%1").arg(i), {{QStringLiteral("n"), i}}));
        const std::optional<QVariantMap> last =
            QCoro::waitFor(client.sendRequest(QStringLiteral("last"), {{QStringLiteral("n"), 99}}));
        QVERIFY(last);
        QCOMPARE(last->value(QStringLiteral("selector")).toString(), QStringLiteral("last"));
        for (int i = 0; i < 3; ++i) {
            futures[i].waitForFinished();
            const std::optional<QVariantMap> reply = futures[i].result();
            QVERIFY(reply);
            QCOMPARE(reply->value(QStringLiteral("selector")).toString(), QStringLiteral("echo%1").arg(i));
            QCOMPARE(reply->value(QStringLiteral("echo")).toMap().value(QStringLiteral("n")).toLongLong(), i);
        }
        // Client and service share this process, so the listener must have seen this pid and
        // effective uid, and the client reports the same pid for its peer.
        QCOMPARE(service.peerPid.load(), ::getpid());
        QCOMPARE(service.peerUid.load(), ::geteuid());
        QCOMPARE(client.processIdentifier(), ::getpid());
    }

    // Requests on one connection run one at a time and in order, while requests on different
    // connections can run at the same time.
    void eachConnectionHasItsOwnSerialQueue() {
        EchoService service;
        std::atomic<int> running{0};
        std::atomic<int> mostAtOnce{0};
        std::mutex mutex;
        std::condition_variable arrived;
        int waiting = 0;
        QStringList order;
        service.handler = [&](const QString& selector, const QVariantMap&,
                              const XpcConnection::Reply& reply) {
            if (selector == QLatin1String("meet")) {
                // Answers true only when a request of another connection is being handled at the same time.
                std::unique_lock lock(mutex);
                ++waiting;
                arrived.notify_all();
                // wait_for releases the mutex while waiting, letting the other connection's
                // handler increment waiting; the predicate turns true once both have arrived,
                // otherwise met is false after 5 seconds.
                const bool met =
                    arrived.wait_for(lock, std::chrono::seconds(5), [&] { return waiting >= 2; });
                reply({{QStringLiteral("met"), met}});
                return;
            }
            // running counts handlers inside this section; the 30 ms sleep widens the window, so
            // two overlapping handlers would push mostAtOnce to 2.
            const int now = ++running;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            {
                const std::lock_guard lock(mutex);
                order.append(selector);
            }
            --running;
            reply({});
        };
        const QString path = nextSocketPath();
        QVERIFY(service.start(path));

        XpcConnection client(path);
        client.resume();
        QList<QFuture<std::optional<QVariantMap>>> futures;
        for (int i = 0; i < 5; ++i)
            futures.append(client.sendRequestFuture(QString::number(i), {}));
        for (auto& future : futures) {
            future.waitForFinished();
            QVERIFY(future.result());
        }
        // Never more than one handler at once, and they finished in the order sent.
        QCOMPARE(mostAtOnce.load(), 1);
        QCOMPARE(order, QStringList({"0", "1", "2", "3", "4"}));

        XpcConnection second(path);
        second.resume();
        // Both meet requests are sent before either is waited on, so their handlers must overlap
        // for both to report met.
        auto first = client.sendRequestFuture(QStringLiteral("meet"), {});
        auto other = second.sendRequestFuture(QStringLiteral("meet"), {});
        first.waitForFinished();
        other.waitForFinished();
        QVERIFY(first.result() && other.result());
        QVERIFY(first.result()->value(QStringLiteral("met")).toBool());
        QVERIFY(other.result()->value(QStringLiteral("met")).toBool());
    }

    // Each row is one bad frame sent on a raw socket; it must end that connection alone while
    // another client keeps working.
    void malformedFramesEndOnlyThatConnection_data() {
        QTest::addColumn<QByteArray>("bytes");
        const auto request = [](const QVariantMap& message) { return PropertyList::writeBinary(message); };
        const QVariantMap good = {{"id", 1}, {"selector", "x"}, {"arguments", QVariantMap()}};
        QTest::newRow("zero length") << header(0);
        // The header announces one byte over the bound; the 64 bytes after it are refused along
        // with the length.
        QTest::newRow("over the frame bound") << header(XpcFrame::maximumLength + 1) + QByteArray(64, 'x');
        QTest::newRow("not a property list") << framed("bplist00 but garbage");
        // The same good dictionary in XML form: only the binary form is accepted.
        QTest::newRow("XML property list") << framed(testsupport::xmlPropertyList(good));
        QTest::newRow("array at the root") << framed(PropertyList::writeBinary(QVariantList{1, 2}));
        QVariantMap noId = good;
        noId.remove("id");
        QTest::newRow("no id") << framed(request(noId));
        QVariantMap textId = good;
        // id must be a number; the text "1" is refused.
        textId["id"] = "1";
        QTest::newRow("id as text") << framed(request(textId));
        QVariantMap listArguments = good;
        listArguments["arguments"] = QVariantList{};
        QTest::newRow("arguments not a dictionary") << framed(request(listArguments));
        QVariantMap noSelector = good;
        noSelector.remove("selector");
        QTest::newRow("no selector") << framed(request(noSelector));
    }
    // The bystander is served before and after the bad frame, and invalidated reaching exactly 1
    // shows only the raw connection ended.
    void malformedFramesEndOnlyThatConnection() {
        QFETCH(QByteArray, bytes);
        EchoService service;
        const QString path = nextSocketPath();
        QVERIFY(service.start(path));
        XpcConnection bystander(path);
        bystander.resume();
        QVERIFY(QCoro::waitFor(bystander.sendRequest(QStringLiteral("before"), {})));

        const int raw = testsupport::connectUnixSocket(path);
        QVERIFY(raw >= 0);
        // Waits for ready first, because bytes sent before it also end the connection and would
        // hide the case under test.
        QVERIFY(testsupport::awaitReady(raw));
        QVERIFY(sendAll(raw, bytes));
        QVERIFY(closedByPeer(raw));
        ::close(raw);
        QTRY_COMPARE(service.invalidated.load(), 1);

        const std::optional<QVariantMap> after =
            QCoro::waitFor(bystander.sendRequest(QStringLiteral("after"), {}));
        QVERIFY(after);
        QCOMPARE(after->value(QStringLiteral("selector")).toString(), QStringLiteral("after"));
        QVERIFY(bystander.isValid());
    }

    void frameOfExactlyTheBoundIsRead() {
        // Grow a data value until the body is exactly the maximum length.
        QVariantMap message = {{"id", 7}, {"selector", "big"}, {"arguments", QVariantMap()}};
        // Starts 200 bytes under the bound to leave room for the dictionary around the blob, then
        // adds the shortfall each round, e.g. a body 180 bytes short raises padding by 180; it
        // loops because the encoded size need not grow byte for byte with the blob.
        qsizetype padding = XpcFrame::maximumLength - 200;
        QByteArray body;
        for (int attempt = 0; attempt < 50; ++attempt) {
            message["arguments"] = QVariantMap{{"blob", QByteArray(padding, 'a')}};
            body = PropertyList::writeBinary(message);
            if (body.size() == qsizetype(XpcFrame::maximumLength))
                break;
            padding += qsizetype(XpcFrame::maximumLength) - body.size();
        }
        QCOMPARE(body.size(), qsizetype(XpcFrame::maximumLength));
        // A body of exactly maximumLength still encodes, and one more blob byte makes encode
        // return empty, so the bound is inclusive.
        QVERIFY(!XpcFrame::encode(message).isEmpty());
        message["arguments"] = QVariantMap{{"blob", QByteArray(padding + 1, 'a')}};
        QVERIFY(XpcFrame::encode(message).isEmpty());

        EchoService service;
        service.handler = [](const QString&, const QVariantMap& arguments,
                             const XpcConnection::Reply& reply) {
            reply({{QStringLiteral("size"), arguments.value(QStringLiteral("blob")).toByteArray().size()}});
        };
        const QString path = nextSocketPath();
        QVERIFY(service.start(path));
        // A raw socket sends exactly these body bytes, with no framing done by XpcConnection.
        const int raw = testsupport::connectUnixSocket(path);
        QVERIFY(raw >= 0);
        QVERIFY(testsupport::awaitReady(raw));
        QVERIFY(sendAll(raw, framed(body)));
        char replyHeader[4];
        // MSG_WAITALL blocks until all four header bytes have arrived.
        QCOMPARE(::recv(raw, replyHeader, 4, MSG_WAITALL), ssize_t(4));
        const std::optional<quint32> length = XpcFrame::bodyLength(replyHeader);
        QVERIFY(length);
        QByteArray reply(qsizetype(*length), Qt::Uninitialized);
        QCOMPARE(::recv(raw, reply.data(), *length, MSG_WAITALL), ssize_t(*length));
        const std::optional<QVariantMap> decoded = XpcFrame::decodeBody(reply);
        QVERIFY(decoded);
        QCOMPARE(decoded->value("id").toLongLong(), 7);
        // The reply carries the request's id 7 and the blob length the service decoded, which
        // equals padding.
        QCOMPARE(decoded->value("reply").toMap().value("size").toLongLong(), padding);
        ::close(raw);
    }

    // A hand-written service that reads one request and answers with the given bytes, or hangs up.
    void clientEndsOnBadRepliesAndLostPeers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("interrupted");
        // Only a peer that goes away counts as an interruption; the other answers are protocol
        // errors that invalidate without interrupting.
        QTest::newRow("hang up") << "hangup" << true;
        QTest::newRow("a reply instead of ready") << "not ready" << false;
        QTest::newRow("reply to an unknown id") << "unknown id" << false;
        QTest::newRow("reply without values") << "no reply" << false;
        QTest::newRow("oversized frame") << "oversized" << false;
    }
    void clientEndsOnBadRepliesAndLostPeers() {
        QFETCH(QString, answer);
        QFETCH(bool, interrupted);
        const QString path = nextSocketPath();
        // A plain listening socket takes the service's place so the peer thread can send bytes
        // XpcListener never would.
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(server, 4), 0);
        // The peer first sends ready, or for "not ready" a reply frame in its place, then reads
        // one request and answers as the row says.
        std::thread peer([server, answer] {
            const int fd = ::accept(server, nullptr, nullptr);
            sendAll(fd, answer == QLatin1String("not ready")
                            ? XpcFrame::encode({{"id", 1}, {"reply", QVariantMap()}})
                            : XpcFrame::encode({{"ready", true}}));
            char head[4];
            if (::recv(fd, head, 4, MSG_WAITALL) == 4) {
                QByteArray body(qsizetype(qFromBigEndian<quint32>(head)), Qt::Uninitialized);
                ::recv(fd, body.data(), size_t(body.size()), MSG_WAITALL);
                // A body that does not decode leaves id 0, so the answers below can still be
                // built.
                const qint64 id = XpcFrame::decodeBody(body).value_or(QVariantMap()).value("id").toLongLong();
                if (answer == QLatin1String("unknown id"))
                    sendAll(fd, XpcFrame::encode({{"id", id + 100}, {"reply", QVariantMap()}}));
                else if (answer == QLatin1String("no reply"))
                    sendAll(fd, XpcFrame::encode({{"id", id}}));
                else if (answer == QLatin1String("oversized"))
                    sendAll(fd, header(XpcFrame::maximumLength + 1));
                // For hang up the timeout is 0, so the socket closes at once; the other answers
                // wait up to 5 seconds for the client to hang up first.
                closedByPeer(fd, answer == QLatin1String("hangup") ? 0 : 5000);
            }
            ::close(fd);
        });

        XpcConnection client(path);
        std::atomic<int> interruptions{0};
        std::atomic<int> invalidations{0};
        client.setInterruptionHandler([&] { ++interruptions; });
        client.setInvalidationHandler([&] { ++invalidations; });
        // The signal is watched as well as the handler; each must fire exactly once.
        QSignalSpy invalidatedSignal(&client, &XpcConnection::invalidated);
        client.resume();
        const std::optional<QVariantMap> reply = QCoro::waitFor(client.sendRequest(QStringLiteral("x"), {}));
        QVERIFY(!reply);
        QTRY_COMPARE(invalidations.load(), 1);
        QCOMPARE(interruptions.load(), interrupted ? 1 : 0);
        QTRY_COMPARE(invalidatedSignal.count(), 1);
        QVERIFY(!client.isValid());
        // After invalidation a reason is set and every later request fails.
        QVERIFY(!client.invalidationReason().isEmpty());
        QVERIFY(!QCoro::waitFor(client.sendRequest(QStringLiteral("later"), {})));
        peer.join();
        ::close(server);
    }

    void unreachableServiceInvalidatesAtOnce() {
        // Nothing listens at a fresh path, so the client cannot connect and invalidates without
        // any reply.
        XpcConnection client(nextSocketPath());
        std::atomic<int> invalidations{0};
        client.setInvalidationHandler([&] { ++invalidations; });
        client.resume();
        QVERIFY(!QCoro::waitFor(client.sendRequest(QStringLiteral("x"), {})));
        QTRY_COMPARE(invalidations.load(), 1);
        QVERIFY(client.invalidationReason().contains(QStringLiteral("Couldn’t communicate")));
    }

    // The service handler never replies until release, so the request stays pending until
    // invalidate fails it; the second invalidate must not run the handler again, and a local
    // invalidation is no interruption.
    void localInvalidationFailsPendingRepliesAndRunsHandlerOnce() {
        EchoService service;
        std::atomic<bool> release{false};
        service.handler = [&](const QString&, const QVariantMap&, const XpcConnection::Reply&) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        const QString path = nextSocketPath();
        QVERIFY(service.start(path));
        XpcConnection client(path);
        std::atomic<int> invalidations{0};
        std::atomic<int> interruptions{0};
        client.setInvalidationHandler([&] { ++invalidations; });
        client.setInterruptionHandler([&] { ++interruptions; });
        client.resume();
        auto pending = client.sendRequestFuture(QStringLiteral("never answered"), {});
        client.invalidate();
        client.invalidate();
        pending.waitForFinished();
        QVERIFY(!pending.result());
        QTRY_COMPARE(invalidations.load(), 1);
        QCOMPARE(interruptions.load(), 0);
        // Unblocks the service's handler so its side of the connection can end and be counted.
        release = true;
        QTRY_COMPARE(service.invalidated.load(), 1);
    }

    // The listener decides about each connection on a thread of its own.
    void slowDecisionHoldsUpNoOtherConnection() {
        const QString path = nextSocketPath();
        QString error;
        const auto listener = XpcListener::listen(path, &error);
        QVERIFY(listener);
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        std::atomic<int> decisions{0};
        listener->setDelegate([&](const std::shared_ptr<XpcConnection>& connection) {
            // Only the first decision blocks, for up to 20 seconds; the quick client must be
            // accepted and answered meanwhile.
            if (decisions++ == 0) {
                std::unique_lock lock(mutex);
                released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
            }
            connection->setRequestHandler(
                [](const QString& selector, const QVariantMap&, const XpcConnection::Reply& reply) {
                    reply({{QStringLiteral("selector"), selector}});
                });
            connection->resume();
            return true;
        });
        listener->resume();

        XpcConnection slow(path);
        slow.resume();
        auto slowReply = slow.sendRequestFuture(QStringLiteral("slow"), {});
        // Waits until the slow connection's decision is under way before the quick client starts.
        QTRY_COMPARE(decisions.load(), 1);
        XpcConnection quick(path);
        quick.resume();
        const std::optional<QVariantMap> quickReply =
            QCoro::waitFor(quick.sendRequest(QStringLiteral("quick"), {}));
        QVERIFY(quickReply);
        // The slow request is still held behind its pending decision.
        QVERIFY(!slowReply.isFinished());
        {
            // release is set under the mutex so the waiting predicate cannot miss it.
            const std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        slowReply.waitForFinished();
        QVERIFY(slowReply.result());
        QCOMPARE(slowReply.result()->value(QStringLiteral("selector")).toString(), QStringLiteral("slow"));
    }

    // A process that inherited a connected socket is not the peer that connected.
    void bytesFromAnotherProcessEndTheConnection() {
        EchoService service;
        const QString path = nextSocketPath();
        QVERIFY(service.start(path));
        const int raw = testsupport::connectUnixSocket(path);
        QVERIFY(raw >= 0);
        QVERIFY(testsupport::awaitReady(raw));
        // Encoded before the fork so the child only has to write.
        const QByteArray request =
            XpcFrame::encode({{"id", 1}, {"selector", "echo"}, {"arguments", QVariantMap()}});
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child writes on the inherited socket and leaves through _exit, skipping the parent's
        // exit handlers and the test framework's cleanup.
        if (child == 0)
            ::_exit(sendAll(raw, request) ? 0 : 1);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The frame came from the child, not the process that connected, so the service hangs up.
        QVERIFY(closedByPeer(raw));
        ::close(raw);
        QTRY_COMPARE(service.invalidated.load(), 1);

        // The same frame from the process that connected is served.
        const int own = testsupport::connectUnixSocket(path);
        QVERIFY(own >= 0);
        QVERIFY(testsupport::awaitReady(own));
        QVERIFY(sendAll(own, request));
        char replyHeader[4];
        // A four-byte reply header arriving is enough to show the frame was served.
        QCOMPARE(::recv(own, replyHeader, 4, MSG_WAITALL), ssize_t(4));
        ::close(own);
    }

    // The service says "ready" once it has accepted a caller; bytes that came before end the connection,
    // and the client holds its requests until then.
    void nothingIsWrittenBeforeReady() {
        EchoService service;
        // The delegate spins before resume, so neither connection gets ready until resumeAtOnce is
        // set.
        service.resumeAtOnce = false;
        const QString path = nextSocketPath();
        QVERIFY(service.start(path));
        const int early = testsupport::connectUnixSocket(path);
        QVERIFY(early >= 0);
        // Written at once, without waiting for ready, which must end this connection.
        QVERIFY(sendAll(early,
                        XpcFrame::encode({{"id", 1}, {"selector", "echo"}, {"arguments", QVariantMap()}})));
        QTRY_COMPARE(service.accepted.load(), 1);
        XpcConnection client(path);
        client.resume();
        auto reply = client.sendRequestFuture(QStringLiteral("held"), {});
        // The client's request is now queued on a held connection; the 100 ms pause gives a client
        // that wrote early time to do so.
        QTRY_COMPARE(service.accepted.load(), 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        service.resumeAtOnce = true;

        QVERIFY(!testsupport::readFrameBody(early)); // no "ready", no reply: a hang-up
        ::close(early);
        reply.waitForFinished();
        QVERIFY(reply.result());
        QCOMPARE(reply.result()->value(QStringLiteral("selector")).toString(), QStringLiteral("held"));
        // Only the early raw connection ended; the held client's connection stays.
        QTRY_COMPARE(service.invalidated.load(), 1);
    }

    // A connection that is silent, or sends a message too slowly, for the idle time is closed.
    void idleConnectionsAreClosed_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("silent") << QByteArray();
        // The four-byte header and two bytes of body, so the message never completes.
        QTest::newRow("half a message")
            << QByteArray(framed(PropertyList::writeBinary(QVariantMap{{"id", 1}})).left(6));
    }
    void idleConnectionsAreClosed() {
        QFETCH(QByteArray, bytes);
        EchoService service;
        XpcListener::Limits limits;
        // A 300 ms idle limit: the busy client's 150 ms gaps stay under it, while the raw socket
        // goes at least 750 ms without a complete message.
        limits.idleTimeLimit = std::chrono::milliseconds(300);
        const QString path = nextSocketPath();
        QVERIFY(service.start(path, limits));
        XpcConnection busy(path);
        busy.resume();
        const int raw = testsupport::connectUnixSocket(path);
        QVERIFY(raw >= 0);
        QVERIFY(testsupport::awaitReady(raw));
        QVERIFY(bytes.isEmpty() || sendAll(raw, bytes));
        // The client that keeps sending within the limit stays.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(QCoro::waitFor(busy.sendRequest(QStringLiteral("tick"), {})));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        // By now the raw connection must already be closed, so only 100 ms is allowed.
        QVERIFY(closedByPeer(raw, 100));
        ::close(raw);
        QVERIFY(busy.isValid());
        // busy is idle from here on, so it too is closed once 300 ms pass.
        QTRY_VERIFY(!busy.isValid());
    }

    // No user holds more than its share of connections; another user is served meanwhile.
    void connectionsAreLimitedPerUser() {
        EchoService service;
        service.handler = [](const QString&, const QVariantMap&, const XpcConnection::Reply& reply) {
            reply({{QStringLiteral("uid"), qint64(::geteuid())}});
        };
        XpcListener::Limits limits;
        limits.maximumConnections = 4;
        // Two connections per user with room for four in all, so this user's third socket is
        // refused while another user still fits.
        limits.maximumConnectionsPerUser = 2;
        const QString path = nextSocketPath();
        QVERIFY(service.start(path, limits));
        std::vector<int> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(testsupport::connectUnixSocket(path));
            QVERIFY(held.back() >= 0);
        }
        QVERIFY(testsupport::awaitReady(held[0]));
        QVERIFY(testsupport::awaitReady(held[1]));
        // The third socket gets no frame: it is refused, and the refusal is recorded once with
        // this uid.
        QVERIFY(!testsupport::readFrameBody(held[2]));
        {
            const std::lock_guard lock(service.refusalsMutex);
            QCOMPARE(service.refusals,
                     QStringList{
                         QStringLiteral("%1 Too many connections of this user are open.").arg(::geteuid())});
        }
        // Only root can run a child as another user; that child is served although this user is at
        // its limit.
        if (::geteuid() == 0) {
            testsupport::openToEveryone(path);
            const std::optional<QByteArray> other = testsupport::runUnprivileged([&path] {
                const int fd = testsupport::connectUnixSocket(path);
                return fd >= 0 && testsupport::awaitReady(fd) ? QByteArray("ready") : QByteArray("refused");
            });
            QCOMPARE(other, std::optional<QByteArray>("ready"));
            QTRY_COMPARE(service.invalidated.load(), 1); // it went with the child
        }
        // A place comes free when a connection ends.
        const int ended = service.invalidated.load();
        ::close(held[0]);
        // Closing a held socket ends its connection and frees a place, so a new connection gets
        // ready.
        QTRY_COMPARE(service.invalidated.load(), ended + 1);
        const int again = testsupport::connectUnixSocket(path);
        QVERIFY(testsupport::awaitReady(again));
        for (const int fd : {held[1], held[2], again})
            ::close(fd);
    }

    // Out of descriptors, the listener refuses the waiting callers instead of retrying them in a busy loop,
    // and serves again once descriptors are free.
    void descriptorExhaustionRefusesWithoutSpinning() {
        EchoService service;
        const QString path = nextSocketPath();
        QVERIFY(service.start(path));
        std::vector<int> callers;
        for (int i = 0; i < 3; ++i) {
            callers.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            QVERIFY(callers.back() >= 0);
        }
        // The limit drops to 256 and every free descriptor is filled with /dev/null, so the
        // in-process listener cannot accept; the callers' sockets exist already, and connect needs
        // no new descriptor.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        std::vector<int> filler;
        rlimit lowered = saved;
        lowered.rlim_cur = 256;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            filler.push_back(fd);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        for (const int fd : callers)
            QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // Processor time, user plus system, is measured over one idle second while the callers
        // wait.
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        // Descriptors are freed and the limit restored before the time check, so the listener can
        // accept again.
        for (const int fd : filler)
            ::close(fd);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);

        // e.g. 1 s 200000 µs user plus 0 s 50000 µs system gives 1 + 250000 / 1e6 = 1.25 seconds.
        const auto seconds = [](const rusage& usage) {
            return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        // Under 0.3 s of processor time in one second shows the listener did not retry accept in a
        // loop.
        QVERIFY2(seconds(after) - seconds(before) < 0.3,
                 qPrintable(QString::number(seconds(after) - seconds(before))));
        // Each waiting caller was refused, reads no frame, and the first refusal reason says no
        // connection can be accepted.
        for (const int fd : callers) {
            QVERIFY(!testsupport::readFrameBody(fd));
            ::close(fd);
        }
        {
            const std::lock_guard lock(service.refusalsMutex);
            QVERIFY(!service.refusals.isEmpty());
            QVERIFY2(service.refusals.first().contains(QStringLiteral("No connection can be accepted")),
                     qPrintable(service.refusals.first()));
        }
        XpcConnection client(path);
        client.resume();
        // With descriptors back, a new client is served.
        QVERIFY(QCoro::waitFor(client.sendRequest(QStringLiteral("after"), {})));
    }

    // A second listener at a path an earlier listener used must succeed, while listen at a regular
    // file fails with an error and leaves the file's contents as they were.
    void staleSocketIsReplacedButOtherFilesAreNot() {
        const QString path = nextSocketPath();
        {
            EchoService first;
            QVERIFY(first.start(path));
        }
        EchoService second;
        QVERIFY(second.start(path));
        const QString file = m_dir.filePath(QStringLiteral("plain-file"));
        testsupport::writeFile(file, "keep");
        QString error;
        QVERIFY(!XpcListener::listen(file, &error));
        QVERIFY(!error.isEmpty());
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep"));
    }
};

BV_TEST_MAIN(XpcConnectionTest)
#include "tst_XpcConnection.moc"
