/*
 * Checks each item of an uninstall against its file-access metadata and reports the protected
 * ones. inspect standardizes and deduplicates the URLs, sorts them by code points, then asks the
 * shared reader about each in that order. permissionFailureMessage runs the same per-item check
 * again to word a removal that failed.
 */
#include "UninstallAccessInspector.h"

#include "model/StandardizedPath.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

UninstallAccessInspector::UninstallAccessInspector(
    std::shared_ptr<const FileAccessMetadataReading> metadataReader)
    : m_metadataReader(std::move(metadataReader)) {}

UninstallPreflight UninstallAccessInspector::inspect(const QList<QUrl>& urls) const {
    QList<QUrl> inspected;
    QSet<QString> seen;
    for (const QUrl& url : urls) {
        const QUrl standardized = standardizedFileUrl(url);
        const QString path = standardized.toLocalFile();
        // Duplicates are compared by local path after standardizing, so two spellings of one item
        // are inspected once, the first kept.
        if (seen.contains(path))
            continue;
        seen.insert(path);
        inspected.append(standardized);
    }
    // Plain code-point order, no locale.
    std::stable_sort(inspected.begin(), inspected.end(), [](const QUrl& a, const QUrl& b) {
        return a.toLocalFile().toUcs4() < b.toLocalFile().toUcs4();
    });

    UninstallPreflight preflight;
    preflight.inspectedURLs = inspected;
    for (const QUrl& url : std::as_const(inspected)) {
        // The protected items come out in the same sorted order as inspectedURLs.
        if (auto issue = protectedFileIssue(url))
            preflight.protectedItems.append(std::move(*issue));
    }
    return preflight;
}

std::optional<ProtectedFileIssue> UninstallAccessInspector::protectedFileIssue(const QUrl& url) const {
    const FileAccessMetadata metadata = m_metadataReader->readMetadata(url);
    if (!metadata.isProtected())
        return std::nullopt;
    return ProtectedFileIssue::make(url, metadata);
}

QString UninstallAccessInspector::permissionFailureMessage(const QUrl& url,
                                                           const PlatformError& error) const {
    if (!isPermissionError(error))
        return error.localizedDescription;
    // Only a permission error whose item still reads as protected points the user at the helper;
    // any other permission error wraps the platform's own description.
    if (const auto issue = protectedFileIssue(url))
        //: Detailed permission failure shown in uninstall results
        return QCoreApplication::translate(
                   "UninstallAccessInspector",
                   "Permission denied: %1 Enable Admin Helper in Settings to remove protected apps.")
            .arg(issue->protectionReasons());
    //: Generic detailed permission failure shown in uninstall results
    return QCoreApplication::translate("UninstallAccessInspector", "Permission denied: %1")
        .arg(error.localizedDescription);
}
