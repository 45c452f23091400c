#include "XpcFrame.h"

#include "platform/PropertyList.h"

#include <QtEndian>

namespace {

quint64 bigEndian(const uchar* bytes, int length) {
    quint64 value = 0;
    for (int i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Whether every string object of a binary property list is free of NUL characters. libplist ends the
// process on such a string (an assertion) when it is read out, so a peer must not be able to send one;
// anything this walk cannot account for is refused as well.
bool stringsHoldNoNul(const QByteArray& body) {
    constexpr qsizetype trailerLength = 32;
    const auto* bytes = reinterpret_cast<const uchar*>(body.constData());
    const quint64 size = quint64(body.size());
    if (body.size() < 8 + trailerLength)
        return false;
    const uchar* trailer = bytes + size - trailerLength;
    const int offsetSize = trailer[6];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    const quint64 objectsEnd = size - trailerLength;
    if (offsetSize < 1 || offsetSize > 8 || table > objectsEnd || count > objectsEnd ||
        (objectsEnd - table) / quint64(offsetSize) < count)
        return false;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 offset = bigEndian(bytes + table + i * quint64(offsetSize), offsetSize);
        if (offset < 8 || offset >= table)
            return false;
        const int type = bytes[offset] >> 4;
        if (type != 0x5 && type != 0x6) // ASCII and UTF-16 strings
            continue;
        quint64 position = offset + 1;
        quint64 length = bytes[offset] & 0xf;
        if (length == 0xf) {
            if (position >= table || (bytes[position] >> 4) != 0x1)
                return false;
            const int lengthSize = 1 << (bytes[position] & 0xf);
            if (lengthSize > 8 || position + 1 + quint64(lengthSize) > table)
                return false;
            length = bigEndian(bytes + position + 1, lengthSize);
            position += 1 + quint64(lengthSize);
        }
        const quint64 unit = type == 0x5 ? 1 : 2;
        if (length > (table - position) / unit)
            return false;
        for (quint64 at = position; at < position + length * unit; at += unit) {
            if (bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0))
                return false;
        }
    }
    return true;
}

} // namespace

QByteArray XpcFrame::encode(const QVariantMap& message) {
    const QByteArray body = PropertyList::writeBinary(message);
    if (body.isEmpty() || body.size() > qsizetype(maximumLength))
        return {};
    QByteArray frame(headerLength, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

std::optional<quint32> XpcFrame::bodyLength(const char header[headerLength]) {
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length < 1 || length > maximumLength)
        return std::nullopt;
    return length;
}

std::optional<QVariantMap> XpcFrame::decodeBody(const QByteArray& body) {
    // The reader also takes XML; the wire carries binary only.
    if (!body.startsWith("bplist00") || !stringsHoldNoNul(body))
        return std::nullopt;
    const std::optional<QVariant> root = PropertyList::read(body);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}
