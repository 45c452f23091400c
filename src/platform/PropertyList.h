#pragma once

#include "platform/RegularFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// Property lists as QVariant trees: QVariantMap (dictionary), QVariantList (array), QString, bool,
// qint64 (quint64 for integers above the signed range), double, QByteArray (data), QDateTime (date, to
// the millisecond) and PropertyList::Uid. What read gives, writeBinary writes so that read gives it
// again.
class PropertyList {
public:
    // A reference of a keyed archive (binary lists only), kept so that a rewrite carries it on.
    struct Uid {
        quint64 value = 0;
        bool operator==(const Uid&) const = default;
    };

    // Reads an XML property list (UTF-8, with or without a byte-order mark, or UTF-16) or a binary one.
    // None when the bytes are not a property list, nest deeper than maximumDepth, would expand past
    // expandedLimit, or hold a string that does not decode exactly (invalid UTF-8, an unpaired UTF-16
    // surrogate, a NUL character); error, when given, then receives the reason as a sentence.
    // No exception leaves it: any failure is the error of this one list.
    static std::optional<QVariant> read(const QByteArray& bytes, QString* error = nullptr);
    // A file is read only when it is a regular file of at most RegularFile::propertyListLimit bytes.
    static std::optional<QVariant> readFile(const QString& path,
                                            RegularFile::Links links = RegularFile::Links::follow);
    // A message between the application and its helper: a binary property list of at most messageLimit
    // bytes that expands to at most messageExpandedLimit, read as read does.
    static std::optional<QVariant> readMessage(const QByteArray& bytes, QString* error = nullptr);

    // Empty when the value holds a type that a property list cannot carry, or a value read could not
    // give back: a string holding NUL or an unpaired surrogate, a date out of range, nesting too deep.
    static QByteArray writeBinary(const QVariant& value);

    static constexpr int maximumDepth = 512;
    // Bound on a binary list's size with every shared object copied out, as a reader of the tree meets
    // an object once per reference: each object counts what it takes in the file (its marker, length,
    // contents or references, and its entry in the offset table), once per reference to it. A list
    // without shared objects thus expands to its own size; one string referred to thousands of times
    // expands to thousands of copies.
    static constexpr qint64 expandedLimit = RegularFile::propertyListLimit;
    // Bound on the bytes of one message: requests and replies are a path, a mode and a small footprint.
    static constexpr qint64 messageLimit = 256 * 1024;
    // A message shares a few strings at most (the writer writes equal strings once).
    static constexpr qint64 messageExpandedLimit = 4 * messageLimit;
    // Dates further than this from 2001 (about three million years) are refused: far beyond any date a
    // file carries, well within QDateTime.
    static constexpr double largestDateSeconds = 1e14;

    // 2001-01-01 00:00:00 UTC, from which property-list dates count seconds.
    static const QDateTime& referenceDate();

    // UTF-8 text decoded character by character, a leading U+FEFF included (QString::fromUtf8 drops it).
    static QString fromUtf8(QByteArrayView bytes);

    // The reasons the readers give.
    static QString notAPropertyList();
    static QString tooDeep();
    static QString invalidUtf8();
    static QString holdsNul();
    static QString dateOutOfRange();

private:
    static std::optional<QVariant> read(const QByteArray& bytes, qint64 expansionLimit, QString* error);
};

Q_DECLARE_METATYPE(PropertyList::Uid)
