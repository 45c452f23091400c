#pragma once

#include "platform/RegularFile.h"

#include <QByteArray>
#include <QVariant>

#include <optional>

// Property lists as QVariant trees: QVariantMap (dictionary), QVariantList (array), QString, bool,
// qint64, double, QByteArray (data) and QDateTime (date).
class PropertyList {
public:
    // Reads an XML or a binary property list. None when the bytes are not a property list or nest
    // deeper than maximumDepth.
    static std::optional<QVariant> read(const QByteArray& bytes);
    // A file is read only when it is a regular file of at most RegularFile::propertyListLimit bytes.
    static std::optional<QVariant> readFile(const QString& path,
                                            RegularFile::Links links = RegularFile::Links::follow);

    // Empty when the value holds a type that a property list cannot carry.
    static QByteArray writeBinary(const QVariant& value);
    static QByteArray writeXml(const QVariant& value);

    static constexpr int maximumDepth = 512;
};
