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

inline QByteArray bigEndian16(quint16 value) {
    char bytes[2];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 2);
}

// The main header of a JPEG 2000 codestream, reversible 5-3 with levels decompositions and 64 x 64
// code-blocks, and no tile after it unless withTile: what a decoder sets up before any pixel data.
inline QByteArray jpeg2000Header(quint32 width, quint32 height, quint32 tileSide, int components,
                                 bool withTile, int levels = 5) {
    QByteArray siz = bigEndian16(0) + bigEndian32(width) + bigEndian32(height) + bigEndian32(0) +
                     bigEndian32(0) + bigEndian32(tileSide) + bigEndian32(tileSide) + bigEndian32(0) +
                     bigEndian32(0) + bigEndian16(quint16(components));
    for (int c = 0; c < components; ++c)
        siz += QByteArray("\x07\x01\x01", 3);
    const QByteArray cod = QByteArray("\0\0", 2) + bigEndian16(1) + QByteArray(1, '\0') + char(levels) +
                           QByteArray("\x04\x04\x00\x01", 4);
    QByteArray qcd(1, char(0x40));
    for (int band = 0; band < 3 * levels + 1; ++band)
        qcd += char(0x48);
    QByteArray stream = QByteArray("\xff\x4f\xff\x51", 4) + bigEndian16(quint16(siz.size() + 2)) + siz +
                        "\xff\x52" + bigEndian16(quint16(cod.size() + 2)) + cod + "\xff\x5c" +
                        bigEndian16(quint16(qcd.size() + 2)) + qcd;
    if (withTile)
        stream += QByteArray("\xff\x90", 2) + bigEndian16(10) + bigEndian16(0) + bigEndian32(0) +
                  QByteArray("\x00\x01\xff\x93\xff\xd9", 6);
    return stream;
}

inline QByteArray icns(const Elements& elements) {
    QByteArray body;
    for (const auto& [type, data] : elements)
        body += type + bigEndian32(quint32(data.size() + 8)) + data;
    return "icns" + bigEndian32(quint32(body.size() + 8)) + body;
}

} // namespace icons
