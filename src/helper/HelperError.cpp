/*
 * Turns helper errors into platform errors under the helper's own domain, with the enum value as
 * code and an English description.
 */
#include "HelperError.h"

QString localizedDescription(HelperError error) {
    switch (error) {
    case HelperError::invalidDeletionMode:
        return QStringLiteral("Unsupported deletion mode.");
    case HelperError::missingConsoleUser:
        return QStringLiteral("No active user session was found for moving files to Trash.");
    }
    return {};
}

PlatformError toPlatformError(HelperError error) {
    return {QStringLiteral("BrivaneDodevHelper.HelperError"), qint64(error), localizedDescription(error)};
}
