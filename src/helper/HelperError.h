/*
 * Declares the helper's two failure kinds and their conversions to platform errors.
 */
#pragma once

#include "platform/PlatformError.h"

#include <QString>

enum class HelperError { invalidDeletionMode, missingConsoleUser };

QString localizedDescription(HelperError error);
PlatformError toPlatformError(HelperError error);
