#pragma once

#include "platform/xpc/XpcConnection.h"

#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The service side of a helper socket. Accepts on a queue of its own and asks the delegate about every
// new connection; the delegate resumes the connections it accepts. Refused ones are closed unread.
class XpcListener {
public:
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
    explicit XpcListener(int socket);
    void run();

    const int m_socket;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    Delegate m_delegate;
    std::thread m_queue;
    std::list<std::shared_ptr<XpcConnection>> m_connections;
    bool m_invalidated = false;
};
