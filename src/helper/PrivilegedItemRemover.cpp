#include "PrivilegedItemRemover.h"

#include "helper/HelperError.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/DeletionMode.h"
#include "model/StandardizedPath.h"
#include "platform/FreedesktopTrash.h"
#include "platform/SafePath.h"

#include <QStringList>

#include <cerrno>
#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace {

// Whether the item exists, its last link followed as the platform's file-exists test does; the
// folders above it are never followed.
bool itemExists(const SafePath::OpenedParent& parent) {
    struct stat st;
    return ::fstatat(parent.folder.get(), parent.name.constData(), &st, 0) == 0 ||
           (errno != ENOENT && errno != ENOTDIR && errno != ELOOP);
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

    // Another volume mounted inside the item is no busy container: the reply names the mounted folder.
    if (error->domain == SafePath::errorDomain && error->code == SafePath::mountPoint)
        return {false, error->localizedDescription};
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
        (error->domain == FreedesktopTrash::errorDomain ||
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
    return FreedesktopTrash::inHome(user->name, user->uid, standardizedPath(user->homeDirectory))
        .moveToTrash(path, SafePath::Links::refuse);
}
