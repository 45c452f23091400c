#include "PrivilegedItemRemover.h"

#include "helper/HelperError.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/DeletionMode.h"
#include "model/StandardizedPath.h"
#include "platform/SafePath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

PlatformError fileError(int error, const QString& path) {
    return PlatformError::fromFileErrno(error, path, PlatformError::FileOperation::write);
}

// Whether the item exists, its last link followed as the platform's file-exists test does; the
// folders above it are never followed.
bool itemExists(const SafePath::OpenedParent& parent) {
    struct stat st;
    return ::fstatat(parent.folder.get(), parent.name.constData(), &st, 0) == 0 ||
           (errno != ENOENT && errno != ENOTDIR && errno != ELOOP);
}

PlatformError trashError(const PlatformError& cause) {
    return {PrivilegedItemRemover::trashErrorDomain, cause.code, cause.localizedDescription};
}

// The folder name inside parent as a real folder of the user: made (theirs, mode 0700) when missing,
// refused when it is a link, no folder or someone else's.
std::optional<PlatformError> openUserFolder(int parent, const char* name, const ConsoleUser& user,
                                            const QString& path, FileDescriptor* folder) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name, flags);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
            return fileError(errno, path);
        created = true;
        fd = ::openat(parent, name, flags);
    }
    const auto notTheUsers = [&] {
        return PlatformError{PrivilegedItemRemover::trashErrorDomain, EPERM,
                             QStringLiteral("“%1” is not a folder of %2, so nothing was moved to the Trash.")
                                 .arg(path, user.name)};
    };
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? notTheUsers() : fileError(errno, path);
    *folder = FileDescriptor(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fileError(errno, path);
    if (created && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && st.st_uid != user.uid) {
        // Made by root for the user: it must be theirs, and private, or they could not use their Trash.
        const passwd* account = ::getpwuid(uid_t(user.uid));
        if (::fchown(fd, uid_t(user.uid), account ? account->pw_gid : gid_t(-1)) != 0)
            return fileError(errno, path);
        st.st_uid = uid_t(user.uid);
    }
    if (created && ::fchmod(fd, 0700) != 0)
        return fileError(errno, path);
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid_t(user.uid))
        return notTheUsers();
    return std::nullopt;
}

QByteArray trashInfo(const QString& originalPath) {
    return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QFile::encodeName(originalPath), "/") +
           "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + '\n';
}

bool writeAll(int fd, const QByteArray& bytes) {
    QFile file;
    return file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// Moves without replacing anything: EEXIST when the destination name was taken meanwhile.
int renameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
#else
    struct stat st;
    if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
#endif
}

} // namespace

PrivilegedItemRemover::PrivilegedItemRemover(ConsoleUserProvider consoleUser, HelperToolPaths tools)
    : m_consoleUser(consoleUser)
    , m_cleaner(std::move(consoleUser), std::move(tools)) {}

HelperReply PrivilegedItemRemover::removeItem(const QString& path, const QString& deletionModeRawValue,
                                              const std::optional<QByteArray>& footprintData) const {
    // Refused before anything is looked at: nothing of the request runs, not even its cleanup.
    if (const std::optional<PlatformError> refused = refusal(path))
        return {false, refused->localizedDescription};
    const QString item = standardizedPath(path);
    std::optional<HelperRemovalFootprint> footprint;
    if (footprintData)
        footprint = AppRemovalFootprint::fromPropertyList(*footprintData);

    {
        const SafePath::OpenedParent parent = SafePath::openParent(item, SafePath::Links::refuse);
        if (parent.error && !SafePath::isMissingItem(*parent.error))
            return {false, parent.error->localizedDescription};
        if (parent.error || !itemExists(parent))
            return {true, QStringLiteral("File already removed.")};
    }
    const std::optional<DeletionMode> mode = fromRawValue<DeletionMode>(deletionModeRawValue);
    if (!mode)
        return {false, localizedDescription(HelperError::invalidDeletionMode)};

    if (footprint)
        m_cleaner.cleanUpRegisteredItems(*footprint);

    const ProtectedContainerKind kind = protectedContainerKind(item);
    const bool inContainer = kind != ProtectedContainerKind::none;
    std::optional<PlatformError> error;
    if (inContainer)
        error = removeProtectedContainer(item);
    else if (*mode == DeletionMode::deleteImmediately)
        error = m_fileManager.removeItem(item);
    else
        error = moveToConsoleUserTrash(item);

    if (!error) {
        if (*mode == DeletionMode::deleteImmediately)
            return {true, QStringLiteral("Removed permanently.")};
        return {true, inContainer ? QStringLiteral("Removed protected container directly.")
                                  : QStringLiteral("Moved to Trash.")};
    }

    using Protocol = PrivilegedFileRemovalXPCProtocol;
    switch (protectedContainerKind(item)) {
    case ProtectedContainerKind::groupContainer:
        return {false, footprint ? Protocol::protectedGroupContainerBusy
                                 : Protocol::protectedGroupContainerRemovalFailed};
    case ProtectedContainerKind::appContainer:
        return {false, footprint ? Protocol::protectedAppContainerBusy
                                 : Protocol::protectedAppContainerRemovalFailed};
    case ProtectedContainerKind::none:
        break;
    }
    if (*mode == DeletionMode::moveToTrash &&
        (error->domain == trashErrorDomain ||
         error->localizedDescription.toLower().contains(QLatin1String(".trash"))))
        return {false, Protocol::trashUnavailable};
    return {false, error->localizedDescription};
}

