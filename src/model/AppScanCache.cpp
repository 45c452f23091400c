#include "AppScanCache.h"

#include "model/InstalledApp.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

std::optional<QUrl> AppScanCache::cacheURL() const {
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (support.isEmpty())
        return std::nullopt;
    const QString folder = support + QLatin1Char('/') + QLatin1String(folderName);
    QDir().mkpath(folder); // a failure shows when the file is read or written
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + QLatin1String(fileName));
}

namespace {

// Whether the text stays within the bounds before a document is built of it: its JSON values (counted
// by the punctuation between and around them, strings skipped) and the elements of its top level. One
// pass, nothing kept.
bool withinBounds(QByteArrayView text) {
    qsizetype values = 0;
    qsizetype entries = 0;
    int depth = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\')
                    ++at;
            }
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
            ++values;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' || c == ':') {
            ++values;
        } else {
            continue;
        }
        if (depth == 1 && (c == ',' || c == '[') && ++entries > AppScanCache::maximumEntries)
            return false;
        if (values > AppScanCache::maximumValues)
            return false;
    }
    return true;
}

} // namespace

QByteArray AppScanCache::encode(const QList<CachedApp>& apps) {
    QJsonArray array;
    for (const CachedApp& app : apps)
        array.append(app.toJson());
    // Outside strings compact JSON holds no "/", and no byte of a longer UTF-8 sequence is one.
    return QJsonDocument(array).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

std::optional<QList<CachedApp>> AppScanCache::decode(const QByteArray& bytes) {
    if (bytes.size() > maximumBytes || !withinBounds(bytes))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<CachedApp> apps;
    apps.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
        auto app = CachedApp::fromJson(value.toObject());
        if (!app)
            return std::nullopt;
        apps.append(std::move(*app));
    }
    return apps;
}

bool AppScanCache::save(const SharedApps& apps, QString* failure) const {
    QList<CachedApp> entries;
    entries.reserve(apps.size());
    for (const InstalledApp& app : apps)
        entries.append(CachedApp(app));
    const QByteArray bytes = encode(entries);
    const auto url = cacheURL();
    if (!url) {
        if (failure)
            *failure = QStringLiteral("There is no Application Support folder.");
        return false;
    }
    // Locked, so that two instances of the program never interleave their saves; a lock that another
    // process keeps is waited for only so long.
    AtomicFile file(url->toLocalFile());
    const auto error = file.replace(bytes);
    if (error && failure)
        *failure = error->localizedDescription;
    return !error;
}

QList<CachedApp> AppScanCache::load() const {
    const auto url = cacheURL();
    // What is not a regular file is not read at all, nor is one past the bounds.
    const auto bytes = url ? RegularFile::read(url->toLocalFile(), maximumBytes) : std::nullopt;
    if (!bytes)
        return {};
    return decode(*bytes).value_or(QList<CachedApp>{});
}
