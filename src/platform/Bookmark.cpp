/*
 * Makes and resolves folder bookmarks stored as a binary property list of an absolute path with
 * the device and inode that stat reported for it. Resolving reads the list back, type-checks each
 * field, stats the path again and marks the result stale when the device or inode differ.
 * Non-local URLs and malformed data give the corruptData error, while stat failures give an error
 * built from errno. Opening the scope only checks that the folder is a directory the effective
 * user may read and enter, and closing it does nothing.
 */
#include "Bookmark.h"

#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString pathKey = QStringLiteral("path");
const QString deviceKey = QStringLiteral("device");
const QString inodeKey = QStringLiteral("inode");

PlatformError corruptData() {
    return {PlatformError::cocoaDomain, Bookmark::corruptDataCode,
            QCoreApplication::translate("Bookmark", "The bookmark data isn’t in the correct format.")};
}

// Relative local paths are resolved against the current directory, and cleanPath drops "." and
// ".." parts, so "/a/./b/../c" becomes "/a/c".
QString absolutePath(const QUrl& url) {
    return QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
}

} // namespace

Bookmark::Creation Bookmark::create(const QUrl& url) {
    if (!url.isLocalFile())
        return {{}, corruptData()};
    const QString path = absolutePath(url);
    // stat follows symbolic links, so a bookmark of a link records the device and inode of its
    // target.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {{}, PlatformError::fromFileErrno(errno, path, PlatformError::FileOperation::read)};
    // Device and inode are stored as qint64 so that they read back as LongLong, the type resolve
    // insists on.
    const QVariantMap fields{
        {pathKey, path},
        {deviceKey, qint64(st.st_dev)},
        {inodeKey, qint64(st.st_ino)},
    };
    const QByteArray data = PropertyList::writeBinary(fields);
    // An empty result from the writer is taken as a failure.
    if (data.isEmpty())
        return {{}, corruptData()};
    return {data, std::nullopt};
}

Bookmark::Resolution Bookmark::resolve(const QByteArray& data) {
    const auto root = PropertyList::read(data);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return {.error = corruptData()};
    const QVariantMap fields = root->toMap();
    const QVariant path = fields.value(pathKey);
    const QVariant device = fields.value(deviceKey);
    const QVariant inode = fields.value(inodeKey);
    // A relative path is refused, so a resolution never depends on the current directory.
    if (path.typeId() != QMetaType::QString || !path.toString().startsWith(QLatin1Char('/')) ||
        device.typeId() != QMetaType::LongLong || inode.typeId() != QMetaType::LongLong)
        return {.error = corruptData()};

    const QString itemPath = path.toString();
    struct stat st;
    if (::stat(QFile::encodeName(itemPath).constData(), &st) != 0)
        return {.error = PlatformError::fromFileErrno(errno, itemPath, PlatformError::FileOperation::read)};
    // Stale only when something exists at the path but is another item; a missing item gives an
    // error, not a stale bookmark.
    const bool stale = qint64(st.st_dev) != device.toLongLong() || qint64(st.st_ino) != inode.toLongLong();
    return {.url = QUrl::fromLocalFile(itemPath), .isStale = stale, .error = std::nullopt};
}

bool Bookmark::startAccessingSecurityScopedResource(const QUrl& url) {
    if (!url.isLocalFile())
        return false;
    const QByteArray native = QFile::encodeName(absolutePath(url));
    struct stat st;
    // AT_EACCESS checks with the effective IDs; R_OK and X_OK together are what listing and
    // entering the folder need.
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::faccessat(AT_FDCWD, native.constData(), R_OK | X_OK, AT_EACCESS) == 0;
}

void Bookmark::stopAccessingSecurityScopedResource(const QUrl&) {
    // Reading a folder needs no scope here; there is nothing to close.
}
