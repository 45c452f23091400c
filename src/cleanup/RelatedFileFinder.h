#pragma once

#include "model/FileType.h"
#include "model/InstalledApp.h"
#include "model/LeftoverSearchPaths.h"
#include "model/OtherApplication.h"
#include "model/RelatedFile.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class OtherApplicationsIndex;
class SizeCalculator;

// Finds and sizes the leftovers of one application among the direct entries of the Library search
// folders. Keeps nothing between searches; several may run at once. A search that outlives its finder
// still finishes, and finds nothing in the folders it had not started on.
class RelatedFileFinder {
public:
    struct SearchRoot {
        FileType type;
        QUrl url;
        friend bool operator==(const SearchRoot&, const SearchRoot&) = default;
    };
    // Called on the main thread once per finished folder with the fraction done and the folder's name.
    using Progress = std::function<void(double fraction, const QString& text)>;
    // Set by the caller to stop the search early; it then returns what it has sized so far.
    using CancellationFlag = std::shared_ptr<const std::atomic<bool>>;

    explicit RelatedFileFinder(std::shared_ptr<SizeCalculator> sizeCalculator,
                               LeftoverSearchPaths searchPaths = defaultLeftoverSearchPaths());
    ~RelatedFileFinder();
    RelatedFileFinder(const RelatedFileFinder&) = delete;
    RelatedFileFinder& operator=(const RelatedFileFinder&) = delete;

    // libraryURL is the Library folder that access was granted to, if any. Start it on the thread
    // whose event loop is to collect the results (the main thread). Never fails: what cannot be read
    // is not found. Of the application only its footprint is used. otherApplications are the
    // applications the scan found (this one among them or not): an item that another claims more closely
    // is theirs and not found; one that another claims as closely, or that is found only through what
    // another carries too, is found unselected, with their names.
    QCoro::Task<QList<RelatedFile>>
    findRelatedFiles(const InstalledApp& app, std::optional<QUrl> libraryURL, Progress progress = {},
                     CancellationFlag cancellation = {},
                     std::shared_ptr<const OtherApplicationsIndex> otherApplications = {}) const {
        return findRelatedFiles(app.removalFootprint, std::move(libraryURL), std::move(progress),
                                std::move(cancellation), std::move(otherApplications));
    }
    // The same for a footprint alone; a program that needs no application record (and none of its
    // image libraries) calls this.
    QCoro::Task<QList<RelatedFile>> findRelatedFiles(AppRemovalFootprint footprint,
                                                     std::optional<QUrl> libraryURL, Progress progress = {},
                                                     CancellationFlag cancellation = {},
                                                     std::shared_ptr<const OtherApplicationsIndex>
                                                         otherApplications = {}) const;

    // The existing folders of the table, in the order they are searched and numbered.
    QList<SearchRoot> searchRoots(const std::optional<QUrl>& libraryURL) const;

    static QUrl resolveSearchPath(const QString& path, const std::optional<QUrl>& libraryURL);
    // Drops every record that lies inside another one; shorter paths first.
    static QList<RelatedFile> removeNestedFiles(const QList<RelatedFile>& records);
    // By kind (display name), then by path; localized and case-insensitive, stable.
    static void sortInLeftoverOrder(QList<RelatedFile>& records);

    struct Services;

private:
    std::shared_ptr<const Services> m_services; // children hold it weakly
};
