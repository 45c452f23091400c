/*
 * Maps each error case to a stable identifier and to the text the alert shows. Only the field that
 * case stores is read.
 */
#include "AppError.h"

#include <QCoreApplication>

QString AppError::id() const {
    switch (m_case) {
    case Case::invalidApplication:
        // The identifier depends on the URL path only, so two errors for the same path share an
        // identifier; generic errors likewise share one when their messages match.
        return QStringLiteral("invalid-") + m_url.path();
    case Case::generic:
        return QStringLiteral("generic-") + m_message;
    case Case::libraryPermissionRequired:
        return QStringLiteral("libraryPermissionRequired");
    }
    // Reached only for a value outside the enum, giving an empty string.
    return {};
}

QString AppError::errorDescription() const {
    switch (m_case) {
    case Case::invalidApplication:
        // Only the file name of the dropped URL is shown, not its full path.
        return QCoreApplication::translate("AppError", "The dropped item is not a valid app bundle: %1")
            .arg(m_url.fileName());
    case Case::generic:
        return m_message;
    case Case::libraryPermissionRequired:
        return QCoreApplication::translate(
            "AppError", "Library access is required before scanning leftover files. Choose your home Library "
                        "folder instead of a subfolder such as Application Support.");
    }
    return {};
}
