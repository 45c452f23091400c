#pragma once

#include "platform/PlatformError.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

// Security-scoped bookmarks of folders. The bytes are our own: a binary property list of the item's
// path, device and inode. A bookmark is stale when the item at the path is no longer the one it was
// made of; the scope opens when the folder can be read.
class Bookmark {
public:
    struct Creation {
        QByteArray data; // empty on failure
        std::optional<PlatformError> error;
    };
    struct Resolution {
        QUrl url; // empty on failure
        bool isStale = false;
        std::optional<PlatformError> error;
    };

    static Creation create(const QUrl& url);
    static Resolution resolve(const QByteArray& data);

    static bool startAccessingSecurityScopedResource(const QUrl& url);
    static void stopAccessingSecurityScopedResource(const QUrl& url);

    // The error code of bytes that are not a bookmark ("the data isn't in the correct format").
    static constexpr qint64 corruptDataCode = 259;
};
