/*
 * Kinds of file that belong to an application, each with a raw name, a display name and a symbol.
 */
#pragma once

#include "model/RawValue.h"

enum class FileType {
    application,
    applicationSupport,
    preferences,
    caches,
    logs,
    containers,
    groupContainers,
    savedState,
    cookies,
    crashReports,
    // Adding or moving an enumerator needs the same change in the table FileType.cpp indexes by
    // this order.
    helper,
};
BV_RAW_VALUE_ENUM(FileType, "application", "applicationSupport", "preferences", "caches", "logs",
                  "containers", "groupContainers", "savedState", "cookies", "crashReports", "helper")

QString displayName(FileType type);
// The platform symbol shown for the kind.
QString icon(FileType type);