ProtectedContainerKind
PrivilegedItemRemover::protectedContainerKind(const QString& standardizedItemPath) const {
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return ProtectedContainerKind::none;
    const QString home = user->homeDirectory;
    const auto isContainer = [&](const QString& containersFolder) {
        const std::optional<QString> root = containerRoot(standardizedItemPath, containersFolder);
        return root && m_fileManager.fileExists(*root + QLatin1Char('/') + containerMetadataFileName);
    };
    if (isContainer(home + QStringLiteral("/Library/Containers")))
        return ProtectedContainerKind::appContainer;
    if (isContainer(home + QStringLiteral("/Library/Group Containers")))
        return ProtectedContainerKind::groupContainer;
    return ProtectedContainerKind::none;
}

std::optional<QString> PrivilegedItemRemover::containerRoot(const QString& path,
                                                            const QString& containersFolder) {
    const QString prefix = standardizedPath(containersFolder) + QLatin1Char('/');
    const QString itemPath = standardizedPath(path);
    if (!itemPath.startsWith(prefix))
        return std::nullopt;
    const QStringList pieces = itemPath.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    QString folder = containersFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + pieces.first();
}

std::optional<PlatformError> PrivilegedItemRemover::removeProtectedContainer(const QString& path) const {
    using namespace std::chrono_literals;
    std::optional<PlatformError> error = m_fileManager.removeItem(path);
    for (const auto pause : {200ms, 400ms}) {
        if (!error || !isPermissionError(*error))
            return error;
        std::this_thread::sleep_for(pause);
        error = m_fileManager.removeItem(path);
    }
    return error;
}

std::optional<PlatformError> PrivilegedItemRemover::refusal(const QString& path) const {
    const std::optional<ConsoleUser> user = m_consoleUser();
    const QString home = user ? standardizedPath(user->homeDirectory) : QString();
    if (auto refused = SafePath::refusal(path, home.isEmpty() ? QStringList() : QStringList{home}))
        return refused;
    const QString item = standardizedPath(path);
    if (item.startsWith(QLatin1String("/Applications/")) ||
        (user && home.startsWith(QLatin1Char('/')) && item.startsWith(home + QLatin1Char('/'))))
        return std::nullopt;
    return PlatformError{outsideErrorDomain, 1,
                         QStringLiteral("“%1” is outside /Applications and the signed-in user’s home folder, "
                                        "so Admin Helper did not remove it.")
                             .arg(item)};
}

std::optional<PlatformError> PrivilegedItemRemover::moveToConsoleUserTrash(const QString& path) const {
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return toPlatformError(HelperError::missingConsoleUser);
    const SafePath::OpenedParent item = SafePath::openParent(path, SafePath::Links::refuse);
    if (item.error)
        return item.error;

    // The freedesktop Trash, ~/.local/share/Trash, every level opened without following a link.
    const QString home = standardizedPath(user->homeDirectory);
    SafePath::OpenedFolder homeFolder = SafePath::openFolder(home, SafePath::Links::refuse);
    if (homeFolder.error)
        return trashError(*homeFolder.error);
    FileDescriptor level = std::move(homeFolder.folder);
    QString levelPath = home;
    for (const char* name : {".local", "share", "Trash"}) {
        levelPath += QLatin1Char('/') + QLatin1String(name);
        FileDescriptor next;
        if (auto error = openUserFolder(level.get(), name, *user, levelPath, &next))
            return trashError(*error);
        level = std::move(next);
    }
    FileDescriptor files;
    FileDescriptor info;
    if (auto error =
            openUserFolder(level.get(), "files", *user, levelPath + QStringLiteral("/files"), &files))
        return trashError(*error);
    if (auto error = openUserFolder(level.get(), "info", *user, levelPath + QStringLiteral("/info"), &info))
        return trashError(*error);

    const QString fileName = QFile::decodeName(item.name);
    for (qint64 n = 0;; ++n) {
        const QByteArray candidate = QFile::encodeName(trashCandidate(fileName, n));
        struct stat st;
        if (::fstatat(files.get(), candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT)
            return trashError(fileError(errno, levelPath + QStringLiteral("/files")));
        // The information file reserves the name; whoever makes it first owns the name.
        const QByteArray infoName = candidate + ".trashinfo";
        const FileDescriptor infoFile(::openat(info.get(), infoName.constData(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.isValid()) {
            if (errno == EEXIST)
                continue;
            return trashError(fileError(errno, levelPath + QStringLiteral("/info")));
        }
        const passwd* account = ::getpwuid(uid_t(user->uid));
        const bool written = writeAll(infoFile.get(), trashInfo(path));
        if (!written ||
            ::fchown(infoFile.get(), uid_t(user->uid), account ? account->pw_gid : gid_t(-1)) != 0) {
            const int error = written ? errno : EIO;
            ::unlinkat(info.get(), infoName.constData(), 0);
            return trashError(fileError(error, levelPath + QStringLiteral("/info")));
        }
        if (renameWithoutReplacing(item.folder.get(), item.name.constData(), files.get(),
                                   candidate.constData()) == 0)
            return std::nullopt;
        const int error = errno;
        ::unlinkat(info.get(), infoName.constData(), 0);
        if (error == EEXIST)
            continue;
        PlatformError failure = fileError(error, path);
        failure.localizedDescription = QStringLiteral("“%1” couldn’t be moved to the Trash. %2")
                                           .arg(fileName, failure.localizedDescription);
        return trashError(failure);
    }
}

QString PrivilegedItemRemover::trashCandidate(const QString& fileName, qint64 n) {
    if (n == 0)
        return fileName;
    const QString extension = HelperFileManager::pathExtension(fileName);
    QString candidate =
        HelperFileManager::deletingPathExtension(fileName) + QLatin1Char(' ') + QString::number(n);
    if (!extension.isEmpty())
        candidate += QLatin1Char('.') + extension;
    return candidate;
}
