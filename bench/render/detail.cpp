// The detail pane of the --app application after its leftover scan.

#include "DetailPaneFixture.h"

namespace {

QWidget* build(RenderContext& context) {
    const std::optional<InstalledApp> app = context.scannedApp();
    if (!app)
        return nullptr;
    QTextStream out(stdout);
    for (const RelatedFile& file : app->relatedFiles)
        out << "leftover\t" << rawValue(file.type) << '\t' << file.url.toLocalFile() << '\n';
    return detailPane(context, detailPaneInputs(context, *app));
}

const RenderModeRegistration mode{"detail",
                                  "the detail pane of --app after its leftover scan [--info] "
                                  "[--scanning [--progress F]] [--no-access]",
                                  build};

} // namespace
