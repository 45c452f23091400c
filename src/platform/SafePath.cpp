#include "SafePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

int FileDescriptor::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

namespace SafePath {

namespace {

#ifdef O_PATH
constexpr int searchOnly = O_PATH;
#else
constexpr int searchOnly = O_RDONLY;
#endif

#ifdef Q_OS_DARWIN
constexpr Qt::CaseSensitivity fileNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity fileNameCase = Qt::CaseSensitive;
#endif

QString tr(const char* text) {
    return QCoreApplication::translate("SafePath", text);
}

PlatformError error(Code code, const QString& description) {
    return {errorDomain, code, description};
}

bool isSystemFolder(const QString& path) {
    if (path == QLatin1String("/"))
        return true;
    const QString name = path.mid(1);
    if (name.contains(QLatin1Char('/')))
        return false;
    // The macOS top folders are refused everywhere: this system uses their names on every platform.
    static const QStringList top = {"bin",  "boot",         "dev",     "etc",    "home", "opt", "proc",
                                    "root", "run",          "sbin",    "srv",    "sys",  "tmp", "usr",
                                    "var",  "Applications", "Library", "System", "Users"};
    return name.startsWith(QLatin1String("lib"), fileNameCase) || top.contains(name, fileNameCase);
}

QStringList knownHomeFolders(const QStringList& given) {
    QStringList homes = given;
    homes.append(QDir::homePath());
    static std::mutex database;
    const std::lock_guard lock(database);
    ::setpwent();
    while (const passwd* account = ::getpwent()) {
        if (account->pw_dir && account->pw_dir[0] == '/')
            homes.append(QFile::decodeName(account->pw_dir));
    }
    ::endpwent();
    for (QString& home : homes)
        home = cleaned(home);
    return homes;
}

bool isHomeFolder(const QString& path, const QStringList& homes) {
    for (const char* users : {"/home/", "/Users/"}) {
        const QString prefix = QLatin1String(users);
        if (path.startsWith(prefix, fileNameCase) && path.size() > prefix.size() &&
            !path.mid(prefix.size()).contains(QLatin1Char('/')))
            return true;
    }
    return homes.contains(path, fileNameCase);
}

QString componentPath(const QList<QByteArray>& components, qsizetype count) {
    QByteArray path;
    for (qsizetype i = 0; i < count; ++i)
        path += '/' + components.at(i);
    return path.isEmpty() ? QStringLiteral("/") : QFile::decodeName(path);
}

} // namespace

QString cleaned(const QString& path) {
    QString clean = QDir::cleanPath(path);
    // ".." above the root stays at the root.
    while (clean.startsWith(QLatin1String("/..")) && (clean.size() == 3 || clean.at(3) == QLatin1Char('/')))
        clean = clean.size() == 3 ? QStringLiteral("/") : clean.mid(3);
    return clean;
}

std::optional<PlatformError> refusal(const QString& path, const QStringList& homeFolders) {
    if (path.isEmpty())
        //: Refusal of a removal request without a path
        return error(emptyPath, tr("No path was given, so nothing was removed."));
    if (!path.startsWith(QLatin1Char('/')))
        //: Refusal of a removal request whose path is relative
        return error(relativePath, tr("“%1” is not an absolute path, so nothing was removed.").arg(path));
    const QString clean = cleaned(path);
    if (isSystemFolder(clean))
        //: Refusal to remove the root folder or a top folder of the system
        return error(systemFolder, tr("“%1” is a system folder and is never removed.").arg(clean));
    const QStringList homes = knownHomeFolders(homeFolders);
    if (isHomeFolder(clean, homes))
        //: Refusal to remove a user's home folder
        return error(homeFolder, tr("“%1” is a home folder and is never removed.").arg(clean));
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (clean.mid(slash + 1).compare(QLatin1String("Library"), fileNameCase) == 0 &&
        isHomeFolder(clean.left(slash), homes))
        //: Refusal to remove the Library folder of a user's home folder
        return error(libraryFolder,
                     tr("“%1” is the Library folder of a home folder and is never removed.").arg(clean));
    return std::nullopt;
}

std::optional<QString> localPath(const QUrl& url) {
    if (!url.isLocalFile())
        return std::nullopt;
    // A file URL naming another host is a share elsewhere, not a local item.
    const bool localhost = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (!url.host().isEmpty() && !localhost)
        return std::nullopt;
    const QString path = localhost ? url.path() : url.toLocalFile();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

PlatformError notLocalFileError(const QUrl& url) {
    //: Refusal to remove an item whose address is not a file on this computer
    return error(
        notLocalFile,
        tr("“%1” is not a file on this computer, so nothing was removed.").arg(url.toDisplayString()));
}

namespace {

PlatformError fileError(int number, const QString& path) {
    return PlatformError::fromFileErrno(number, path, PlatformError::FileOperation::write);
}

// Errors name describedPath, the item the caller acts on.
OpenedFolder openFolderFor(const QString& path, Links links, const QString& describedPath) {
    OpenedFolder result;
    const QByteArray native = QFile::encodeName(path);
    if (links == Links::follow) {
        result.folder = FileDescriptor(::open(native.constData(), searchOnly | O_DIRECTORY | O_CLOEXEC));
        if (!result.folder.isValid())
            result.error = fileError(errno, describedPath);
        return result;
    }
    FileDescriptor current(::open("/", searchOnly | O_DIRECTORY | O_CLOEXEC));
    if (!current.isValid()) {
        result.error = fileError(errno, describedPath);
        return result;
    }
    QList<QByteArray> walked;
    for (const QByteArray& component : native.split('/')) {
        if (component.isEmpty())
            continue;
        if (component == "." || component == "..") {
            result.error = fileError(EINVAL, describedPath);
            return result;
        }
        walked.append(component);
        struct stat entry;
        const bool isLink =
            ::fstatat(current.get(), component.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(entry.st_mode);
        const int next = isLink ? -1
                                : ::openat(current.get(), component.constData(),
                                           searchOnly | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int number = errno;
        if (isLink || (next < 0 && number == ELOOP)) {
            //: Refusal to act on a path that passes through a symbolic link; %2 is the link
            result.error =
                error(symbolicLink, tr("“%1” is reached through the symbolic link “%2”, so nothing "
                                       "was removed.")
                                        .arg(describedPath, componentPath(walked, walked.size())));
            return result;
        }
        if (next < 0) {
            result.error = fileError(number, describedPath);
            return result;
        }
        current = FileDescriptor(next);
    }
    result.folder = std::move(current);
    return result;
}

} // namespace

Mount mountOf(const struct statx& st) {
    return {.id = (st.stx_mask & STATX_MNT_ID) ? std::uint64_t(st.stx_mnt_id) : 0,
            .device = makedev(st.stx_dev_major, st.stx_dev_minor)};
}

std::optional<Mount> mountOf(int fd) {
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &st) != 0)
        return std::nullopt;
    return mountOf(st);
}

bool isMissingItem(const PlatformError& error) {
    return (error.domain == PlatformError::cocoaDomain && error.code == PlatformError::fileNoSuchFile) ||
           (error.domain == PlatformError::posixDomain && error.code == ENOTDIR);
}

OpenedFolder openFolder(const QString& path, Links links) {
    return openFolderFor(path, links, path);
}

OpenedParent openParent(const QString& path, Links links) {
    OpenedParent result;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (slash < 0 || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        result.error = fileError(EINVAL, path);
        return result;
    }
    OpenedFolder parent = openFolderFor(slash == 0 ? QStringLiteral("/") : path.left(slash), links, path);
    if (parent.error) {
        result.error = parent.error;
        return result;
    }
    result.folder = std::move(parent.folder);
    result.name = QFile::encodeName(name);
    return result;
}

namespace {

// One folder on the way down. Only the deepest few keep their stream open; a folder above them is
// opened again through ".." when the walk climbs back, and checked to be the same folder.
struct Level {
    DIR* stream = nullptr;
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray name;
    bool removedThisPass = false;
};

// A mount point as the mount table writes it, its octal escapes (\\040 for a blank) undone.
QByteArray unescapedMountPoint(const QByteArray& field) {
    QByteArray point;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool octal = false;
        const int code = field[i] == '\\' ? field.mid(i + 1, 3).toInt(&octal, 8) : 0;
        if (octal && i + 3 < field.size()) {
            point += char(code);
            i += 3;
        } else {
            point += field[i];
        }
    }
    return point;
}

PlatformError mountPointError(const QString& item, const QString& mounted, bool untouched) {
    if (untouched)
        //: Refusal to delete an item that holds a mount point; %2 is the mounted folder
        return error(mountPoint,
                     tr("“%1” holds “%2”, where another volume is mounted, so nothing was removed.")
                         .arg(item, mounted));
    //: Removal stopped at a volume mounted inside the item while it was being removed
    return error(mountPoint,
                 QCoreApplication::translate("SafePath", "“%1” holds “%2”, where another volume is mounted; "
                                                         "nothing on that volume was removed.")
                     .arg(item, mounted));
}

constexpr size_t openLevels = 8;

class TreeRemoval {
public:
    TreeRemoval(int parent, const QString& path)
        : m_parent(parent)
        , m_path(path) {}
    ~TreeRemoval() {
        for (Level& level : m_levels) {
            if (level.stream)
                ::closedir(level.stream);
        }
    }
    TreeRemoval(const TreeRemoval&) = delete;
    TreeRemoval& operator=(const TreeRemoval&) = delete;

    std::optional<PlatformError> run(const QByteArray& name);

private:
    QString pathOf(const char* entry) const {
        QString path = m_path;
        for (size_t i = 1; i < m_levels.size(); ++i)
            path += QLatin1Char('/') + QFile::decodeName(m_levels[i].name);
        if (entry)
            path += QLatin1Char('/') + QFile::decodeName(entry);
        return path;
    }
    PlatformError failure(int number, const char* entry) const {
        return PlatformError::fromFileErrno(number, pathOf(entry), PlatformError::FileOperation::write);
    }
    // Descends into the folder entry of the deepest level, which fd already holds open.
    std::optional<PlatformError> push(int fd, const QByteArray& name, const char* entry);
    std::optional<PlatformError> climb();

    int m_parent;
    QString m_path;
    std::vector<Level> m_levels;
    Mount m_mount; // the item's own
};

std::optional<PlatformError> TreeRemoval::push(int fd, const QByteArray& name, const char* entry) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int number = errno;
        ::close(fd);
        return failure(number, entry);
    }
    // A folder of another mount is never entered: what is there belongs to another volume.
    const std::optional<Mount> mount = mountOf(fd);
    if (!mount || (entry && mount->differsFrom(m_mount))) {
        const int number = mount ? 0 : errno;
        ::close(fd);
        return mount ? mountPointError(m_path, pathOf(entry), false) : failure(number, entry);
    }
    if (!entry)
        m_mount = *mount;
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        const int number = errno;
        ::close(fd);
        return failure(number, entry);
    }
    m_levels.push_back(
        {.stream = stream, .device = st.st_dev, .inode = st.st_ino, .name = name, .removedThisPass = false});
    if (m_levels.size() > openLevels) {
        Level& evicted = m_levels[m_levels.size() - 1 - openLevels];
        if (evicted.stream) {
            ::closedir(evicted.stream);
            evicted.stream = nullptr;
        }
    }
    return std::nullopt;
}

