/*
 * Defines the logging category that the header declares, so all model code logs to one category.
 */
#include "ModelLog.h"

// QtInfoMsg is the lowest level on by default, so info, warning and critical messages show.
Q_LOGGING_CATEGORY(modelLog, "brivane.model", QtInfoMsg)
