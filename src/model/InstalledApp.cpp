/*
 * Filters an application's related files by its suppressed paths and their selection, and compares
 * two records field by field to tell whether a copy changed.
 */
#include "InstalledApp.h"

#include "model/StandardizedPath.h"

#include <algorithm>

bool InstalledApp::isSuppressed(const RelatedFile& file) const {
    // The empty check skips standardizing the file's URL for the common record with nothing
    // suppressed.
    return !suppressedRelatedFilePaths.isEmpty() &&
           suppressedRelatedFilePaths.contains(standardizedPath(file.url));
}

QList<RelatedFile> InstalledApp::visibleRelatedFiles() const {
    QList<RelatedFile> visible;
    for (const RelatedFile& file : relatedFiles) {
        if (!isSuppressed(file))
            visible.append(file);
    }
    return visible;
}

QList<RelatedFile> InstalledApp::selectedRelatedFiles() const {
    QList<RelatedFile> selected;
    // A suppressed file stays out even when its selected flag is set.
    for (const RelatedFile& file : visibleRelatedFiles()) {
        if (file.isSelected)
            selected.append(file);
    }
    return selected;
}

bool InstalledApp::sameContent(const InstalledApp& other) const {
    // Leftovers match on identifier and selection only; the four-iterator std::equal also fails
    // lists of different lengths.
    const auto sameLeftover = [](const RelatedFile& a, const RelatedFile& b) {
        return a.id == b.id && a.isSelected == b.isSelected;
    };
    // Equal URLs need no standardizing, and they are the common case.
    return id == other.id && name == other.name && bundleID == other.bundleID && version == other.version &&
           size == other.size && installedAt == other.installedAt && isAppleApp == other.isAppleApp &&
           suppressedRelatedFilePaths == other.suppressedRelatedFilePaths &&
           std::equal(relatedFiles.cbegin(), relatedFiles.cend(), other.relatedFiles.cbegin(),
                      other.relatedFiles.cend(), sameLeftover) &&
           (path == other.path || standardizedFileUrl(path) == standardizedFileUrl(other.path));
}
