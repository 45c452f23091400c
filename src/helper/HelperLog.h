#pragma once

#include <QLoggingCategory>

// The record of what the helper did, "brivane.helper": standard error, which systemd hands to the
// journal. Its debug lines stay off unless QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(helperLog)
