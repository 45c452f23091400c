// The uninstall progress panel of the --app application, nothing being removed: with --fraction F
// running at that fraction on one of its leftovers; otherwise finished, from a result made of the
// application's own items: the bundle and most leftovers removed, two visible failures and one protected
// container the system retains. --clean finishes without failures.

#include "RenderMode.h"

#include "views/flow/UninstallProgressView.h"

#include <QTextStream>

namespace {

QWidget* build(RenderContext& context) {
    // scannedApp selects the application and waits for its leftover scan, so files holds the
    // leftovers that scan left selected.
    const std::optional<InstalledApp> app = context.scannedApp();
    if (!app)
        return nullptr;
    const QList<RelatedFile> files = app->selectedRelatedFiles();

    UninstallProgressState state;
    const QString fraction = context.option(QStringLiteral("--fraction"));
    if (!fraction.isEmpty()) {
        state.isRunning = true;
        state.progress = fraction.toDouble();
        // With no selected leftovers, the running item falls back to the application's own name.
        state.currentItemName = files.isEmpty() ? app->name : files.first().url.fileName();
    } else {
        state.progress = 1;
        state.currentItemName = app->name;
        state.completed = true;
        RemovalResult& result = state.result;
        result.succeeded << app->path;
        // A negative application size counts as zero, so reclaimedSize starts at the bundle's size
        // or at 0.
        result.reclaimedSize = std::max<qint64>(app->size, 0);
        const bool clean = context.flag(QStringLiteral("--clean"));
        // Example without --clean, with selected leftovers A, B, C and D, where C and D are
        // containers: A and B fail as generic, C becomes the retained container, and D succeeds
        // and adds its size. With --clean all four succeed.
        for (qsizetype i = 0; i < files.size(); ++i) {
            const RelatedFile& file = files.at(i);
            // The first two fail whatever their type, each with its own message, so both texts are
            // drawn.
            if (!clean && i < 2) {
                result.failed.append({QUuid::createUuid(), file.url,
                                      i == 0
                                          ? QStringLiteral("You don’t have permission to access “%1”.")
                                                .arg(file.url.fileName())
                                          : QStringLiteral("The file is in use by another process. Close the "
                                                           "application and try again."),
                                      RemovalFailureKind::generic});
            } else if (!clean && file.type == FileType::containers &&
                       std::none_of(result.failed.cbegin(), result.failed.cend(),
                                    [](const RemovalFailure& f) {
                                        // Only one retained-container failure is made; once one is
                                        // in failed, later containers fall through to success.
                                        return f.kind == RemovalFailureKind::systemRetainedProtectedContainer;
                                    })) {
                result.failed.append({QUuid::createUuid(), file.url,
                                      QStringLiteral("brivane.helper.failure.protectedAppContainerBusy"),
                                      RemovalFailureKind::systemRetainedProtectedContainer});
            } else {
                result.succeeded << file.url;
                result.reclaimedSize += file.size;
            }
        }
    }

    QTextStream out(stdout);
    for (const QUrl& url : state.result.succeeded)
        out << "removed\t" << url.toLocalFile() << '\n';
    for (const RemovalFailure& failure : state.result.failed)
        out << "failed\t" << failure.url.toLocalFile() << '\t' << rawValue(failure.kind) << '\n';
    out.flush();

    // The dismiss callback only notes the press on standard error.
    auto* view = new UninstallProgressView(state, [] { QTextStream(stderr) << "pressed\tonDismiss\n"; });
    // The panel is sized as the program opens a sheet on screenSize, unless --size asks for
    // another size.
    context.isSheet = true;
    return view;
}

const RenderModeRegistration mode{"progress",
                                  "the progress panel of --app: running at --fraction F, else finished with "
                                  "failures and a retained container [--clean]",
                                  build};

} // namespace
