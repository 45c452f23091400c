#include "PrivilegedItemRemover.h"

#include "helper/HelperError.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/DeletionMode.h"
#include "model/StandardizedPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

PrivilegedItemRemover::PrivilegedItemRemover(ConsoleUserProvider consoleUser, HelperToolPaths tools)
    : m_consoleUser(consoleUser)
    , m_cleaner(std::move(consoleUser), std::move(tools)) {}

HelperReply PrivilegedItemRemover::removeItem(const QString& path, const QString& deletionModeRawValue,
                                              const std::optional<QByteArray>& footprintData) const {
    const QString item = standardizedPath(path);
    std::optional<HelperRemovalFootprint> footprint;
    if (footprintData)
        footprint = AppRemovalFootprint::fromPropertyList(*footprintData);

    if (!m_fileManager.fileExists(item))
        return {true, QStringLiteral("File already removed.")};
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
        error->localizedDescription.toLower().contains(QLatin1String(".trash")))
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

std::optional<PlatformError> PrivilegedItemRemover::moveToConsoleUserTrash(const QString& path) const {
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return toPlatformError(HelperError::missingConsoleUser);
    const QString trash = QDir::cleanPath(user->homeDirectory + QStringLiteral("/.Trash"));
    if (std::optional<PlatformError> error = ensureTrashFolder(*user, trash))
        return error;
    const QString destination = uniqueTrashDestination(QFileInfo(path).fileName(), trash);
    return m_fileManager.moveItem(path, destination);
}

std::optional<PlatformError> PrivilegedItemRemover::ensureTrashFolder(const ConsoleUser& user,
                                                                      const QString& trashFolder) const {
    const QByteArray native = QFile::encodeName(trashFolder);
    struct stat existing;
    if (::stat(native.constData(), &existing) == 0)
        return std::nullopt;
    const auto failure = [&](int error) {
        return PlatformError::fromFileErrno(error, trashFolder, PlatformError::FileOperation::write);
    };
    if (!QDir().mkpath(QFileInfo(trashFolder).path()))
        return failure(errno ? errno : EACCES);
    // Made by root for the user: it must be theirs, and private, or they could not use their Trash.
    if (::mkdir(native.constData(), 0700) != 0)
        return failure(errno);
    const passwd* account = ::getpwuid(uid_t(user.uid));
    const gid_t group = account ? account->pw_gid : gid_t(-1);
    if (::chown(native.constData(), uid_t(user.uid), group) != 0 || ::chmod(native.constData(), 0700) != 0) {
        const int error = errno;
        ::rmdir(native.constData());
        return failure(error);
    }
    return std::nullopt;
}

QString PrivilegedItemRemover::uniqueTrashDestination(const QString& fileName, const QString& trashFolder) {
    const QString folder =
        trashFolder.endsWith(QLatin1Char('/')) ? trashFolder : trashFolder + QLatin1Char('/');
    const QString stem = HelperFileManager::deletingPathExtension(fileName);
    const QString extension = HelperFileManager::pathExtension(fileName);
    QString candidate = folder + fileName;
    for (qint64 n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
        candidate = folder + stem + QLatin1Char(' ') + QString::number(n);
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
    }
    return candidate;
}
