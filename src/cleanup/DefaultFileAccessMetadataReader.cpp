/*
 * Collects the ownership and protection facts about one item, and sets none of the failure flags.
 * The owner comes from lstat and the system account and group databases. App Store management is
 * recognized by an extended attribute or a Wrapper metadata file. The container kind is decided by
 * finding the folder directly below the home's Containers or Group Containers root that holds the
 * item, then checking it for the container metadata file. Any part that cannot be read stays
 * absent or false.
 */
#include "DefaultFileAccessMetadataReader.h"

#include "model/StandardizedPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace {

QUrl folderUrl(const QUrl& base, const QString& relative) {
    return QUrl::fromLocalFile(QDir(base.toLocalFile()).filePath(relative) + QLatin1Char('/'));
}

// Uses stat, which follows links, so a link whose target is missing counts as not existing.
bool fileExists(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

std::optional<QString> accountName(uid_t uid) {
    // The lookup gets a fixed 16384-byte buffer with no retry: an entry that needs more makes the
    // call fail, and the name stays absent.
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

std::optional<QString> groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry;
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->gr_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->gr_name);
}

} // namespace

DefaultFileAccessMetadataReader::DefaultFileAccessMetadataReader()
    : DefaultFileAccessMetadataReader(QUrl::fromLocalFile(QDir::homePath())) {}

DefaultFileAccessMetadataReader::DefaultFileAccessMetadataReader(const QUrl& homeDirectoryURL)
    : m_homeDirectoryURL(standardizedFileUrl(homeDirectoryURL)) {}

FileAccessMetadata DefaultFileAccessMetadataReader::readMetadata(const QUrl& url) const {
    const QUrl item = standardizedFileUrl(url);
    const QString path = item.toLocalFile();
    FileAccessMetadata metadata;
    struct stat st;
    // lstat reports a link's own owner, not its target's; if it fails, all three owner fields stay
    // absent, while the App Store and container checks still run.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        metadata.ownerAccountName = accountName(st.st_uid);
        metadata.ownerGroupName = groupName(st.st_gid);
        metadata.ownerAccountID = quint32(st.st_uid);
    }
    metadata.isAppStoreManaged = hasAppStoreMarkers(item);
    metadata.sandboxContainerKind = containerKind(item);
    return metadata;
}

bool DefaultFileAccessMetadataReader::hasAppStoreMarkers(const QUrl& url) const {
    const QString path = standardizedPath(url);
    if (extendedAttributeNames(path).contains(appStoreAttribute))
        return true;
    // Without the attribute, a Wrapper/iTunesMetadata.plist inside the item also marks it.
    return fileExists(path + QStringLiteral("/Wrapper/iTunesMetadata.plist"));
}

std::optional<SandboxContainerKind> DefaultFileAccessMetadataReader::containerKind(const QUrl& url) const {
    // The roots are tried in order, and the first whose holding folder has the metadata file
    // decides; app containers therefore come before group containers.
    const std::pair<const char*, SandboxContainerKind> roots[] = {
        {"Library/Containers", SandboxContainerKind::appContainer},
        {"Library/Group Containers", SandboxContainerKind::groupContainer},
    };
    for (const auto& [relative, kind] : roots) {
        const auto folder = containerDirectory(url, folderUrl(m_homeDirectoryURL, QLatin1String(relative)));
        if (folder && fileExists(QDir(folder->toLocalFile()).filePath(containerMetadataFileName)))
            return kind;
    }
    return std::nullopt;
}

std::optional<QUrl> DefaultFileAccessMetadataReader::containerDirectory(const QUrl& item, const QUrl& root) {
    const QString itemPath = standardizedPath(item);
    const QString rootPath = standardizedPath(root);
    // The slash keeps a sibling such as ".../ContainersX" from matching; the root itself also
    // fails, because its path lacks the trailing slash.
    const QString prefix = rootPath + QLatin1Char('/');
    if (!itemPath.startsWith(prefix))
        return std::nullopt;
    // For example, ".../Containers/com.x.app/Data/f" gives pieces [com.x.app, Data, f], so the
    // holding folder is ".../Containers/com.x.app/".
    const QStringList pieces = itemPath.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return folderUrl(root, pieces.first());
}

QSet<QString> DefaultFileAccessMetadataReader::extendedAttributeNames(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // First asks for the size of the list: an item with no attributes, or a failed call, gives an
    // empty set.
    const ssize_t needed = ::listxattr(native.constData(), nullptr, 0);
    if (needed < 1)
        return {};
    QByteArray buffer(needed, '\0');
    // The list can change between the two calls; a list that grew past the buffer makes this call
    // fail, and the result is empty.
    const ssize_t length = ::listxattr(native.constData(), buffer.data(), size_t(buffer.size()));
    if (length < 1)
        return {};
    static const QByteArray userNamespace = QByteArrayLiteral("user.");
    QSet<QString> names;
    // Names are separated by NUL, so the final NUL yields an empty piece, which is skipped.
    for (const QByteArray& piece : buffer.left(qMin(qsizetype(length), buffer.size())).split('\0')) {
        if (piece.isEmpty())
            continue;
        // A name that is not valid UTF-8 is dropped, not reported in damaged form.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString name = decoder(piece);
        if (decoder.hasError())
            continue;
        // Linux keeps attributes in namespaces; macOS names live in the user one.
        if (piece.startsWith(userNamespace) && piece.size() > userNamespace.size())
            name = name.mid(userNamespace.size());
        // The set holds a name once, even when the "user." form and the plain form of it appear
        // together.
        names.insert(name);
    }
    return names;
}
