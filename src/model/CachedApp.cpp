/*
 * Converts scan-cache entries to and from JSON and decides whether an entry still matches its
 * bundle on disk. The constructor copies an InstalledApp and stamps it with the bundle's
 * modification date from statx, and isStale reads the date again and compares the two. Dates are
 * stored as seconds since 2001-01-01 UTC, so contentModificationDate keeps only milliseconds, the
 * precision that dateNumber and fromDateNumber carry there and back.
 */
#include "CachedApp.h"

#include "model/InstalledApp.h"
#include "model/StandardizedPath.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMSecs = 978307200000;
// Beyond this a date number no longer maps onto milliseconds in 64 bits.
constexpr double largestDateNumber = 9.0e15;

// A key that is absent or null counts as missing: it passes only when optional and leaves the
// target at its default. Otherwise store writes the target and tells whether the value had the
// right type.
template <typename T> bool take(const QJsonObject& object, const char* key, bool required, T&& store) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return !required;
    return store(value);
}

} // namespace

// The path is kept standardized, while the date is read from the bundle's local path as given.
CachedApp::CachedApp(const InstalledApp& app)
    : path(standardizedPath(app.path))
    , name(app.name)
    , bundleID(app.bundleID)
    , version(app.version)
    , size(app.size)
    , installedAt(app.installedAt)
    , isAppleApp(app.isAppleApp)
    , removalFootprint(app.removalFootprint)
    , bundleModificationDate(contentModificationDate(app.path.toLocalFile())) {}

bool CachedApp::isStale() const {
    if (!QFileInfo::exists(path))
        return true;
    const auto current = contentModificationDate(path);
    if (!current || !bundleModificationDate)
        return true;
    return *current != *bundleModificationDate;
}

std::optional<QDateTime> CachedApp::contentModificationDate(const QString& path) {
    struct statx st;
    if (path.isEmpty() ||
        statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_NO_AUTOMOUNT, STATX_MTIME, &st) != 0 ||
        !(st.stx_mask & STATX_MTIME))
        return std::nullopt;
    // Nanoseconds are cut to whole milliseconds: tv_sec 5 with tv_nsec 123456789 gives 5123 ms,
    // which a date number returns unchanged, so an entry read back from the cache is not stale for
    // lost precision.
    const qint64 msecs = qint64(st.stx_mtime.tv_sec) * 1000 + st.stx_mtime.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

double CachedApp::dateNumber(const QDateTime& date) {
    // One and a half seconds after the reference, 978307201500 ms, gives 1.5.
    return double(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

std::optional<QDateTime> CachedApp::fromDateNumber(double number) {
    if (!std::isfinite(number) || std::fabs(number) > largestDateNumber)
        return std::nullopt;
    // Rounding undoes the division of dateNumber exactly.
    const qint64 msecs = std::llround(number * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(msecs + referenceDateMSecs, QTimeZone::utc());
}

QJsonObject CachedApp::toJson() const {
    QJsonObject object;
    object.insert(QLatin1String("path"), path);
    object.insert(QLatin1String("name"), name);
    object.insert(QLatin1String("bundleID"), bundleID);
    // Empty optionals are left out, and fromJson reads an absent key as none.
    if (version)
        object.insert(QLatin1String("version"), *version);
    object.insert(QLatin1String("size"), size);
    if (installedAt)
        object.insert(QLatin1String("installedAt"), dateNumber(*installedAt));
    object.insert(QLatin1String("isAppleApp"), isAppleApp);
    object.insert(QLatin1String("removalFootprint"), removalFootprint.toJson());
    if (bundleModificationDate)
        object.insert(QLatin1String("bundleModificationDate"), dateNumber(*bundleModificationDate));
    return object;
}

std::optional<CachedApp> CachedApp::fromJson(const QJsonObject& object) {
    CachedApp app;
    // Makes a store for take: a non-string writes an empty string, and its false result fails the
    // whole parse.
    const auto string = [](QString& target) {
        return [&target](const QJsonValue& value) {
            target = value.toString();
            return value.isString();
        };
    };
    const auto date = [](std::optional<QDateTime>& target) {
        return [&target](const QJsonValue& value) {
            target = value.isDouble() ? fromDateNumber(value.toDouble()) : std::nullopt;
            return target.has_value();
        };
    };
    // The chain stops at the first key that fails, and the partly filled object is then thrown
    // away.
    const bool ok =
        take(object, "path", true, string(app.path)) && take(object, "name", true, string(app.name)) &&
        take(object, "bundleID", true, string(app.bundleID)) &&
        take(object, "version", false,
             [&](const QJsonValue& value) {
                 app.version = value.toString();
                 return value.isString();
             }) &&
        take(object, "size", true,
             [&](const QJsonValue& value) {
                 // Only whole numbers that fit; 1.5 or 1e300 are not sizes.
                 const double number = value.toDouble();
                 app.size = value.toInteger();
                 // 3.0 reads back as 3 and passes; 1.5 reads as the default 0, which no longer
                 // equals the number, so it fails.
                 return value.isDouble() && double(app.size) == number && std::fabs(number) < 9.2e18;
             }) &&
        take(object, "installedAt", false, date(app.installedAt)) &&
        take(object, "isAppleApp", true,
             [&](const QJsonValue& value) {
                 app.isAppleApp = value.toBool();
                 return value.isBool();
             }) &&
        take(object, "removalFootprint", true,
             [&](const QJsonValue& value) {
                 // A footprint that does not parse fails the entry.
                 const auto footprint =
                     value.isObject() ? AppRemovalFootprint::fromJson(value.toObject()) : std::nullopt;
                 if (footprint)
                     app.removalFootprint = *footprint;
                 return footprint.has_value();
             }) &&
        take(object, "bundleModificationDate", false, date(app.bundleModificationDate));
    if (!ok)
        return std::nullopt;
    return app;
}
