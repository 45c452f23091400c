#include "StandardizedPath.h"

#include <QDir>
#include <QFile>

#include <cstring>

QString standardizedPath(const QString& path) {
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QString clean = QDir::cleanPath(absolute);
    // ".." above the root stays at the root.
    while (clean.startsWith(QLatin1String("/..")) && (clean.size() == 3 || clean.at(3) == QLatin1Char('/')))
        clean = clean.size() == 3 ? QStringLiteral("/") : clean.mid(3);
    return clean;
}

QString standardizedPath(const QUrl& url) {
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
    while (i < size && uchar(bytes[i]) < 0x80) {
        out[i] = QChar(uchar(bytes[i]));
        ++i;
    }
    if (i == size)
        return true;
    const QByteArray native = QByteArray::fromRawData(bytes, size);
    name = QFile::decodeName(native);
    return QFile::encodeName(name) == native;
}
