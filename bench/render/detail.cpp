// The detail pane of the --app application after its leftover scan.

#include "DetailPaneFixture.h"

#include "state/AppUninstallerViewModel.h"

namespace {

QWidget* build(RenderContext& context) {
    std::optional<InstalledApp> app = context.app();
    if (!app)
        return nullptr;
    AppUninstallerViewModel& model = context.graph().appViewModel();
    model.setSelectedApp(app);
    model.scanRelatedFiles(app);
    RenderContext::waitUntil([&] { return !model.isFindingRelatedFiles(); });
    if (!model.selectedApp())
        return nullptr;
    QTextStream out(stdout);
    for (const RelatedFile& file : model.selectedApp()->relatedFiles)
        out << "leftover\t" << rawValue(file.type) << '\t' << file.url.toLocalFile() << '\n';
    return detailPane(context, detailPaneInputs(context, *model.selectedApp()));
}

const RenderModeRegistration mode{"detail",
                                  "the detail pane of --app after its leftover scan [--info] "
                                  "[--scanning [--progress F]] [--no-access]",
                                  build};

} // namespace
