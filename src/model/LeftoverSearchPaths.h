#pragma once

#include "model/FileType.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Library folders searched for leftovers, by the kind under which their finds are shown, each written
// from leftoverLibraryPrefix. Unordered across kinds; within a kind the folders are visited in list order.
using LeftoverSearchPaths = QHash<FileType, QStringList>;

inline const QString leftoverLibraryPrefix = QStringLiteral("~/Library");

const LeftoverSearchPaths& defaultLeftoverSearchPaths();
