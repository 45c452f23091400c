// The detail pane of the --app application before its first leftover scan.

#include "DetailPaneFixture.h"

namespace {

// Unlike the detail mode, this takes context.app() without a scan. Clearing both the leftovers and
// the suppressed paths gives the pane an application that looks never scanned, even when the
// fixture home holds leftovers for it.
QWidget* build(RenderContext& context) {
    const std::optional<InstalledApp> app = context.app();
    if (!app)
        return nullptr;
    AppDetailView::Inputs inputs = detailPaneInputs(context, *app);
    inputs.app.relatedFiles.clear();
    inputs.app.suppressedRelatedFilePaths.clear();
    return detailPane(context, std::move(inputs));
}

const RenderModeRegistration mode{"detail-empty",
                                  "the detail pane of --app before its first leftover scan "
                                  "[--info] [--scanning [--progress F]] [--no-access]",
                                  build};

} // namespace
