#pragma once

#include "cleanup/FileAccessMetadataReading.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// Reads ownership from the item's own attributes (a symbolic link is not followed), the App Store
// markers and the container that holds the item, fresh on every call.
class DefaultFileAccessMetadataReader : public FileAccessMetadataReading {
public:
    // The current user's home folder.
    DefaultFileAccessMetadataReader();
    explicit DefaultFileAccessMetadataReader(const QUrl& homeDirectoryURL);

    FileAccessMetadata readMetadata(const QUrl& url) const override;

    QUrl homeDirectoryURL() const { return m_homeDirectoryURL; }

    bool hasAppStoreMarkers(const QUrl& url) const;
    std::optional<SandboxContainerKind> containerKind(const QUrl& url) const;

    // The folder directly below root that holds the item (or is the item); none when the item does not
    // lie below root.
    static std::optional<QUrl> containerDirectory(const QUrl& item, const QUrl& root);

    // The names of the item's extended attributes; a Linux "user.N" is reported as N.
    static QSet<QString> extendedAttributeNames(const QString& path);

    static inline const QString appStoreAttribute = QStringLiteral("com.apple.appstore.storefront");
    static inline const QString containerMetadataFileName =
        QStringLiteral(".com.apple.containermanagerd.metadata.plist");

private:
    QUrl m_homeDirectoryURL;
};
