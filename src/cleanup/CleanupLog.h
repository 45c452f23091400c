#pragma once

#include <QLoggingCategory>

// The cleanup layer's record, "brivane.cleanup". Its debug lines stay off unless QT_LOGGING_RULES turns
// them on, as in "brivane.cleanup.debug=true".
Q_DECLARE_LOGGING_CATEGORY(cleanupLog)
