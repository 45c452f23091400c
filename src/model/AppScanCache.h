#pragma once

#include "model/CachedApp.h"
#include "model/InstalledApp.h"

#include <QList>
#include <QUrl>

#include <optional>

// The application list kept on disk between runs: "app-scan-cache.json" in the product's folder of the
// user's Application Support folder, a JSON array with one object per application. Holds nothing in
// memory; no error leaves it.
class AppScanCache {
public:
    // The file's URL; creates its folder on the way. None when the user has no Application Support folder.
    std::optional<QUrl> cacheURL() const;

    // Replaces the file atomically with the list. False when it could not be written in full (a full
    // disk, another writer that kept the lock too long); the old file is then exactly as it was, and
    // failure, when given, says why.
    bool save(const SharedApps& apps, QString* failure = nullptr) const;

    // The entries in file order; empty when the file is missing, unreadable, larger than the bounds
    // below or not entirely decodable. The next save then writes it anew.
    QList<CachedApp> load() const;

    // Compact JSON with "/" written as "\/", as the platform's encoder writes it.
    static QByteArray encode(const QList<CachedApp>& apps);
    static std::optional<QList<CachedApp>> decode(const QByteArray& bytes);

    // What a large catalogue needs, with room to spare: a record of an application with a few
    // extensions takes about 1 KB and 50 JSON values. A file past these bounds was not written by this
    // program for any real list; reading it would cost time and memory in proportion to it.
    static constexpr qsizetype maximumEntries = 10000;
    static constexpr qsizetype maximumBytes = maximumEntries * 4 * 1024;
    static constexpr qsizetype maximumValues = maximumEntries * 256;

    static constexpr const char* folderName = "Brivane Virur";
    static constexpr const char* fileName = "app-scan-cache.json";
};
