// The status panel of the menu-bar extra. "--select" selects the --app application (else the first),
// "--search TEXT" filters the list as the sidebar's search would.

#include "RenderMode.h"

#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/main/MenuBarStatusView.h"

namespace {

QWidget* status(RenderContext& context) {
    AppUninstallerViewModel& model = context.graph().appViewModel();
    const QString search = context.option("--search");
    if (!search.isEmpty())
        model.setSearchText(search);
    if (context.flag("--select"))
        model.setSelectedApp(context.app());
    else
        model.setSelectedApp(std::nullopt);
    return new MenuBarStatusView(model, context.graph().permissionViewModel());
}

const RenderModeRegistration mode{"status", "status panel of the menu-bar extra (--select, --search TEXT)",
                                  status};

} // namespace
