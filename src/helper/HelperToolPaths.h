#pragma once

#include <QString>

// The system tools the cleanup runs; tests point them at fakes.
struct HelperToolPaths {
    QString pluginkit = QStringLiteral("/usr/bin/pluginkit");
    QString launchctl = QStringLiteral("/bin/launchctl");
};
