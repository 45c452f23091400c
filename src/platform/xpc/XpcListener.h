#pragma once

#include "platform/xpc/XpcConnection.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The service side of a helper socket. Accepts on a queue of its own and hands every new connection to a
// worker of a bounded pool, which asks the delegate about it and then serves it as its queue until it
// ends, so that a slow decision about one caller never holds up the others; the delegate resumes the
// connections it accepts. Refused ones are closed unread. No user can hold more than a few connections,
// nor all users together more than a few dozen: a flood by one user leaves room for the others, and the
// served user's room is kept whatever everyone else holds.
class XpcListener {
public:
    struct Limits {
        int maximumConnections = 32;
        int maximumConnectionsPerUser = 8;
        // The user whose connections are kept apart (the helper's: the console user), asked at every
        // connection; everyone else together holds at most maximumConnections less one user's share.
        std::function<std::optional<uid_t>()> servedUser;
        // An accepted connection that receives no whole message for this long is closed; long enough for
        // the application's size walk between two removals of one uninstall.
        std::chrono::milliseconds idleTimeLimit{300000};
    };

    // May run on several threads at once, one per connection being decided.
    using Delegate = std::function<bool(const std::shared_ptr<XpcConnection>& connection)>;
    // A connection closed before the delegate saw it, with the reason; pid 0 when it is not known.
    using RefusalHandler = std::function<void(pid_t pid, uid_t uid, const QString& reason)>;

    // Binds path, replacing a stale socket left there (never any other kind of file). Listeners are
    // reachable by every local user: the delegate decides who is served.
    static std::unique_ptr<XpcListener> listen(const QString& path, QString* error);
    static std::unique_ptr<XpcListener> listen(const QString& path, QString* error, Limits limits);
    // Takes over a listening Unix-domain stream socket, such as one passed by systemd.
    static std::unique_ptr<XpcListener> adoptSocket(int socket, QString* error);
    static std::unique_ptr<XpcListener> adoptSocket(int socket, QString* error, Limits limits);
    ~XpcListener();

    XpcListener(const XpcListener&) = delete;
    XpcListener& operator=(const XpcListener&) = delete;

    void setDelegate(Delegate delegate);
    // Runs on the listener's queue or a worker.
    void setRefusalHandler(RefusalHandler handler);
    // False when the listener's queue cannot be started.
    bool resume();
    // Stops accepting and invalidates every connection accepted so far.
    void invalidate();

private:
    // Shared with the workers, which may outlive a call to invalidate().
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        Delegate delegate;
        RefusalHandler refusalHandler;
        // Every connection from its acceptance until its worker is done with it.
        std::list<std::shared_ptr<XpcConnection>> connections;
        std::deque<std::shared_ptr<XpcConnection>> waiting;
        int workers = 0;
        int idleWorkers = 0;
        bool invalidated = false;

        void refuse(pid_t pid, uid_t uid, const QString& reason);
    };

    XpcListener(int socket, Limits limits);
    void run();
    void acceptOne();
    // Waits a little, or until the listener is invalidated.
    void backOff();
    // The reason a connection of uid is not admitted now, or empty.
    QString admission(uid_t uid) const;
    void dispatch(const std::shared_ptr<XpcConnection>& connection);
    static void work(const std::shared_ptr<State>& state);

    const int m_socket;
    const Limits m_limits;
    int m_wake[2] = {-1, -1};
    // Kept free to accept and close a connection when the process runs out of descriptors.
    int m_spare = -1;
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_queue;
};
