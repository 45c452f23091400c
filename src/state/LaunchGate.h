#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

class SingleInstance;

// What the single-instance step decides for a launch, and how a launch that opens no window says why:
// on standard error, and in an alert, since a launch from the desktop has no terminal to read.
class LaunchGate {
    Q_DECLARE_TR_FUNCTIONS(LaunchGate)

public:
    // None when this launch goes on to open its window; otherwise the status it ends with.
    static std::optional<int> settle(const SingleInstance& instance);
    // Writes the reason to standard error and shows it in an alert until the user closes it.
    static void refuse(const QString& reason);
};
