/*
 * Serializes a QVariant tree into binary property list bytes in two stages. Writer::add walks the
 * tree depth first and appends each value as an Object in m_objects, so the root lands at index 0
 * and each container sits before its elements. A container's reference list is filled in once its
 * elements have indices. m_strings maps each distinct text to its single object, and every later
 * use refers to that object. Writer::bytes then lays out the header, every object with references
 * as narrow as the highest index allows, the offset table and the 32-byte trailer.
 */
#include "PropertyListBinaryWriter.h"

#include "platform/PropertyList.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Writes the low size bytes of value, most significant first: bigEndian(0x12C, 2) gives 01 2C, and
// any higher bytes are dropped.
QByteArray bigEndian(quint64 value, int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[size - 1 - i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The fewest of 1, 2, 4 or 8 bytes that hold value.
int widthOf(quint64 value) {
    // For example, 300 needs 2 bytes and 70000 needs 4.
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFu ? 4 : 8;
}

// Gives the power of two that width is, which the low nibble of an integer marker holds: a 4-byte
// integer is marked 0x12.
int exponentOf(int width) {
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

class Writer {
public:
    // The index of the value's object; none when the tree cannot be written.
    std::optional<quint64> add(const QVariant& value, int depth) {
        // Past maximumDepth the whole write fails instead of recursing further.
        if (depth > PropertyList::maximumDepth)
            return std::nullopt;
        switch (value.typeId()) {
        case QMetaType::Bool:
            return object(QByteArray(1, value.toBool() ? '\x09' : '\x08'));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return object(integer(value.toLongLong()));
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const quint64 number = value.toULongLong();
            if (number <= quint64(std::numeric_limits<qint64>::max()))
                return object(integer(qint64(number)));
            // Above the signed range the value goes out as a 16-byte integer (marker 0x14) whose
            // upper 8 bytes are zero, so it keeps its unsigned value.
            return object('\x14' + QByteArray(8, '\0') + bigEndian(number, 8));
        }
        case QMetaType::Float:
        case QMetaType::Double:
            return object('\x23' + bigEndian(std::bit_cast<quint64>(value.toDouble()), 8));
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            if (!date.isValid())
                return std::nullopt;
            // Counts seconds from PropertyList::referenceDate, computed from milliseconds, so no
            // millisecond is lost. Dates beyond largestDateSeconds either way are refused.
            const double seconds = double(PropertyList::referenceDate().msecsTo(date)) / 1000;
            if (std::abs(seconds) > PropertyList::largestDateSeconds)
                return std::nullopt;
            return object('\x33' + bigEndian(std::bit_cast<quint64>(seconds), 8));
        }
        case QMetaType::QByteArray: {
            const QByteArray data = value.toByteArray();
            return object(header(0x4, quint64(data.size())) + data);
        }
        case QMetaType::QString:
            return string(value.toString());
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            // The array takes its slot before its elements, so its index is lower than theirs. One
            // failing element abandons the whole write.
            const quint64 at = object(header(0xA, quint64(list.size())));
            std::vector<quint64> references;
            references.reserve(size_t(list.size()));
            for (const QVariant& element : list) {
                const auto index = add(element, depth + 1);
                if (!index)
                    return std::nullopt;
                references.push_back(*index);
            }
            // Indexed by at rather than held by reference, because the recursive adds grow
            // m_objects and may move its storage.
            m_objects[at].references = std::move(references);
            return at;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // A hash is converted to a map, so the keys go out in the map's sorted order.
            const QVariantMap map = value.toMap();
            const quint64 at = object(header(0xD, quint64(map.size())));
            // Keys first, then values.
            std::vector<quint64> references(size_t(map.size()) * 2);
            size_t i = 0;
            for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
                const auto key = string(it.key());
                // A key string that cannot be written skips its value and fails the dict.
                const auto element = key ? add(it.value(), depth + 1) : std::nullopt;
                if (!element)
                    return std::nullopt;
                references[i] = *key;
                references[size_t(map.size()) + i] = *element;
            }
            m_objects[at].references = std::move(references);
            return at;
        }
        default:
            if (value.metaType() == QMetaType::fromType<PropertyList::Uid>()) {
                const quint64 uid = value.value<PropertyList::Uid>().value;
                const int width = widthOf(uid);
                return object(char(0x80 | (width - 1)) + bigEndian(uid, width));
            }
            return std::nullopt;
        }
    }

    QByteArray bytes() const {
        const quint64 count = quint64(m_objects.size());
        // References only need to hold the highest index, count - 1: with 256 objects each one is
        // a single byte. count is at least 1 because add succeeded.
        const int referenceSize = widthOf(count - 1);
        QByteArray body = "bplist00";
        std::vector<quint64> offsets;
        offsets.reserve(m_objects.size());
        for (const Object& object : m_objects) {
            offsets.push_back(quint64(body.size()));
            body += object.head;
            for (quint64 reference : object.references)
                body += bigEndian(reference, referenceSize);
        }
        // The offset table starts where the last object ends. Every offset is at most that start,
        // so its width is enough for all entries.
        const quint64 table = quint64(body.size());
        const int offsetSize = widthOf(table);
        for (quint64 offset : offsets)
            body += bigEndian(offset, offsetSize);
        // This begins the 32-byte trailer: six unused bytes, the two widths, the object count, the
        // top object (0, the root) and the table's offset.
        body += QByteArray(6, '\0');
        body += char(offsetSize);
        body += char(referenceSize);
        body += bigEndian(count, 8) + bigEndian(0, 8) + bigEndian(table, 8);
        return body;
    }

