/*
 * A snapshot of an uninstall's running flag, progress, current item, completion and result,
 * compared member by member.
 */
#pragma once

#include "model/RemovalResult.h"

struct UninstallProgressState {
    bool isRunning = false;
    double progress = 0;
    QString currentItemName;
    bool completed = false;
    RemovalResult result;

    static UninstallProgressState idle() { return {}; }

    friend bool operator==(const UninstallProgressState&, const UninstallProgressState&) = default;
};
