#pragma once

#include "platform/PlatformError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

#include <sys/stat.h>

// A file descriptor that closes itself.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release();

private:
    int m_fd = -1;
};

// Removal that cannot be turned against the system: paths that are never removed, folders opened one
// component at a time without following symbolic links, and trees removed by descriptors at any depth.
namespace SafePath {

inline const QString errorDomain = QStringLiteral("BrivaneVirur.SafePath");

enum Code : qint64 {
    emptyPath = 1,
    relativePath = 2,
    systemFolder = 3,
    homeFolder = 4,
    libraryFolder = 5,
    symbolicLink = 6,
    notLocalFile = 7,
    changedDuringRemoval = 8,
    mountPoint = 9,
};

// The absolute path with "." and ".." resolved lexically and repeated slashes folded; ".." above the root
// stays at the root.
QString cleaned(const QString& path);

// Why the item at path may never be removed, or none. Refused: an empty or relative path, "/", the
// system's top folders, a home folder (of any account, of this process, of homeFolders, or directly
// inside /home or /Users) and the Library folder of one. The path is cleaned lexically first, so
// "/usr/.." is "/".
std::optional<PlatformError> refusal(const QString& path, const QStringList& homeFolders = {});

// The local path of a file URL; none for any other URL, which no remover acts on.
std::optional<QString> localPath(const QUrl& url);
PlatformError notLocalFileError(const QUrl& url);

enum class Links { follow, refuse };

struct OpenedFolder {
    FileDescriptor folder;
    std::optional<PlatformError> error;
};

struct OpenedParent {
    FileDescriptor folder;
    QByteArray name; // the item's own name inside folder
    std::optional<PlatformError> error;
};

// The folder at an absolute, clean path. With Links::refuse it is opened from "/" one component at a
// time and a component that is a symbolic link fails with a text naming it. Errors name path.
OpenedFolder openFolder(const QString& path, Links links);
// The folder holding the item at an absolute, clean path, opened as openFolder does; the item itself
// is neither opened nor followed.
OpenedParent openParent(const QString& path, Links links);

// The mount an item belongs to: the mount's id where the kernel tells it, and the device, so that a
// bind mount of a folder of the same volume counts as another mount too.
struct Mount {
    std::uint64_t id = 0; // 0: not told
    dev_t device = 0;
    bool differsFrom(const Mount& other) const {
        return device != other.device || (id && other.id && id != other.id);
    }
};
// Of an open item, or of what statx told with STATX_MNT_ID asked for.
std::optional<Mount> mountOf(int fd);
Mount mountOf(const struct statx& st);

// Whether an error of openFolder, openParent or removeTree says that the item is not there.
bool isMissingItem(const PlatformError& error);

// Removes the item named name inside folder: a folder with everything in it, descending by descriptors
// with a bounded number of them open whatever the depth; a symbolic link is removed as a link, never
// followed. Stops at the first entry that cannot be removed and fails with its error; path is the
// item's own, for the texts. Never leaves the item's own mount: an item that is or holds a mount point
// fails, naming the mounted folder, before anything of it is removed; one mounted while the removal
// runs stops it before anything below that mount point is touched.
std::optional<PlatformError> removeTree(int folder, const QByteArray& name, const QString& path);

// The mount point at or below the item named name inside folder, as path would name it; none when the
// item holds none or the mount table cannot be read.
std::optional<QString> mountPointWithin(int folder, const QByteArray& name, const QString& path);

// Removes the item at path, cleaned lexically, as removeTree does, unless refusal refuses the path; the
// folders above it are opened as openParent opens them.
std::optional<PlatformError> removeItem(const QString& path, Links links);

} // namespace SafePath
