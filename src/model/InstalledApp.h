#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/RelatedFile.h"
#include "model/Shared.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSet>

#include <optional>

// One application bundle, identified by the standardized path of its bundle.
struct InstalledApp {
    QString id;
    QString name;
    QString bundleID;
    QUrl path;
    std::optional<QString> version;
    QImage icon;
    qint64 size = -1;
    std::optional<QDateTime> installedAt;
    bool isAppleApp = false;
    Shared<AppRemovalFootprint> removalFootprint;
    QList<RelatedFile> relatedFiles;
    QSet<QString> suppressedRelatedFilePaths;

    bool isSuppressed(const RelatedFile& file) const;
    QList<RelatedFile> visibleRelatedFiles() const;
    QList<RelatedFile> selectedRelatedFiles() const;

    // The same record: equal in every field the views and the view model read, leftovers by position
    // with their identifiers and selected flags. The icon is left out, as a rescan decodes a new image
    // of the same picture; so is the footprint, which follows from the bundle. Use it to tell whether a
    // copy changed; == tells whether it is the same application.
    bool sameContent(const InstalledApp& other) const;
    // The same content and the very same icon image, for views that draw the icon: copies of one image
    // share a cache key, so only a new image counts as a change.
    bool drawsAs(const InstalledApp& other) const {
        return sameContent(other) && icon.cacheKey() == other.icon.cacheKey();
    }

    // Identity: lists and sets treat an updated copy as the same application.
    friend bool operator==(const InstalledApp& a, const InstalledApp& b) { return a.id == b.id; }
};

inline size_t qHash(const InstalledApp& app, size_t seed = 0) {
    return qHash(app.id, seed);
}

// A list of records whose copies share each record until one copy edits it (Shared::edit): lists of
// thousands, filtered and handed to the views at every change, cost one count per record to copy.
using SharedApps = QList<Shared<InstalledApp>>;

// The position of the first record with this id, or -1.
inline qsizetype indexOfID(const SharedApps& list, const QString& id) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i)->id == id)
            return i;
    }
    return -1;
}
