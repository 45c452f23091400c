/*
 * Turns errno values into PlatformErrors shaped like the platform's own. File errors that have a
 * Cocoa code get that domain and a sentence naming the item; the rest stay in the POSIX domain
 * with strerror's text. isPermissionError recognises such errors by domain and code, and falls
 * back to the wording of the description.
 */
#include "PlatformError.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// Uses the last path component. A path with none, such as one ending in a slash, is named whole.
QString itemName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

PlatformError PlatformError::fromPosix(int error) {
    return {posixDomain, error, QString::fromLocal8Bit(std::strerror(error))};
}

PlatformError PlatformError::fromFileErrno(int error, const QString& path, FileOperation operation) {
    const QString name = itemName(path);
    const bool writing = operation == FileOperation::write;
    // Only these four errno values map to Cocoa codes. EACCES and EPERM pick the read or write
    // code by operation, while ENOENT and EROFS give the same code either way.
    switch (error) {
    case ENOENT:
        return {cocoaDomain, fileNoSuchFile, QStringLiteral("The file “%1” doesn’t exist.").arg(name)};
    case EACCES:
    case EPERM:
        if (writing)
            return {cocoaDomain, fileWriteNoPermission,
                    QStringLiteral("You don’t have permission to change “%1”.").arg(name)};
        return {
            cocoaDomain, fileReadNoPermission,
            QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.")
                .arg(name)};
    case EROFS:
        return {cocoaDomain, fileWriteVolumeReadOnly,
                QStringLiteral("The volume holding “%1” is read-only.").arg(name)};
    default: {
        // strerror's text is decoded from the locale's encoding; for example, EIO while reading
        // "x.plist" gives "“x.plist” couldn’t be read: Input/output error.".
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        return {posixDomain, error,
                QStringLiteral("“%1” couldn’t be %2: %3.")
                    .arg(name, writing ? QStringLiteral("changed") : QStringLiteral("read"), reason)};
    }
    }
}

bool isPermissionError(const PlatformError& error) {
    if (error.domain == PlatformError::posixDomain && (error.code == EACCES || error.code == EPERM))
        return true;
    if (error.domain == PlatformError::cocoaDomain && (error.code == PlatformError::fileReadNoPermission ||
                                                       error.code == PlatformError::fileWriteNoPermission ||
                                                       error.code == PlatformError::fileWriteVolumeReadOnly))
        return true;
    // Errors from any other domain or code are matched by their wording, ignoring case, so a
    // "Permission denied" message from any source counts.
    const QString description = error.localizedDescription.toLower();
    return description.contains(QLatin1String("permission denied")) ||
           description.contains(QLatin1String("operation not permitted"));
}
