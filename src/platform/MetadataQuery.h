#pragma once

#include <QStringList>

#include <limits>
#include <memory>

// The system's metadata index, asked for the application bundles inside some folders. On Linux there is
// no such index: the stand-in walks the folders itself.
class MetadataQuery {
public:
    virtual ~MetadataQuery() = default;

    // The query the scanner asks; kept in the form the index understands.
    static constexpr const char* applicationBundleQuery =
        "kMDItemContentType = 'com.apple.application-bundle'";

    // Paths of the application bundles found inside the scopes, in the index's order; empty when the
    // query cannot run. Blocks until the results are gathered.
    virtual QStringList applicationBundlePaths(const QStringList& scopes) const = 0;

    // Finds "*.app" folders at any depth of each scope, without entering bundles, hidden folders or
    // symbolic links, listing at most maximumFolders folders in all.
    static std::shared_ptr<const MetadataQuery>
    fileSystemIndex(qsizetype maximumFolders = std::numeric_limits<qsizetype>::max());
    // An index that holds nothing.
    static std::shared_ptr<const MetadataQuery> emptyIndex();
};
