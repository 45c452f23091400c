/*
 * Maps a progress state to a header state. A running state always gives running. After the run,
 * any failure gives finishedWithIssues, and no failures gives finishedCleanly.
 */
#include "HeaderState.h"

#include "views/flow/UninstallProgressView.h"

namespace UninstallProgress {

HeaderState headerState(const UninstallProgressState& state) {
    if (state.isRunning)
        return HeaderState::running;
    return UninstallProgressView::hasFailures(state) ? HeaderState::finishedWithIssues
                                                     : HeaderState::finishedCleanly;
}

} // namespace UninstallProgress
