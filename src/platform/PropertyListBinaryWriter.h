#pragma once

#include <QByteArray>
#include <QVariant>

// A variant tree as a binary property list ("bplist00") that PropertyList::read gives back exactly:
// integers over the whole signed and unsigned 64-bit ranges, dates as double seconds to the
// millisecond, every UTF-16 code unit of a string, UIDs. Equal strings are written once.
class PropertyListBinaryWriter {
public:
    // Empty when the tree holds a type or a value that the list cannot carry back (see PropertyList).
    static QByteArray write(const QVariant& value);
};
