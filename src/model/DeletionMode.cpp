/*
 * Gives each deletion mode a title and an explanation for the user, translated under the
 * "DeletionMode" context.
 */
#include "DeletionMode.h"

#include <QCoreApplication>

QString title(DeletionMode mode) {
    switch (mode) {
    case DeletionMode::moveToTrash:
        return QCoreApplication::translate("DeletionMode", "Move to Trash");
    case DeletionMode::deleteImmediately:
        return QCoreApplication::translate("DeletionMode", "Delete Immediately");
    }
    // Reached only for a value outside the two enumerators; it yields an empty string.
    return {};
}

QString detail(DeletionMode mode) {
    switch (mode) {
    case DeletionMode::moveToTrash:
        return QCoreApplication::translate("DeletionMode",
                                           "Safer option. Files can still be restored from Trash.");
    case DeletionMode::deleteImmediately:
        return QCoreApplication::translate("DeletionMode",
                                           "Permanently remove files without using the Trash.");
    }
    return {};
}
