#pragma once

#include "model/AppRemovalFootprint.h"
#include "model/FileType.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>

// An application's footprint prepared once per search folder for the leftover rules. The lowercased
// sets hold composed (NFC) text so that canonically equivalent names compare equal.
struct MatchIdentifiers {
    QSet<QString> normalizedBundleIdentifiers;
    QSet<QString> lowercasedBundleIdentifiers;
    QSet<QString> normalizedExactIdentifiers;
    QSet<QString> lowercasedExactIdentifiers;
    QSet<QString> applicationScriptIdentifiers;
    QSet<QString> containerIdentifiers;
    QSet<QString> appNameVariants;
    QSet<QString> matchTokens;
    QString bundlePathPrefix;
};

MatchIdentifiers makeMatchIdentifiers(const AppRemovalFootprint& footprint);

// Lowercased; compact; without spaces; spaces as "-"; spaces as "_".
std::array<QString, 5> nameVariants(const QString& name);

// Whether an entry of a Library search folder belongs to the application. name is the entry's last
// path component, path its full path as formed from the search folder, searchFolder the path of that
// folder. Only the part of path below searchFolder may count as evidence of ownership by token or
// identifier: the folder's own path (the home folder, "Google/Chrome" above NativeMessagingHosts …)
// would otherwise vouch for every entry in it. When path does not lie below searchFolder, the name
// alone is that part. identifiers may be null; it is then built from footprint.
bool matchesLeftover(const QString& name, const QString& path, const QString& searchFolder, FileType type,
                     const AppRemovalFootprint& footprint, const MatchIdentifiers* identifiers = nullptr);

bool isLaunchAgentPath(const QString& path, FileType type);
bool isNativeMessagingManifestPath(const QString& path, FileType type);
bool isContainerPath(const QString& path);

bool launchAgentContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers);
bool manifestContentMatches(const QUrl& fileURL, const MatchIdentifiers& identifiers);

// Registration files larger than this are not read: real ones are a few kilobytes, and a search must
// not load an arbitrary file into memory.
inline constexpr qint64 maximumRegistrationFileSize = 4 * 1024 * 1024;
