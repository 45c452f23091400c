// The sidebar list and its placeholder.
//   sidebar [--search TEXT] [--select NAME] [--scanning FRACTION]
//   empty-state [--no-button]
//   drop-overlay

#include "RenderMode.h"

#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/main/AppListView.h"
#include "views/main/EmptyStateView.h"
#include "views/main/WindowDropOverlay.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget* sidebar(RenderContext& context) {
    AppUninstallerViewModel& model = context.graph().appViewModel();
    // --search is checked as a flag first, so when it is absent the model's search text is left as
    // it is.
    if (context.flag(QStringLiteral("--search")))
        model.setSearchText(context.option(QStringLiteral("--search")));
    const QString select = context.option(QStringLiteral("--select"));
    // The name is matched among filteredApps after the search is applied, so an application the
    // search hides stays unselected. With duplicate names, the last match is selected.
    for (const InstalledApp& app : model.filteredApps())
        if (app.name == select)
            model.setSelectedApp(app);
    const Binding<std::optional<QString>> selection = context.selectionBinding();
    auto* view = new AppListView(AppListView::inputsFrom(model, selection));
    view->setAutoFillBackground(true);
    // Only the other branch calls follow, so the scanning view keeps the fixed inputs built here.
    // The --scanning value is read as the fraction, with 0.4 as the fallback.
    if (context.flag(QStringLiteral("--scanning"))) {
        // A scan in progress, shown with the loaded list.
        AppListView::Inputs inputs = AppListView::inputsFrom(model, selection);
        inputs.isScanning = true;
        inputs.scanProgress = context.option(QStringLiteral("--scanning"), QStringLiteral("0.4")).toDouble();
        inputs.scanStatusText = QStringLiteral("Scanning Applications…");
        view->setInputs(inputs);
    } else {
        AppListView::follow(view, model, selection);
    }
    if (!context.size)
        context.size = QSize(300, 720);
    return view;
}

QWidget* emptyState(RenderContext& context) {
    std::optional<QString> actionTitle;
    std::function<void()> action;
    // Without --no-button, the view gets a title and an action that does nothing, so the button is
    // drawn but pressing it has no effect.
    if (!context.flag(QStringLiteral("--no-button"))) {
        actionTitle = QObject::tr("Rescan");
        action = [] {};
    }
    auto* view = new EmptyStateView(
        QStringLiteral("tray"), QObject::tr("No Applications Found"),
        QObject::tr("Rescan the Applications folders or drop a .app bundle here to inspect it directly."),
        actionTitle, action);
    view->setAutoFillBackground(true);
    if (!context.size)
        context.size = QSize(300, 420);
    return view;
}

QWidget* dropOverlay(RenderContext& context) {
    // A plain widget with a centred label gives the overlay content to lie over.
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    auto* below = new QLabel(QStringLiteral("Window content beneath the overlay"), window);
    below->setAlignment(Qt::AlignCenter);
    layout->addWidget(below);
    auto* overlay = new WindowDropOverlay(window);
    // As a drag enters the shown window: the overlay takes its copy of what lies beneath then.
    QTimer::singleShot(100, overlay, [overlay] { overlay->setTargeted(true); });
    if (!context.size)
        context.size = QSize(900, 600);
    // This is assigned outright rather than raised with max, so this mode always settles for 900
    // ms.
    context.settleMilliseconds = 900; // past the fade and at the pulse's top
    return window;
}

const RenderModeRegistration sidebarMode{"sidebar", "the sidebar application list", sidebar};
const RenderModeRegistration emptyStateMode{"empty-state", "the placeholder of the sidebar", emptyState};
const RenderModeRegistration dropOverlayMode{"drop-overlay", "the window's drop cue, shown", dropOverlay};

} // namespace
