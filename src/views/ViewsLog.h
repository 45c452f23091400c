#pragma once

#include <QLoggingCategory>

// The record of the application's windows and of the program that shows them, "brivane.views". Its debug
// lines stay off unless QT_LOGGING_RULES turns them on, as in "brivane.views.debug=true".
Q_DECLARE_LOGGING_CATEGORY(viewsLog)
