/*
 * Chooses what the leftover section shows for one app, from its related files, whether a scan has
 * finished and whether a scan is running.
 */
#include "LeftoverBody.h"

#include <algorithm>

LeftoverBody leftoverBody(const InstalledApp& app, bool isScanned, bool isFindingRelatedFiles) {
    if (app.relatedFiles.isEmpty()) {
        // An empty list after a scan gives nothingFound even while a rescan runs.
        if (isScanned)
            return LeftoverBody::nothingFound;
        return isFindingRelatedFiles ? LeftoverBody::scanning : LeftoverBody::hint;
    }
    // A non-empty list whose files are all suppressed gives allHidden, not nothingFound.
    const bool anyVisible = std::any_of(app.relatedFiles.begin(), app.relatedFiles.end(),
                                        [&](const RelatedFile& file) { return !app.isSuppressed(file); });
    return anyVisible ? LeftoverBody::list : LeftoverBody::allHidden;
}
