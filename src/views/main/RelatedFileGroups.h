#pragma once

#include "model/RelatedFile.h"

#include <QList>

// The leftovers of one kind, in the order the leftover list shows them.
struct RelatedFileGroup {
    FileType type = FileType::helper;
    QList<RelatedFile> files;

    qint64 selectedCount() const;
    // Every file counts, selected or not.
    qint64 groupSize() const;
};

// Groups by kind, ordered by the kinds' display names; inside a group by full path. Both orders use the
// user's locale without regard to case and keep ties in the order of files.
QList<RelatedFileGroup> relatedFileGroups(const QList<RelatedFile>& files);
