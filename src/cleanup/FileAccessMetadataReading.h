#pragma once

#include "cleanup/FileAccessMetadata.h"

#include <QUrl>

// A replaceable reader of the ownership and protection markers of one item. It never fails.
class FileAccessMetadataReading {
public:
    virtual ~FileAccessMetadataReading() = default;
    virtual FileAccessMetadata readMetadata(const QUrl& url) const = 0;
};
