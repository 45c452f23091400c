#include "StandardizedPath.h"

#include <QDir>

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
