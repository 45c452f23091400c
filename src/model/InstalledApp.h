#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/RelatedFile.h"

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
    AppRemovalFootprint removalFootprint;
    QList<RelatedFile> relatedFiles;
    QSet<QString> suppressedRelatedFilePaths;

    bool isSuppressed(const RelatedFile& file) const;
    QList<RelatedFile> visibleRelatedFiles() const;
    QList<RelatedFile> selectedRelatedFiles() const;

    friend bool operator==(const InstalledApp& a, const InstalledApp& b) { return a.id == b.id; }
};

inline size_t qHash(const InstalledApp& app, size_t seed = 0) {
    return qHash(app.id, seed);
}
