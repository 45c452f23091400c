#pragma once

#include "model/FileType.h"

#include <QUrl>
#include <QUuid>

// One leftover of an application, identified by the UUID it was given when found.
struct RelatedFile {
    QUuid id = QUuid::createUuid();
    QUrl url;
    FileType type = FileType::helper;
    qint64 size = 0;
    bool isSelected = true;

    friend bool operator==(const RelatedFile& a, const RelatedFile& b) { return a.id == b.id; }
};

inline size_t qHash(const RelatedFile& file, size_t seed = 0) {
    return qHash(file.id, seed);
}
