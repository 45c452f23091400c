#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// The variant tree of a binary property list ("bplist00"), read from its objects as its trailer lays
// them out. Every object is checked to lie within the list, the graph to be shallow enough and, with
// each reference copied out, small enough before anything is converted.
class PropertyListBinaryReader {
public:
    // None, with the reason in error, when the bytes are no such list or break one of the bounds: the
    // expansion is bounded by expandedLimit (see PropertyList::expandedLimit).
    static std::optional<QVariant> read(const QByteArray& bytes, qint64 expandedLimit, QString& error);
};
