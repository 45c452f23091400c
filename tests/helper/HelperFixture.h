/*
 * Sets up fake system tools for helper tests. Each tool is a shell script that appends its own
 * name and bracketed arguments as one line to a shared log, and readLog gives those lines back in
 * the order the tools ran. recordingTools builds the pluginkit and launchctl pair in one folder.
 * The console-user providers answer with a fixed user or with nobody.
 */
#pragma once

#include "TestSupport.h"

#include "helper/HelperToolPaths.h"
#include "platform/ConsoleUser.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace helperfixture {

// A stand-in for a system tool: appends "name [arg] [arg] …" to the log on every run.
inline QString writeRecordingTool(const QString& folder, const QString& name, const QString& log) {
    const QString path = folder + QLatin1Char('/') + name;
    // Each argument is bracketed so empty or spaced ones stay visible: "launchctl bootout gui/501"
    // logs "launchctl [bootout] [gui/501]".
    const QString script =
        QStringLiteral("#!/bin/sh\n{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; do "
                       "printf ' [%s]' \"$a\"; done; printf '\\n'; } >> '") +
        log + QStringLiteral("'\n");
    testsupport::writeFile(path, script.toUtf8());
    // Read and execute for others lets processes of other users run the script.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther);
    return path;
}

inline HelperToolPaths recordingTools(const QString& folder, const QString& log) {
    return {writeRecordingTool(folder, QStringLiteral("pluginkit"), log),
            writeRecordingTool(folder, QStringLiteral("launchctl"), log)};
}

inline QStringList readLog(const QString& log) {
    QFile file(log);
    // A log that was never written gives an empty list, as when no tool ran.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline ConsoleUserProvider fixedConsoleUser(const ConsoleUser& user) {
    return [user] { return std::optional<ConsoleUser>(user); };
}

inline ConsoleUserProvider nobodySignedIn() {
    return [] { return std::optional<ConsoleUser>(); };
}

} // namespace helperfixture
