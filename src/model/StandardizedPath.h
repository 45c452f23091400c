#pragma once

#include <QString>
#include <QUrl>

// The path of a standardized file URL: relative paths are taken from the current folder, "." and ".."
// are resolved and a trailing "/" dropped; "~" is not expanded and no symbolic link is resolved.
// Everything that matches items on disk compares these paths as exact strings.
QString standardizedPath(const QString& path);
QString standardizedPath(const QUrl& url);
QUrl standardizedFileUrl(const QUrl& url);