private:
    struct Object {
        QByteArray head; // the marker, any length, and the contents of what holds no references
        std::vector<quint64> references;
    };

    quint64 object(QByteArray head) {
        m_objects.push_back({std::move(head), {}});
        return quint64(m_objects.size()) - 1;
    }

    static QByteArray header(int kind, quint64 length) {
        // Lengths up to 14 fit the marker's low nibble. From 15 on, the nibble is 0xF and an
        // integer object follows, so an array of 20 starts AF 10 14.
        if (length < 0xF)
            return QByteArray(1, char((kind << 4) | int(length)));
        const int width = widthOf(length);
        return char((kind << 4) | 0xF) + (char(0x10 | exponentOf(width)) + bigEndian(length, width));
    }

    static QByteArray integer(qint64 number) {
        if (number < 0)
            return '\x13' + bigEndian(quint64(number), 8);
        const int width = widthOf(quint64(number));
        return char(0x10 | exponentOf(width)) + bigEndian(quint64(number), width);
    }

    // ASCII when it can be, else UTF-16, each distinct string once; one that could not be read back is
    // refused.
    std::optional<quint64> string(const QString& text) {
        if (const auto known = m_strings.constFind(text); known != m_strings.cend())
            return *known;
        // Checked after the lookup, because a string found there already passed these tests.
        if (text.contains(QChar(0)) || !text.isValidUtf16())
            return std::nullopt;
        const bool ascii =
            std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        QByteArray head;
        if (ascii) {
            head = header(0x5, quint64(text.size())) + text.toLatin1();
        } else {
            // The length counts UTF-16 code units, each written big-endian, so "é" becomes 61 00
            // E9.
            QByteArray units(text.size() * 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < text.size(); ++i)
                qToBigEndian<quint16>(text.at(i).unicode(), units.data() + 2 * i);
            head = header(0x6, quint64(text.size())) + units;
        }
        const quint64 index = object(std::move(head));
        m_strings.insert(text, index);
        return index;
    }

    std::vector<Object> m_objects;
    QHash<QString, quint64> m_strings;
};

} // namespace

QByteArray PropertyListBinaryWriter::write(const QVariant& value) {
    // A fresh Writer per call shares strings only within one tree. On failure its partial objects
    // are dropped and empty bytes are returned.
    Writer writer;
    if (!writer.add(value, 0)) // the root is object 0
        return {};
    return writer.bytes();
}
