/*
 * Gives each admin helper state the sentence that the user sees, translated in the
 * "AdminHelperState" context; an unavailable state shows its own stored message instead.
 */
#include "AdminHelperState.h"

#include <QCoreApplication>

QString AdminHelperState::statusText() const {
    switch (kind) {
    case Case::unavailable:
        return message;
    case Case::checking:
        return QCoreApplication::translate("AdminHelperState", "Checking Admin Helper...");
    case Case::notRegistered:
        return QCoreApplication::translate("AdminHelperState", "Admin Helper is not installed.");
    case Case::requiresApproval:
        return QCoreApplication::translate("AdminHelperState",
                                           "Admin Helper needs approval in System Settings.");
    case Case::enabled:
        return QCoreApplication::translate("AdminHelperState", "Admin Helper is enabled.");
    }
    // Reached only if kind holds a value outside the enum's five cases; the text is then empty.
    return {};
}
