#pragma once

#include <QLoggingCategory>

// The record of the layers that stand in for the platform's services, "brivane.platform". Its debug
// lines stay off unless QT_LOGGING_RULES turns them on, as in "brivane.platform.debug=true".
Q_DECLARE_LOGGING_CATEGORY(platformLog)
