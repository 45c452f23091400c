#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace testsupport {

// Writes a binary property list object by object, for lists libplist's writer never makes: one object
// referred to many times, cycles, strings that do not decode, values past 32 bits. Objects are numbered
// in the order they are added; a reference may name an object added later. Offsets and references
// take four bytes.
class BinaryPropertyList {
public:
    quint32 array(const QList<quint32>& elements) {
        QByteArray contents;
        for (quint32 element : elements)
            contents += bigEndian(element, 4);
        return add(0xA, quint64(elements.size()), contents);
    }
    quint32 dictionary(const QList<QPair<quint32, quint32>>& entries) {
        QByteArray keys;
        QByteArray values;
        for (const auto& [key, value] : entries) {
            keys += bigEndian(key, 4);
            values += bigEndian(value, 4);
        }
        return add(0xD, quint64(entries.size()), keys + values);
    }
    quint32 asciiString(const QByteArray& bytes) { return add(0x5, quint64(bytes.size()), bytes); }
    quint32 data(const QByteArray& bytes) { return add(0x4, quint64(bytes.size()), bytes); }
    quint32 utf16String(const QList<char16_t>& units) {
        QByteArray contents;
        for (char16_t unit : units)
            contents += bigEndian(unit, 2);
        return add(0x6, quint64(units.size()), contents);
    }
    // An object written out whole, marker included.
    quint32 raw(const QByteArray& object) {
        m_offsets.append(quint32(8 + m_objects.size()));
        m_objects += object;
        return quint32(m_offsets.size() - 1);
    }

    // The whole list, with object top at its root.
    QByteArray bytes(quint32 top = 0) const {
        const quint64 table = 8 + quint64(m_objects.size());
        QByteArray result = "bplist00" + m_objects;
        for (quint32 offset : m_offsets)
            result += bigEndian(offset, 4);
        result += QByteArray(6, '\0');
        result += char(4); // offset size
        result += char(4); // reference size
        result += bigEndian(quint64(m_offsets.size()), 8);
        result += bigEndian(top, 8);
        result += bigEndian(table, 8);
        return result;
    }

    static QByteArray bigEndian(quint64 value, int size) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[size - 1 - i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    }

private:
    quint32 add(int kind, quint64 length, const QByteArray& contents) {
        QByteArray object;
        if (length < 0xF) {
            object += char((kind << 4) | int(length));
        } else {
            object += char((kind << 4) | 0xF);
            object += char(0x13); // an eight-byte integer holds the length
            object += bigEndian(length, 8);
        }
        return raw(object + contents);
    }

    QByteArray m_objects;
    QList<quint32> m_offsets;
};

// The dictionary {key: value, "copies": an array that refers count times to one string (or data) of
// size bytes}: a file of about size + 4 * count bytes that a reader copying every reference would
// expand to size * count.
inline QByteArray amplifiedPropertyList(const QByteArray& key, const QByteArray& value, bool data,
                                        qsizetype size, quint32 count) {
    BinaryPropertyList list;
    list.dictionary({{1, 2}, {3, 4}});
    list.asciiString(key);
    list.asciiString(value);
    list.asciiString("copies");
    list.array(QList<quint32>(count, 5));
    data ? list.data(QByteArray(size, 'x')) : list.asciiString(QByteArray(size, 'x'));
    return list.bytes();
}

} // namespace testsupport
