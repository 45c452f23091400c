/*
 * Defines the category, showing messages from info level upward by default.
 */
#include "PlatformLog.h"

Q_LOGGING_CATEGORY(platformLog, "brivane.platform", QtInfoMsg)
