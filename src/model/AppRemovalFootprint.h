#pragma once

#include "model/Shared.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What ties traces on disk to one application.
struct AppRemovalFootprint {
    QString appBundlePath;
    QStringList knownNames;
    QStringList bundleIdentifiers;
    QStringList appGroupIdentifiers;
    QStringList executableNames;
    QStringList appExtensionPaths;
    QStringList loginItemPaths;
    QStringList matchTokens;

    // Trimmed, without empty entries or duplicates (canonical equivalence), in code-point order of the
    // composed form.
    static QStringList normalizeStrings(const QStringList& list);
    // normalizeStrings for paths, each standardized first.
    static QStringList normalizePaths(const QStringList& list);
    static QStringList makeMatchTokens(const QStringList& knownNames, const QStringList& bundleIdentifiers,
                                       const QStringList& appGroupIdentifiers,
                                       const QStringList& executableNames);
    static const QSet<QString>& matchTokenStopWords();

    QStringList allIdentifiers() const;

    // The two carriers of the same eight keys. Reading requires all eight with their types.
    QVariantMap toVariantMap() const;
    static std::optional<AppRemovalFootprint> fromVariantMap(const QVariantMap& map);
    QJsonObject toJson() const;
    static std::optional<AppRemovalFootprint> fromJson(const QJsonObject& object);
    QByteArray toPropertyList() const;
    static std::optional<AppRemovalFootprint> fromPropertyList(const QByteArray& bytes);

    friend bool operator==(const AppRemovalFootprint&, const AppRemovalFootprint&) = default;
};

size_t qHash(const AppRemovalFootprint& footprint, size_t seed = 0);
