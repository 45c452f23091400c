#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// The variant tree of an XML property list, read in one pass: libplist 2.2's XML reader takes time that
// grows with the square of a dictionary's keys, seconds for an information property list of a few
// megabytes, and reads some values otherwise than this reader does.
class PropertyListXmlReader {
public:
    // UTF-8 text with or without a byte-order mark, or UTF-16 text with or without one, as XML 1.0
    // allows; none, with the reason in error, when it is not a property list.
    static std::optional<QVariant> read(const QByteArray& bytes, QString& error);
};
