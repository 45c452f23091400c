#pragma once

// What the uninstall-flow modes share: the --app application after its leftover scan.

#include "RenderMode.h"

#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"

// The application as the view model holds it once its leftover scan has ended; none without one.
inline std::optional<InstalledApp> scannedApp(RenderContext& context) {
    const std::optional<InstalledApp> app = context.app();
    if (!app)
        return std::nullopt;
    AppUninstallerViewModel& model = context.graph().appViewModel();
    model.setSelectedApp(app);
    model.scanRelatedFiles(app);
    RenderContext::waitUntil([&] { return !model.isFindingRelatedFiles(); });
    return model.selectedApp();
}
