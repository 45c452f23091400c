#pragma once

// Small ".icns" files for tests: elements under their type codes, with PNG images of one colour.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QtEndian>

#include <utility>

namespace icons {

using Elements = QList<std::pair<QByteArray, QByteArray>>;

inline QByteArray bigEndian32(quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// A JPEG 2000 signature and nothing of an image after it.
inline const QByteArray brokenJpeg2000 = QByteArray("\0\0\0\x0cjP  \r\n\x87\nrest missing", 24);

inline QByteArray png(int side, QColor color) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

inline QByteArray icns(const Elements& elements) {
    QByteArray body;
    for (const auto& [type, data] : elements)
        body += type + bigEndian32(quint32(data.size() + 8)) + data;
    return "icns" + bigEndian32(quint32(body.size() + 8)) + body;
}

} // namespace icons
