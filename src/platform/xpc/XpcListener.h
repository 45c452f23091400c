#pragma once

#include "platform/xpc/XpcConnection.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The service side of a helper socket. Accepts on a queue of its own and asks the delegate about every
// new connection on a thread of that connection's own, so that a slow decision about one caller never
// holds up the others; the delegate resumes the connections it accepts. Refused ones are closed unread.
class XpcListener {
public:
    // May run on several threads at once, one per connection being decided.
    using Delegate = std::function<bool(const std::shared_ptr<XpcConnection>& connection)>;

    // Binds path, replacing a stale socket left there (never any other kind of file). Listeners are
    // reachable by every local user: the delegate decides who is served.
    static std::unique_ptr<XpcListener> listen(const QString& path, QString* error);
    // Takes over a listening Unix-domain stream socket, such as one passed by systemd.
    static std::unique_ptr<XpcListener> adoptSocket(int socket, QString* error);
    ~XpcListener();

    XpcListener(const XpcListener&) = delete;
    XpcListener& operator=(const XpcListener&) = delete;

    void setDelegate(Delegate delegate);
    void resume();
    // Stops accepting and invalidates every connection accepted so far.
    void invalidate();

private:
    // Shared with the threads that decide about connections, which may outlive a call to invalidate().
    struct State {
        std::mutex mutex;
        std::condition_variable decided;
        Delegate delegate;
        std::list<std::shared_ptr<XpcConnection>> connections;
        int deciding = 0;
        bool invalidated = false;
    };

    explicit XpcListener(int socket);
    void run();
    void decide(std::shared_ptr<XpcConnection> connection);

    const int m_socket;
    int m_wake[2] = {-1, -1};
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_queue;
};
