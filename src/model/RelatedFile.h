#pragma once

#include "model/FileType.h"

#include <QStringList>
#include <QUrl>
#include <QUuid>

// One leftover of an application, identified by the UUID it was given when found.
struct RelatedFile {
    QUuid id = QUuid::createUuid();
    QUrl url;
    FileType type = FileType::helper;
    qint64 size = 0;
    bool isSelected = true;
    // The names of the other listed applications that may own it too, sorted; empty unless the item
    // is contested, in which case it is found unselected and stays so under "Select All".
    QStringList alsoMatches;

    friend bool operator==(const RelatedFile& a, const RelatedFile& b) { return a.id == b.id; }
};

inline size_t qHash(const RelatedFile& file, size_t seed = 0) {
    return qHash(file.id, seed);
}
