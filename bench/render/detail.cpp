// The detail pane of the --app application after its leftover scan.

#include "DetailPaneFixture.h"

namespace {

QWidget* build(RenderContext& context) {
    std::optional<InstalledApp> app = context.scannedApp();
    if (!app)
        return nullptr;
    // --contested: the first leftovers shown as other applications' too, with one, two and many names.
    if (context.flag(QStringLiteral("--contested"))) {
        const QList<QStringList> owners{
            {QStringLiteral("Quill")},
            {QStringLiteral("Quill"), QStringLiteral("Sproutly")},
            {QStringLiteral("IntelliJ IDEA"), QStringLiteral("PyCharm"), QStringLiteral("CLion"),
             QStringLiteral("GoLand")},
        };
        for (qsizetype i = 0; i < std::min(app->relatedFiles.size(), owners.size()); ++i) {
            app->relatedFiles[i].alsoMatches = owners[i];
            app->relatedFiles[i].isSelected = false;
        }
    }
    QTextStream out(stdout);
    for (const RelatedFile& file : app->relatedFiles)
        out << "leftover\t" << rawValue(file.type) << '\t' << file.url.toLocalFile() << '\n';
    return detailPane(context, detailPaneInputs(context, *app));
}

const RenderModeRegistration mode{"detail",
                                  "the detail pane of --app after its leftover scan [--info] "
                                  "[--scanning [--progress F]] [--no-access] [--contested]",
                                  build};

} // namespace
