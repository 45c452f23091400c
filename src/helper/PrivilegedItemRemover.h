#pragma once

#include "helper/HelperFileManager.h"
#include "helper/HelperReply.h"
#include "helper/ProtectedContainerKind.h"
#include "helper/RegisteredItemCleaner.h"
#include "platform/ConsoleUser.h"
#include "platform/PlatformError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Removes one item as root: into the console user's Trash or for good. Items inside sandbox and group
// containers are always deleted directly. A request with the application's footprint first cleans its
// registered items.
class PrivilegedItemRemover {
public:
    explicit PrivilegedItemRemover(ConsoleUserProvider consoleUser, HelperToolPaths tools = {});

    HelperReply removeItem(const QString& path, const QString& deletionModeRawValue,
                           const std::optional<QByteArray>& footprintData) const;

    ProtectedContainerKind protectedContainerKind(const QString& standardizedItemPath) const;
    static std::optional<QString> containerRoot(const QString& path, const QString& containersFolder);
    // Retries a permission failure after 0.2 s and again after 0.4 s.
    std::optional<PlatformError> removeProtectedContainer(const QString& path) const;
    std::optional<PlatformError> moveToConsoleUserTrash(const QString& path) const;
    static QString uniqueTrashDestination(const QString& fileName, const QString& trashFolder);

    static inline const QString containerMetadataFileName =
        QStringLiteral(".com.apple.containermanagerd.metadata.plist");

private:
    std::optional<PlatformError> ensureTrashFolder(const ConsoleUser& user, const QString& trashFolder) const;

    ConsoleUserProvider m_consoleUser;
    RegisteredItemCleaner m_cleaner;
    HelperFileManager m_fileManager;
};
