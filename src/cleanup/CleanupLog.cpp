/*
 * Defines the cleanup category; debug messages stay off by default.
 */
#include "CleanupLog.h"

Q_LOGGING_CATEGORY(cleanupLog, "brivane.cleanup", QtInfoMsg)
