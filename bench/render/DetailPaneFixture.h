#pragma once

// What the detail-pane modes share: the pane's inputs for one application of the object graph, with
// callbacks that only note what was pressed on standard error.

#include "RenderMode.h"

#include "state/Brivane_DodevApp.h"
#include "state/PermissionViewModel.h"
#include "views/main/AppDetailView.h"

#include <QTextStream>

inline AppDetailView::Inputs detailPaneInputs(RenderContext& context, const InstalledApp& app) {
    auto note = [](const char* what) {
        return [what] { QTextStream(stderr) << "pressed\t" << what << '\n'; };
    };
    AppDetailView::Inputs inputs;
    inputs.app = app;
    inputs.hasLibraryAccess =
        context.graph().permissionViewModel().hasLibraryAccess() && !context.flag("--no-access");
    inputs.onRequestPermission = note("onRequestPermission");
    inputs.onLaunchApplication = note("onLaunchApplication");
    inputs.onRevealApplication = note("onRevealApplication");
    inputs.onScanRelatedFiles = note("onScanRelatedFiles");
    inputs.onToggleRelatedFile = [](const QUuid& id, bool on) {
        QTextStream(stderr) << "pressed\tonToggleRelatedFile\t" << id.toString() << '\t' << on << '\n';
    };
    inputs.onSelectAll = note("onSelectAll");
    inputs.onDodevSelection = note("onDodevSelection");
    inputs.onRevealFile = [](const QUrl& url) {
        QTextStream(stderr) << "pressed\tonRevealFile\t" << url.toLocalFile() << '\n';
    };
    inputs.onExcludeSuppressedFiles = note("onExcludeSuppressedFiles");
    inputs.onOpenLoginItems = note("onOpenLoginItems");
    inputs.onUninstall = note("onUninstall");
    return inputs;
}

// The pane, sized to --size or to a window-like default, with the mode flags applied:
// --info opens the information box, --scanning shows a running scan at --progress F (default 0.42).
inline AppDetailView* detailPane(RenderContext& context, AppDetailView::Inputs inputs) {
    if (context.flag("--scanning")) {
        inputs.isFindingRelatedFiles = true;
        inputs.relatedFilesProgress = context.option("--progress", QStringLiteral("0.42")).toDouble();
        inputs.relatedFilesStatusText = QStringLiteral("Scanning Caches…");
    }
    auto* pane = new AppDetailView(std::move(inputs));
    if (context.flag("--info"))
        pane->setInfoExpanded(true);
    if (!context.size)
        context.size = QSize(760, 1100);
    context.settleMilliseconds = std::max(context.settleMilliseconds, 400);
    return pane;
}
