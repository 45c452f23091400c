#pragma once

#include "model/UninstallProgressState.h"

namespace UninstallProgress {

// What the panel's header shows: the run, or how it ended.
enum class HeaderState { running, finishedWithIssues, finishedCleanly };

HeaderState headerState(const UninstallProgressState& state);

} // namespace UninstallProgress
