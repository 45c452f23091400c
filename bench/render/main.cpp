// The whole main window, with --app selected after its leftover scan; and onboarding in the access mode
// the environment gives (APP_SANDBOX_CONTAINER_ID set: bookmark mode).

#include "RenderMode.h"

#include "state/AppCommands.h"
#include "state/AppDelegate.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/main/MainWindow.h"
#include "views/main/RootContainerView.h"

#include <QVariantMap>

namespace {

MainWindow* window(RenderContext& context) {
    Brivane_DodevApp& graph = context.graph();
    static AppDelegate delegate;
    static AppCommands commands(graph.appViewModel(), graph.permissionViewModel(), graph.appUpdater(), {});
    if (!context.size)
        context.size = QSize(1180, 760);
    return new MainWindow(graph, delegate, commands, [] {});
}

QWidget* buildMain(RenderContext& context) {
    Brivane_DodevApp& graph = context.graph();
    graph.settings().setHasCompletedOnboarding(true);
    AppUninstallerViewModel& model = graph.appViewModel();
    model.setSelectedApp(context.app());
    MainWindow* shown = window(context);
    // The window loads the list again when it appears; the selection's leftovers are scanned after that.
    QObject::connect(shown->root(), &RootContainerView::startupTaskFinished, &model,
                     [&model] { model.scanRelatedFiles(); });
    // The window reloads the list when it appears; its pane then rescans the selection.
    context.settleMilliseconds = std::max(context.settleMilliseconds, 2500);
    return shown;
}

QWidget* buildOnboarding(RenderContext& context) {
    context.graph().settings().setHasCompletedOnboarding(false);
    return window(context);
}

const RenderModeRegistration mainMode{"main", "the main window with --app selected after its leftover scan",
                                      buildMain};
const RenderModeRegistration onboardingMode{
    "onboarding", "the main window's onboarding (bookmark mode when APP_SANDBOX_CONTAINER_ID is set)",
    buildOnboarding};

} // namespace