std::optional<PlatformError> TreeRemoval::climb() {
    Level& level = m_levels.back();
    if (m_levels.size() == 1) {
        ::closedir(level.stream);
        level.stream = nullptr;
        const QByteArray name = level.name;
        m_levels.pop_back();
        if (::unlinkat(m_parent, name.constData(), AT_REMOVEDIR) != 0)
            return PlatformError::fromFileErrno(errno, m_path, PlatformError::FileOperation::write);
        return std::nullopt;
    }
    Level& above = m_levels[m_levels.size() - 2];
    if (!above.stream) {
        const int up = ::openat(::dirfd(level.stream), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (up < 0 || ::fstat(up, &st) != 0 || st.st_dev != above.device || st.st_ino != above.inode) {
            if (up >= 0)
                ::close(up);
            //: Removal stopped because a folder was moved while its contents were being removed
            return error(changedDuringRemoval,
                         tr("“%1” was moved while it was being removed; the rest was left in place.")
                             .arg(pathOf(nullptr)));
        }
        above.stream = ::fdopendir(up);
        if (!above.stream) {
            const int number = errno;
            ::close(up);
            return failure(number, nullptr);
        }
    }
    ::closedir(level.stream);
    level.stream = nullptr;
    const QByteArray name = level.name;
    m_levels.pop_back();
    Level& current = m_levels.back();
    if (::unlinkat(::dirfd(current.stream), name.constData(), AT_REMOVEDIR) != 0)
        return failure(errno, name.constData());
    current.removedThisPass = true;
    return std::nullopt;
}

std::optional<PlatformError> TreeRemoval::run(const QByteArray& name) {
    struct stat st;
    if (::fstatat(m_parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return PlatformError::fromFileErrno(errno, m_path, PlatformError::FileOperation::write);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(m_parent, name.constData(), 0) != 0)
            return PlatformError::fromFileErrno(errno, m_path, PlatformError::FileOperation::write);
        return std::nullopt;
    }
    const int top = ::openat(m_parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0)
        return PlatformError::fromFileErrno(errno, m_path, PlatformError::FileOperation::write);
    const std::optional<Mount> above = mountOf(m_parent);
    const std::optional<Mount> own = mountOf(top);
    if (above && own && own->differsFrom(*above)) {
        ::close(top);
        return mountPointError(m_path, m_path, true);
    }
    if (auto error = push(top, name, nullptr))
        return error;

    while (!m_levels.empty()) {
        Level& level = m_levels.back();
        errno = 0;
        const dirent* entry = ::readdir(level.stream);
        if (!entry) {
            if (errno != 0)
                return failure(errno, nullptr);
            // Some file systems skip entries when a folder changes under its stream: a folder is empty
            // only once a whole pass has found nothing left in it.
            if (level.removedThisPass) {
                level.removedThisPass = false;
                ::rewinddir(level.stream);
                continue;
            }
            if (auto error = climb())
                return error;
            continue;
        }
        const char* entryName = entry->d_name;
        if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0)
            continue;
        const int fd = ::dirfd(level.stream);
        level.removedThisPass = true;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat entryStat;
            if (::fstatat(fd, entryName, &entryStat, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                return failure(errno, entryName);
            }
            isFolder = S_ISDIR(entryStat.st_mode);
        }
        if (isFolder) {
            const int child = ::openat(fd, entryName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                const QByteArray childName(entryName);
                if (auto error = push(child, childName, entryName))
                    return error;
                continue;
            }
            if (errno == ENOENT)
                continue;
            // Replaced by a link or a file since it was listed: removed as what it is now.
            if (errno != ENOTDIR && errno != ELOOP)
                return failure(errno, entryName);
        }
        if (::unlinkat(fd, entryName, 0) != 0) {
            if (errno == ENOENT)
                continue;
            if (errno != EISDIR)
                return failure(errno, entryName);
            // It became a folder since it was listed; the next pass descends into it.
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> mountPointWithin(int folder, const QByteArray& name, const QString& path) {
    struct stat st;
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    // The mount table names mounts by their real paths: the item's is its open folder's own.
    char link[PATH_MAX + 1];
    const QByteArray descriptor = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t length = ::readlink(descriptor.constData(), link, sizeof link - 1);
    if (length <= 0 || link[0] != '/')
        return std::nullopt;
    const QByteArray above(link, length);
    const QByteArray item = (above == "/" ? QByteArray() : above) + '/' + name;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QByteArray> found;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray point = unescapedMountPoint(fields[4]);
        const bool inside = point == item || (point.startsWith(item) && point.at(item.size()) == '/');
        if (inside && (!found || point.size() < found->size()))
            found = point;
    }
    if (!found)
        return std::nullopt;
    return path + QFile::decodeName(found->mid(item.size()));
}

std::optional<PlatformError> removeTree(int folder, const QByteArray& name, const QString& path) {
    if (const std::optional<QString> mounted = mountPointWithin(folder, name, path))
        return mountPointError(path, *mounted, true);
    TreeRemoval removal(folder, path);
    return removal.run(name);
}

std::optional<PlatformError> removeItem(const QString& path, Links links) {
    if (auto refused = refusal(path))
        return refused;
    const QString item = cleaned(path);
    const OpenedParent parent = openParent(item, links);
    if (parent.error)
        return parent.error;
    return removeTree(parent.folder.get(), parent.name, item);
}

} // namespace SafePath
