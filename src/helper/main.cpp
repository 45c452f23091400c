/*
 * Entry point of the privileged helper. It parses an optional --listen path, then either adopts
 * the one socket that systemd socket activation passed or listens on that path itself. The
 * listener is limited to the uid of the current console user, and every new connection is handed
 * to one shared HelperDelegate. It then runs the Qt event loop. Any startup failure prints to
 * stderr and exits with 1.
 */
#include "helper/HelperDelegate.h"
#include "helper/HelperLog.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "platform/ConsoleUser.h"
#include "platform/xpc/XpcListener.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#include <systemd/sd-daemon.h>

int main(int argc, char** argv) {
    helperlog::install();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("BrivaneDodevHelper"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption listenOption(
        QStringLiteral("listen"), QStringLiteral("Listen on PATH when not started by socket activation."),
        QStringLiteral("PATH"), PrivilegedFileRemovalXPCProtocol::socketPath);
    parser.addOption(listenOption);
    parser.process(app);

    QString error;
    std::unique_ptr<XpcListener> listener;
    // A nonzero argument tells sd_listen_fds to clear its environment variables. The count is 0
    // when not socket-activated and negative on error; both fall through to listening on the path.
    const int passed = sd_listen_fds(1);
    if (passed > 1) {
        std::fprintf(stderr, "BrivaneDodevHelper: expected one socket, got %d\n", passed);
        return 1;
    }
    // Connections of other accounts, which the helper acts for in no case, never take the console user's.
    XpcListener::Limits limits;
    // The console user is looked up on each call rather than once at startup. When there is no
    // console user, this returns no uid.
    limits.servedUser = []() -> std::optional<uid_t> {
        const std::optional<ConsoleUser> user = ConsoleUser::current();
        return user ? std::optional<uid_t>(user->uid) : std::nullopt;
    };
    // SD_LISTEN_FDS_START is the first descriptor systemd passes, and only one is accepted above.
    if (passed == 1)
        listener = XpcListener::adoptSocket(SD_LISTEN_FDS_START, &error, limits);
    else
        listener = XpcListener::listen(parser.value(listenOption), &error, limits);
    if (!listener) {
        std::fprintf(stderr, "BrivaneDodevHelper: %s\n", qPrintable(error));
        return 1;
    }

    // Both live for the whole process.
    static const auto delegate = std::make_shared<HelperDelegate>();
    // The lambda captures nothing; it reaches the delegate because the delegate is a static local.
    listener->setDelegate([](const std::shared_ptr<XpcConnection>& connection) {
        return delegate->listenerShouldAcceptNewConnection(connection);
    });
    listener->setRefusalHandler(&HelperDelegate::connectionRefused);
    if (!listener->resume()) {
        std::fprintf(stderr, "BrivaneDodevHelper: the listener's thread cannot be started\n");
        return 1;
    }
    // Moving the listener into a static keeps it alive past the end of app.exec(), until static
    // destruction at exit.
    static std::unique_ptr<XpcListener> keptListener = std::move(listener);
    return app.exec();
}
