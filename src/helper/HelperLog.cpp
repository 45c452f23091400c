#include "HelperLog.h"

Q_LOGGING_CATEGORY(helperLog, "brivane.helper", QtInfoMsg)
