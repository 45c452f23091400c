/*
 * Turns paths and URLs into absolute paths cleaned by SafePath for exact comparison, and checks
 * whether a raw file name decodes and re-encodes unchanged.
 */
#include "StandardizedPath.h"

#include "platform/SafePath.h"

#include <QDir>
#include <QFile>

#include <cstring>

QString standardizedPath(const QString& path) {
    // A relative path is joined to the current folder first: "a/b" in "/home" becomes "/home/a/b".
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    return SafePath::cleaned(absolute);
}

QString standardizedPath(const QUrl& url) {
    // A URL that is not a local file gives its path part.
    return standardizedPath(url.isLocalFile() ? url.toLocalFile() : url.path());
}

QUrl standardizedFileUrl(const QUrl& url) {
    return QUrl::fromLocalFile(standardizedPath(url));
}

bool decodeFileName(const char* bytes, QString& name) {
    const qsizetype size = qsizetype(std::strlen(bytes));
    name.resize(size);
    QChar* out = name.data();
    qsizetype i = 0;
    // ASCII bytes are copied one to one; the first byte of 0x80 or above hands the whole name to
    // the codec.
    while (i < size && uchar(bytes[i]) < 0x80) {
        out[i] = QChar(uchar(bytes[i]));
        ++i;
    }
    if (i == size)
        return true;
    const QByteArray native = QByteArray::fromRawData(bytes, size);
    name = QFile::decodeName(native);
    // Fails when the codec cannot give back the same bytes.
    return QFile::encodeName(name) == native;
}
