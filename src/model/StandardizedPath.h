#pragma once

#include <QString>
#include <QUrl>

// The path of a standardized file URL: relative paths are taken from the current folder, "." and ".."
// are resolved and a trailing "/" dropped; "~" is not expanded and no symbolic link is resolved.
// Everything that matches items on disk compares these paths as exact strings.
QString standardizedPath(const QString& path);
QString standardizedPath(const QUrl& url);
QUrl standardizedFileUrl(const QUrl& url);

// Whether a file name read as bytes comes back as the same bytes when decoded and encoded again, with
// the decoded name in name when it does. A name that does not stands for another item (or none)
// wherever the program names it. ASCII names, most of any listing, decode to themselves without the
// codec, into name's own buffer.
bool decodeFileName(const char* bytes, QString& name);
