#include "FreedesktopTrash.h"

#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char infoSuffix[] = ".trashinfo";
constexpr qsizetype infoSuffixLength = sizeof infoSuffix - 1;
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#ifdef O_PATH
constexpr int searchOnly = O_PATH;
#else
constexpr int searchOnly = O_RDONLY;
#endif

QString tr(const char* text) {
    return QCoreApplication::translate("FreedesktopTrash", text);
}

PlatformError trashError(qint64 code, const QString& itemName, const QString& reason) {
    //: A move to the Trash that failed because of the Trash; %2 says what is wrong with it
    return {FreedesktopTrash::errorDomain, code,
            tr("“%1” couldn’t be moved to the Trash: %2").arg(itemName, reason)};
}

// Why the Trash folder at folder could not take the item.
PlatformError folderError(int error, const QString& itemName, const QString& folder) {
    switch (error) {
    case EACCES:
    case EPERM:
        return trashError(error, itemName,
                          tr("you don’t have permission to change the Trash folder “%1”.").arg(folder));
    case EROFS:
        return trashError(error, itemName, tr("the Trash folder “%1” is on a read-only volume.").arg(folder));
    case ENOSPC:
    case EDQUOT:
        return trashError(error, itemName,
                          tr("there is no room left on the volume of the Trash folder “%1”.").arg(folder));
    default:
        return trashError(error, itemName,
                          tr("the Trash folder “%1” cannot be used (%2).")
                              .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
    }
}

std::optional<passwd> account(quint32 uid, std::vector<char>& buffer) {
    passwd entry{};
    passwd* found = nullptr;
    buffer.resize(16384);
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return entry;
}

QString accountName(quint32 uid) {
    std::vector<char> buffer;
    const std::optional<passwd> entry = account(uid, buffer);
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

gid_t groupOf(quint32 uid) {
    std::vector<char> buffer;
    const std::optional<passwd> entry = account(uid, buffer);
    return entry ? entry->pw_gid : gid_t(-1);
}

struct Owner {
    QString name;
    quint32 uid;
};

PlatformError notTheOwners(const QString& folder, const Owner& owner) {
    //: A Trash folder that is a link, no folder or not the user's own; nothing is moved into it
    return {FreedesktopTrash::errorDomain, EPERM,
            tr("“%1” is not a folder of %2, so nothing was moved to the Trash.").arg(folder, owner.name)};
}

// Makes the folder name inside parent with the file-system identity of uid on this thread, so that the
// kernel makes it theirs: nothing is given away by name, where a folder swapped in meanwhile would be
// given instead. The identity is set back before this returns. 0 or the errno.
int makeFolderAs(int parent, const QByteArray& name, quint32 uid) {
    if (::geteuid() != 0 || uid == 0)
        return ::mkdirat(parent, name.constData(), 0700) == 0 ? 0 : errno;
    const gid_t found = groupOf(uid);
    const gid_t group = found == gid_t(-1) ? gid_t(uid) : found;
    const gid_t previousGid = gid_t(::setfsgid(group));
    const uid_t previousUid = uid_t(::setfsuid(uid_t(uid)));
    // Both answer with the previous identity whether they changed it or not: asked again, they tell.
    const bool changed = gid_t(::setfsgid(group)) == group && uid_t(::setfsuid(uid_t(uid))) == uid_t(uid);
    const int result = !changed ? EPERM : ::mkdirat(parent, name.constData(), 0700) == 0 ? 0 : errno;
    ::setfsuid(previousUid);
    ::setfsgid(previousGid);
    return result;
}

// The folder name inside parent as a real folder of the owner: made (theirs, mode 0700) when missing,
// refused when it is a link, no folder, someone else's or, with mustBePrivate, open to others.
std::optional<PlatformError> openOwnersFolder(int parent, const QByteArray& name, const Owner& owner,
                                              const QString& path, bool mustBePrivate,
                                              const QString& itemName, FileDescriptor* folder) {
    int fd = ::openat(parent, name.constData(), folderFlags);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        const int made = makeFolderAs(parent, name, owner.uid);
        created = made == 0;
        if (!created && made != EEXIST)
            return folderError(made, itemName, path);
        fd = ::openat(parent, name.constData(), folderFlags);
    }
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? notTheOwners(path, owner)
                                                  : folderError(errno, itemName, path);
    *folder = FileDescriptor(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return folderError(errno, itemName, path);
    // Whatever is at the name now must be the owner's: a folder swapped in after the mkdir is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid_t(owner.uid))
        return notTheOwners(path, owner);
    // The mode of the folder just made, whatever the umask left of it; by descriptor, on the folder
    // that was checked.
    if (created && (st.st_mode & 07777) != 0700) {
        if (::fchmod(fd, 0700) != 0)
            return folderError(errno, itemName, path);
        st.st_mode = S_IFDIR | 0700;
    }
    if (mustBePrivate && (st.st_mode & 07777) != 0700)
        return notTheOwners(path, owner);
    return std::nullopt;
}

// The open file fd as /proc shows it: a link to the file itself, whatever its name.
QByteArray procPath(int fd) {
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Writes the information file under name in folder, whole and synced before the name appears, so that
// no reader and no crash ever sees it empty or in part. 0 on success, EEXIST when the name is taken,
// else the errno.
int writeInfoFile(int folder, const QByteArray& name, const QByteArray& bytes, quint32 owner) {
    // Without a name until it is complete; linked in through /proc, since a name would outlive a crash.
    const bool unnamed = ::access("/proc/self/fd", X_OK) == 0;
    int fd = unnamed ? ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    QByteArray temporary;
    if (fd < 0) {
        if (unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
        // The file system keeps no unnamed files: a hidden name that no Trash reader takes for an item.
        for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
            temporary = ".trashinfo-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
            fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
            if (fd < 0 && errno != EEXIST)
                return errno;
        }
        if (fd < 0)
            return EAGAIN;
    }
    const FileDescriptor file(fd);
    int error = AtomicFile::writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error == 0 && ::geteuid() != uid_t(owner) && ::fchown(fd, uid_t(owner), groupOf(owner)) != 0)
        error = errno;
    if (error == 0) {
        const int linked =
            temporary.isEmpty()
                ? ::linkat(AT_FDCWD, procPath(fd).constData(), folder, name.constData(), AT_SYMLINK_FOLLOW)
                : ::linkat(folder, temporary.constData(), folder, name.constData(), 0);
        if (linked != 0)
            error = errno;
    }
    if (!temporary.isEmpty())
        ::unlinkat(folder, temporary.constData(), 0);
    return error;
}

// An information file left without its item, by a move cut off between the two (a killed process), is
// removed by the next move into that Trash. Moves of this program hold the information folder's lock
// shared from their information file to their item's move, and the sweep takes it exclusively or not
// at all; a move by another program is spared while its information file is younger than this.
constexpr int foreignMoveSeconds = 10;

void removeOrphanedInfoFiles(int info, int files) {
    const int listing = ::openat(info, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* stream = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!stream) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(infoSuffix) || name.size() == infoSuffixLength || name.startsWith('.'))
            continue;
        struct stat st;
        if (::fstatat(files, name.chopped(infoSuffixLength).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT)
            continue;
        if (::fstatat(info, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtime > foreignMoveSeconds)
            ::unlinkat(info, name.constData(), 0);
    }
    ::closedir(stream);
}

// The sweep when no other move of this program is under way, then the shared hold for this move. A
// sweep under way elsewhere ends soon; should the lock not come, the move goes on without it, its
// information file being young.
void sweepAndHold(int info, int files) {
    if (::flock(info, LOCK_EX | LOCK_NB) == 0)
        removeOrphanedInfoFiles(info, files);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(info, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;
        ::usleep(10000);
    }
}

// Moves without replacing anything: EEXIST when the destination name was taken meanwhile.
int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to) {
#ifdef RENAME_NOREPLACE
    // EINVAL: a file system that cannot refuse to replace; checked by hand below.
    const int renamed = ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
    if (renamed == 0 || errno != EINVAL)
        return renamed;
#endif
    struct stat st;
    if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
}

// Where the folder open as fd is, as the kernel names it: its own path, links resolved.
std::optional<QByteArray> realPath(int fd) {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink(procPath(fd).constData(), buffer, sizeof buffer - 1);
    if (n <= 0 || buffer[0] != '/' || n >= ssize_t(sizeof buffer - 1))
        return std::nullopt;
    return QByteArray(buffer, n);
}

// The top folder of the volume that holds the folder open as folder, whose path is path; relative is
// then the path of the folder below the top folder, empty for the top folder itself.
std::optional<int> topFolder(int folder, const QByteArray& path, FileDescriptor* top, QByteArray* relative) {
    FileDescriptor current(::openat(folder, ".", searchOnly | O_DIRECTORY | O_CLOEXEC));
    struct stat here;
    if (!current.isValid() || ::fstat(current.get(), &here) != 0)
        return errno;
    QByteArray currentPath = path;
    while (currentPath != "/") {
        FileDescriptor up(::openat(current.get(), "..", searchOnly | O_DIRECTORY | O_CLOEXEC));
        struct stat above;
        if (!up.isValid() || ::fstat(up.get(), &above) != 0)
            return errno;
        if (above.st_dev != here.st_dev)
            break;
        current = std::move(up);
        here = above;
        const qsizetype slash = currentPath.lastIndexOf('/');
        currentPath = slash <= 0 ? QByteArray("/") : currentPath.left(slash);
    }
    *top = std::move(current);
    *relative = path.mid(currentPath == "/" ? 1 : currentPath.size() + 1);
    return std::nullopt;
}

} // namespace

