#pragma once

#include "helper/CleanupPlan.h"

#include <QMap>
#include <QString>
#include <QStringList>

// What an administrator is asked to approve: exactly the items the helper will remove (their canonical
// paths), the application as the helper read it from its bundle, and every file and tool run of the
// cleanup. Each text a caller could choose is escaped as the record escapes it.
struct RemovalApproval {
    QStringList items;
    // Both empty when the request names no application the helper could read.
    QString applicationName;
    QString bundlePath;
    CleanupPlan cleanup;

    // What the administrator reads.
    QString message() const;
    // The details polkit shows with the question: "item" (one) or "items" and "count" (several),
    // "application" and "bundle", "cleanup" (the files) and "commands" (the tools run), one entry a
    // line; the message as "polkit.message".
    QMap<QString, QString> details() const;
};
