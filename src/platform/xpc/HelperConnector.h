#pragma once

#include <QByteArray>

#include <sys/types.h>

// The installed program runs set-group-id to a group of its own, which the kernel grants only to an exec
// that nobody unprivileged traces and which makes the process non-dumpable from the exec on; the helper
// serves only connections made in that group. The rest of the program cannot keep it (libdbus and GTK
// refuse to work with mixed groups), so before anything else a small connector is forked that keeps the
// group and makes the helper connections, relaying their bytes for this process, which then drops the
// group for good. The connector relays only bytes that this process itself wrote, and ends with it.
class HelperConnector {
public:
    // The first thing main() does, before any thread or library state exists. When the program runs
    // set-group-id, forks the connector and leaves this process in its real group, non-dumpable, with the
    // environment variables cleared that would make Qt or GTK load code from folders of the user's
    // choosing; otherwise does nothing. False when the group cannot be dropped: the program must end.
    static bool startIfSetGroupId();
    static bool isRunning();
    // A stream socket whose bytes the connector relays over a new connection to socketPath that it makes
    // in the group; -1 with *error set (an errno value) when none can be had.
    static int connect(const QByteArray& socketPath, int* error);

    // Connections one connector relays at once.
    static constexpr int maximumRelays = 32;
};
