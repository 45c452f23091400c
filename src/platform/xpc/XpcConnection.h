#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/types.h>

class XpcListener;

// One connection over a Unix-domain stream socket, either to a service (client side) or accepted by an
// XpcListener (service side). Each connection has a serial queue of its own, a thread that reads its
// messages one at a time and runs on it every handler: the exported request handler, reply handlers,
// the interruption and the invalidation handler. A malformed message ends this connection only.
//
// On the service side a connection serves one process: bytes written by any other process that holds the
// socket, or bytes carrying descriptors, end it as malformed. Once resumed, the service side first sends a
// "ready" message; a peer that wrote anything before it ends the connection, since those bytes may come
// from the program the process ran before the check. The client side holds its requests until "ready"
// comes, and an idle service side (nothing received for the idle time limit) ends.
//
// A connection whose peer goes away cannot come back (there is no launchd to restart the peer on the
// same connection): on the client side it runs the interruption handler and then ends invalidated; on
// the service side it ends invalidated.
class XpcConnection : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QVariantMap& values)>;
    // Called once per request; reply must be called exactly once (further calls are ignored), from any
    // thread, while the connection exists.
    using RequestHandler =
        std::function<void(const QString& selector, const QVariantMap& arguments, const Reply& reply)>;
    // The reply's values, or none when the connection ended before the reply came.
    using ReplyHandler = std::function<void(const std::optional<QVariantMap>& values)>;

    enum class Role { client, service };

    // A client connection to the service listening at socketPath; it connects on resume().
    explicit XpcConnection(const QString& socketPath, QObject* parent = nullptr);
    ~XpcConnection() override;

    static QString socketPathForService(const QString& machServiceName);

    Role role() const { return m_role; }
    // The peer's process, user and group as the kernel recorded them when the socket connected; 0 and -1
    // before. Through the connector (HelperConnector), the client side sees this process itself.
    pid_t processIdentifier() const { return m_peerPid; }
    uid_t effectiveUserIdentifier() const { return m_peerUid; }
    gid_t effectiveGroupIdentifier() const { return m_peerGid; }

    // Handlers are taken once, before resume(); they run on the connection's queue.
    void setInvalidationHandler(std::function<void()> handler);
    void setInterruptionHandler(std::function<void()> handler);
    void setRequestHandler(RequestHandler handler);

    // Service side, before resume(): tells the peer why it is not served, in place of "ready", so that
    // its user can read it; the connection then ends unread.
    void refuse(const QString& reason);

    // Service side: whether the peer has already sent anything (or hung up). A caller that is checked and
    // then found to have written before "ready" wrote while it may still have run other code.
    bool hasInputPending() const;

    // Starts the queue (connecting first on the client side). Nothing is read before. False when no queue
    // can be started: the connection then ends at once.
    bool resume();
    // Ends the connection from this side; pending replies get none. Safe from any thread, repeatable.
    void invalidate();
    bool isValid() const { return !m_ended.load(); }
    // Why the connection ended, for messages shown to the user; empty while it is valid.
    QString invalidationReason() const;

    // Client side. The handler runs on the connection's queue, or at once when the connection has ended
    // or the message cannot be framed.
    void sendRequest(const QString& selector, const QVariantMap& arguments, ReplyHandler onReply);
    QFuture<std::optional<QVariantMap>> sendRequestFuture(const QString& selector,
                                                          const QVariantMap& arguments);
    // For the main thread: resumes there with the reply's values, or none when the connection ended.
    QCoro::Task<std::optional<QVariantMap>> sendRequest(QString selector, QVariantMap arguments);

Q_SIGNALS:
    // Emitted from the connection's queue; receivers in other threads get them queued.
    void interrupted();
    void invalidated();

private:
    friend class XpcListener;
    enum class Ending { none, local, peerClosed, malformed, connectFailed };

    // A service connection whose queue is the listener's worker (see serve) rather than a thread of its own.
    XpcConnection(int socket, pid_t peerPid, uid_t peerUid, gid_t peerGid,
                  std::chrono::milliseconds idleTimeLimit);
    // Runs the queue on the calling thread when the connection was resumed; the listener's workers do.
    void serve();
    void run();
    ssize_t receive(char* buffer, size_t length);
    bool readFully(char* buffer, size_t length);
    bool handleMessage(const QVariantMap& message);
    bool handleReady(const QVariantMap& message);
    bool writeFrame(const QByteArray& frame);
    bool sendAll(int socket, const QByteArray& frame);
    void finish(Ending ending);
    void fail(const QString& reason);

    const Role m_role;
    const QString m_socketPath;
    int m_socket = -1;
    pid_t m_peerPid = 0;
    uid_t m_peerUid = uid_t(-1);
    gid_t m_peerGid = gid_t(-1);
    const bool m_servedByListener = false;
    const std::chrono::milliseconds m_idleTimeLimit{0};

    mutable std::mutex m_mutex;
    std::mutex m_writeMutex;
    std::thread m_queue;
    bool m_resumed = false;
    std::atomic<bool> m_invalidateRequested{false};
    std::atomic<bool> m_ended{false};
    Ending m_connectResult = Ending::none;
    QString m_reason;
    qint64 m_nextRequestId = 1;
    std::map<qint64, ReplyHandler> m_pending;
    std::function<void()> m_invalidationHandler;
    std::function<void()> m_interruptionHandler;
    RequestHandler m_requestHandler;
    // Client side: "ready" came; until then requests wait here, in order.
    bool m_ready = false;
    std::vector<QByteArray> m_unsent;
    // Read on the connection's queue only.
    bool m_foreignBytes = false;
    std::chrono::steady_clock::time_point m_frameDeadline;
    bool m_idleExpired = false;
};
