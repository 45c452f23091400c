#pragma once

#include "platform/SafePath.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

// Reads files as a user would: with that user's file-system identity (uid, gid and supplementary
// groups), so that root shows nothing the user could not read, and without following a symbolic link
// at any component below the folder a path is given in. The identity is taken only by a thread of the
// reader's own, which gives it back before it ends: the threads that serve other requests never see it.
class UserFileReader {
public:
    struct Identity {
        uid_t uid = uid_t(-1);
        gid_t gid = gid_t(-1);
        std::vector<gid_t> groups;
    };
    // A file as it was read: its bytes, and the device and inode of the descriptor they came from, so
    // that what is done with the file later can be bound to that very file.
    struct File {
        QByteArray bytes;
        dev_t device = 0;
        ino_t inode = 0;
    };
    struct Opened {
        FileDescriptor file;
        dev_t device = 0;
        ino_t inode = 0;
        // 0, an errno value (ELOOP: a link below the folder; EFBIG: over the limit), or notRegular.
        int error = 0;
    };
    static constexpr int notRegular = -1;

    // The account's identity from the password and group databases; none when it has no entry.
    static std::optional<Identity> identityOf(uid_t uid);

    explicit UserFileReader(Identity identity);
    // The reader of the account uid: its identity, or its uid alone (its gid the same number, no other
    // group) when the databases do not know it, which reads less, never more.
    static UserFileReader forUser(uid_t uid);

    // Runs work on a thread of its own that has the user's file-system identity (in a process that is
    // not root's, its own). False when the thread cannot be started or cannot take the identity (work
    // did not run), or when work threw.
    bool runAsUser(const std::function<void()>& work) const;

    // The regular file at relativePath inside folder, read whole when it is at most maximumSize bytes.
    // Opened as the user on a thread of the reader's own.
    std::optional<File> read(const QString& folder, const QString& relativePath, qint64 maximumSize,
                             int* error = nullptr) const;

    // The same on the calling thread with the identity it has: for work that runAsUser runs. The folder
    // is opened from "/" one component at a time, no link followed, then each component of relativePath
    // ("." and ".." refused) the same way; anything but a regular file at the end is refused unopened.
    static Opened openBelow(const QString& folder, const QString& relativePath);
    static std::optional<File> readBelow(const QString& folder, const QString& relativePath,
                                         qint64 maximumSize, int* error = nullptr);

private:
    Identity m_identity;
};
