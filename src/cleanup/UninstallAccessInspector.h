#pragma once

#include "cleanup/FileAccessMetadataReading.h"
#include "cleanup/UninstallPreflight.h"
#include "platform/PlatformError.h"

#include <memory>

// Decides which items of an uninstall the signed-in user may not remove alone, and words why. Copies
// share only the reader, which holds nothing that changes.
class UninstallAccessInspector {
public:
    explicit UninstallAccessInspector(std::shared_ptr<const FileAccessMetadataReading> metadataReader);

    const std::shared_ptr<const FileAccessMetadataReading>& metadataReader() const {
        return m_metadataReader;
    }

    // The caller passes the application bundle first, then the selected leftovers.
    UninstallPreflight inspect(const QList<QUrl>& urls) const;
    std::optional<ProtectedFileIssue> protectedFileIssue(const QUrl& url) const;

    // The reason stored with an item that a removal failed to remove; reads the item again.
    QString permissionFailureMessage(const QUrl& url, const PlatformError& error) const;

    static bool isPermissionError(const PlatformError& error) { return ::isPermissionError(error); }

private:
    std::shared_ptr<const FileAccessMetadataReading> m_metadataReader;
};
