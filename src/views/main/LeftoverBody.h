#pragma once

#include "model/InstalledApp.h"

// What the leftover section shows under its header.
enum class LeftoverBody {
    hint,         // before the first scan
    scanning,     // the first scan runs: nothing
    nothingFound, // scanned, no leftovers
    allHidden,    // leftovers, every one hidden
    list,
};
LeftoverBody leftoverBody(const InstalledApp& app, bool isScanned, bool isFindingRelatedFiles);
