/*
 * Defines the views' logging category, with info and above on by default.
 */
#include "ViewsLog.h"

Q_LOGGING_CATEGORY(viewsLog, "brivane.views", QtInfoMsg)
