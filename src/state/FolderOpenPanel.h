#pragma once

#include "platform/OpenPanel.h"

// The open panel the application installs: a folder dialog that shows the request's message under its
// list. Main thread.
class FolderOpenPanel {
public:
    // Free-standing and without a modal loop: the main thread keeps serving while it is open.
    static QCoro::Task<std::optional<QUrl>> show(OpenPanelRequest request);
};
