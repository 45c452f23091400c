#pragma once

#include <QLoggingCategory>

// The record of the application catalogue, "brivane.model". Its debug lines stay off unless
// QT_LOGGING_RULES turns them on, as in "brivane.model.debug=true".
Q_DECLARE_LOGGING_CATEGORY(modelLog)
