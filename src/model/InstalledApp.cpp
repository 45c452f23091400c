#include "InstalledApp.h"

#include "model/StandardizedPath.h"

bool InstalledApp::isSuppressed(const RelatedFile& file) const {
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
    for (const RelatedFile& file : visibleRelatedFiles()) {
        if (file.isSelected)
            selected.append(file);
    }
    return selected;
}
