#pragma once

#include "platform/PlatformError.h"

#include <QString>
#include <QStringList>

#include <optional>

// The file operations of the helper. Failures come back as platform errors, never as exceptions.
class HelperFileManager {
public:
    // Follows symbolic links: a dangling link is no item.
    bool fileExists(const QString& path) const;
    // Removes the item and, for a folder, everything in it, at any depth. Refuses a path that is never
    // removed and one with a symbolic link above the item; a link that is the item goes as a link.
    std::optional<PlatformError> removeItem(const QString& path) const;
    // Direct entries of a folder, hidden ones (names beginning with ".") left out; none when it cannot
    // be listed.
    std::optional<QStringList> contentsOfDirectory(const QString& path) const;

    // The extension after the last point of a name; none for a name whose only point leads it.
    static QString pathExtension(const QString& name);
    static QString deletingPathExtension(const QString& name);
};
