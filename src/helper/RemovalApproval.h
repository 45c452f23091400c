#pragma once

#include "helper/CleanupPlan.h"
#include "model/DeletionMode.h"

#include <QMap>
#include <QString>
#include <QStringList>

// What an administrator is asked to approve: exactly the items the helper will remove (their canonical
// paths) and how, the application as the helper read it from its bundle, and every file and tool run of
// the cleanup. Each text a caller could choose is escaped as the record escapes it.
struct RemovalApproval {
    QStringList items;
    // Both empty when the items are not asked about as an application's.
    QString applicationName;
    QString bundlePath;
    CleanupPlan cleanup;
    DeletionMode mode = DeletionMode::moveToTrash;
    // The items inside app and group containers, which are deleted in either mode.
    QStringList containerItems;

    // What the administrator reads.
    QString message() const;
    // The details polkit shows with the question: "item" (one) or "items" and "count" (several),
    // "application" and "bundle", "mode" (the raw value), "cleanup" (the files) and "commands" (the tools
    // run), one entry a line; the message as "polkit.message".
    QMap<QString, QString> details() const;
    // Each tool run of the cleanup as one line: the tool and its arguments, an argument with a blank or
    // none at all quoted.
    QStringList commands() const;
};
