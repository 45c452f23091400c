#pragma once

#include "platform/PlatformError.h"
#include "platform/SafePath.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A small file that is only ever replaced as a whole, by writers that take turns: while an AtomicFile
// lives it holds the file's advisory lock (flock on the hidden ".<name>.lock" beside it), so that a
// writer can read, change and write the file without losing another writer's change. Readers need no
// lock: they see the old file or the new one, never a part.
class AtomicFile {
public:
    // How long a writer waits for another to give up the lock without the file being replaced
    // meanwhile: a process that holds it that long has stopped or hangs, and this save fails instead of
    // waiting with it. While others save one after another, the wait goes on.
    static constexpr int lockWaitMilliseconds = 2000;

    // Waits for the lock, at most lockWaitMs past the last replacement of the file that it saw; the
    // folder is made when missing.
    explicit AtomicFile(const QString& path, int lockWaitMs = lockWaitMilliseconds);

    // Why the lock could not be taken; none once it is held.
    const std::optional<PlatformError>& lockError() const { return m_lockError; }

    // Writes bytes to a new file beside the old one, syncs it and renames it over path, so that the old
    // file stays exactly as it was unless the whole new one is on disk; the failure says why. A link at
    // path to a regular file is written through, any other link is replaced itself. Temporary files of
    // an earlier save that did not finish (a killed process) are removed first.
    std::optional<PlatformError> replace(const QByteArray& bytes);

    // Writes all of bytes to fd, going on after short writes; 0 or the errno.
    static int writeAll(int fd, const QByteArray& bytes);

    // The names of the lock file and of a temporary file of the file named name.
    static QByteArray lockName(const QByteArray& name) { return '.' + name + ".lock"; }
    static QByteArray temporaryPrefix(const QByteArray& name) { return '.' + name + ".saving-"; }

private:
    QString m_path;
    FileDescriptor m_lock;
    std::optional<PlatformError> m_lockError;
};