FreedesktopTrash::FreedesktopTrash(QString accountName, quint32 uid, QString base, QStringList levels,
                                   SafePath::Links baseLinks)
    : m_accountName(std::move(accountName))
    , m_uid(uid)
    , m_base(std::move(base))
    , m_levels(std::move(levels))
    , m_baseLinks(baseLinks) {}

FreedesktopTrash FreedesktopTrash::ofCurrentUser() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty())
        QDir().mkpath(dataHome); // a failure shows when the Trash is opened
    const quint32 uid = ::geteuid();
    // The data folder and the links above it are the user's own.
    return FreedesktopTrash(accountName(uid), uid,
                            dataHome.isEmpty() ? dataHome : SafePath::cleaned(dataHome),
                            {QStringLiteral("Trash")}, SafePath::Links::follow);
}

FreedesktopTrash FreedesktopTrash::inHome(const QString& accountName, quint32 uid, const QString& home) {
    return FreedesktopTrash(accountName, uid, SafePath::cleaned(home),
                            {QStringLiteral(".local"), QStringLiteral("share"), QStringLiteral("Trash")},
                            SafePath::Links::refuse);
}

std::optional<PlatformError> FreedesktopTrash::moveToTrash(const QString& path, SafePath::Links links) const {
    const auto itemError = [&](int error) {
        return PlatformError::fromFileErrno(error, path, PlatformError::FileOperation::write);
    };
    const SafePath::OpenedParent item = SafePath::openParent(path, links);
    if (item.error)
        return item.error;
    const QString itemName = QFile::decodeName(item.name);
    struct stat parentStat;
    struct stat itemStat;
    if (::fstatat(item.folder.get(), item.name.constData(), &itemStat, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(item.folder.get(), &parentStat) != 0)
        return itemError(errno);
    const Owner owner{m_accountName, m_uid};

    SafePath::OpenedFolder base = SafePath::openFolder(m_base, m_baseLinks);
    if (base.error)
        return trashError(base.error->code, itemName, base.error->localizedDescription);
    struct stat baseStat;
    if (::fstat(base.folder.get(), &baseStat) != 0)
        return folderError(errno, itemName, m_base);

    FileDescriptor trash;
    QString trashPath;
    QByteArray recordedPath;
    if (baseStat.st_dev == parentStat.st_dev) {
        trash = std::move(base.folder);
        trashPath = m_base;
        for (const QString& level : m_levels) {
            trashPath += QLatin1Char('/') + level;
            FileDescriptor next;
            if (auto error = openOwnersFolder(trash.get(), QFile::encodeName(level), owner, trashPath, false,
                                              itemName, &next))
                return error;
            trash = std::move(next);
        }
        recordedPath = QFile::encodeName(path);
    } else {
        // Another volume: its own Trash in its top folder, which takes the item without copying it.
        const std::optional<QByteArray> parentPath = realPath(item.folder.get());
        FileDescriptor top;
        QByteArray relative;
        if (!parentPath)
            return trashError(ENOENT, itemName, tr("the volume holding it cannot be found."));
        if (const auto error = topFolder(item.folder.get(), *parentPath, &top, &relative))
            return folderError(*error, itemName, QFile::decodeName(*parentPath));
        recordedPath = relative.isEmpty() ? item.name : QByteArray(relative + '/' + item.name);
        const QString topPath = QFile::decodeName(parentPath->left(parentPath->size() - relative.size()));
        const QString topPrefix = topPath.endsWith(QLatin1Char('/')) ? topPath : topPath + QLatin1Char('/');
        const QByteArray uid = QByteArray::number(m_uid);
        struct stat shared;
        if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
            (shared.st_mode & S_ISVTX)) {
            const FileDescriptor sharedTrash(::openat(top.get(), ".Trash", folderFlags));
            trashPath = topPrefix + QStringLiteral(".Trash/") + QString::fromLatin1(uid);
            if (!sharedTrash.isValid() ||
                openOwnersFolder(sharedTrash.get(), uid, owner, trashPath, true, itemName, &trash))
                trash = FileDescriptor();
        }
        if (!trash.isValid()) {
            trashPath = topPrefix + QStringLiteral(".Trash-") + QString::fromLatin1(uid);
            if (auto error =
                    openOwnersFolder(top.get(), ".Trash-" + uid, owner, trashPath, true, itemName, &trash))
                return error;
        }
    }

    FileDescriptor files;
    FileDescriptor info;
    const QString filesPath = trashPath + QStringLiteral("/files");
    const QString infoPath = trashPath + QStringLiteral("/info");
    if (auto error = openOwnersFolder(trash.get(), "files", owner, filesPath, false, itemName, &files))
        return error;
    if (auto error = openOwnersFolder(trash.get(), "info", owner, infoPath, false, itemName, &info))
        return error;
    // Found out before anything moves, so that the failure names the Trash and not the item.
    for (const auto& [folder, folderPath] :
         {std::pair{files.get(), filesPath}, std::pair{info.get(), infoPath}}) {
        if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
            return folderError(errno, itemName, folderPath);
    }
    // Held until info is closed, after the item has moved.
    sweepAndHold(info.get(), files.get());
    const long nameMax = ::fpathconf(info.get(), _PC_NAME_MAX);
    const QByteArray record = FreedesktopTrash::info(recordedPath, QDateTime::currentDateTime());

    for (qint64 n = 0; n < maximumCandidates; ++n) {
        const QByteArray candidate = candidateName(item.name, n, nameMax > 0 ? qsizetype(nameMax) : 255);
        struct stat st;
        if (::fstatat(files.get(), candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT)
            return folderError(errno, itemName, filesPath);
        // The information file comes first and reserves the name: whoever links it first owns it.
        const QByteArray infoName = candidate + infoSuffix;
        const int written = writeInfoFile(info.get(), infoName, record, m_uid);
        if (written == EEXIST)
            continue;
        if (written != 0)
            return folderError(written, itemName, infoPath);
        if (::fsync(info.get()) != 0) {
            const int error = errno;
            ::unlinkat(info.get(), infoName.constData(), 0);
            return folderError(error, itemName, infoPath);
        }
        if (renameWithoutReplacing(item.folder.get(), item.name.constData(), files.get(),
                                   candidate.constData()) == 0)
            return std::nullopt;
        const int error = errno;
        ::unlinkat(info.get(), infoName.constData(), 0);
        if (error == EEXIST)
            continue;
        if (error == EXDEV)
            return trashError(error, itemName,
                              tr("it is on another volume than the Trash folder “%1”.").arg(filesPath));
        return itemError(error);
    }
    return trashError(EEXIST, itemName,
                      tr("the Trash folder “%1” already holds too many items of that name.").arg(filesPath));
}

QByteArray FreedesktopTrash::candidateName(const QByteArray& name, qint64 n, qsizetype maximumNameLength) {
    // The extension follows the last point, unless that point leads the name or ends it.
    const qsizetype point = name.lastIndexOf('.');
    const bool hasExtension = point > 0 && point < name.size() - 1;
    const QByteArray number = n == 0 ? QByteArray() : ' ' + QByteArray::number(n);
    QByteArray stem = hasExtension ? name.left(point) : name;
    QByteArray tail = number + (hasExtension ? name.mid(point) : QByteArray());
    const qsizetype room = maximumNameLength - infoSuffixLength;
    if (stem.size() + tail.size() <= room)
        return stem + tail;
    // Too long for its information file. An extension that leaves little room goes with the stem.
    if (tail.size() > room / 2) {
        stem = name;
        tail = number;
    }
    qsizetype cut = room - tail.size();
    // Never inside a UTF-8 sequence: back up over continuation bytes to the start of a character.
    while (cut > 0 && (uchar(stem.at(cut)) & 0xC0) == 0x80)
        --cut;
    return stem.left(cut) + tail;
}

QByteArray FreedesktopTrash::info(const QByteArray& path, const QDateTime& deletionDate) {
    return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") +
           "\nDeletionDate=" + deletionDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + '\n';
}
