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
// registered items. Acts only inside /Applications and the console user's home folder, never on a path
// that passes through a symbolic link and never on a folder that must not be removed.
class PrivilegedItemRemover {
public:
    explicit PrivilegedItemRemover(ConsoleUserProvider consoleUser, HelperToolPaths tools = {});

    HelperReply removeItem(const QString& path, const QString& deletionModeRawValue,
                           const std::optional<QByteArray>& footprintData) const;

    ProtectedContainerKind protectedContainerKind(const QString& standardizedItemPath) const;
    static std::optional<QString> containerRoot(const QString& path, const QString& containersFolder);
    // Retries a permission failure after 0.2 s and again after 0.4 s.
    std::optional<PlatformError> removeProtectedContainer(const QString& path) const;
    // Into the console user's freedesktop Trash: the home Trash (~/.local/share/Trash), or the Trash of
    // the item's own volume.
    std::optional<PlatformError> moveToConsoleUserTrash(const QString& path) const;
    // Why the helper will not act on path at all; none when it may.
    std::optional<PlatformError> refusal(const QString& path) const;

    static inline const QString containerMetadataFileName =
        QStringLiteral(".com.apple.containermanagerd.metadata.plist");
    static inline const QString outsideErrorDomain =
        QStringLiteral("BrivaneDodevHelper.OutsideAllowedFolders");

private:
    ConsoleUserProvider m_consoleUser;
    RegisteredItemCleaner m_cleaner;
    HelperFileManager m_fileManager;
};
