#pragma once

#include "model/AppRemovalFootprint.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct InstalledApp;

// One entry of the scan cache: what was known of an application when the cache was saved, and the
// bundle's modification date at that moment, which tells whether the entry still holds.
struct CachedApp {
    QString path;
    QString name;
    QString bundleID;
    std::optional<QString> version;
    qint64 size = -1;
    std::optional<QDateTime> installedAt;
    bool isAppleApp = false;
    AppRemovalFootprint removalFootprint;
    std::optional<QDateTime> bundleModificationDate;

    CachedApp() = default;
    // Reads the bundle's modification date now.
    explicit CachedApp(const InstalledApp& app);

    // True when the entry may not be trusted for the bundle now on disk: the bundle is gone, its date
    // cannot be read, none was cached, or the two differ at all.
    bool isStale() const;

    QJsonObject toJson() const;
    // None when a required key is missing or any known key holds a value of the wrong type.
    static std::optional<CachedApp> fromJson(const QJsonObject& object);

    // The content modification date of the item at path (symbolic links followed), in the precision that
    // survives a date number's round trip.
    static std::optional<QDateTime> contentModificationDate(const QString& path);

    // Seconds since 2001-01-01 00:00:00 UTC, fraction included.
    static double dateNumber(const QDateTime& date);
    static std::optional<QDateTime> fromDateNumber(double number);
};
