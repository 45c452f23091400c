#include "OpenPanel.h"

namespace {

OpenPanel::Presenter& installedPresenter() {
    static OpenPanel::Presenter presenter;
    return presenter;
}

} // namespace

QCoro::Task<std::optional<QUrl>> OpenPanel::run(OpenPanelRequest request) {
    // A copy, so that installing another presenter while this panel is open leaves this one whole.
    const Presenter presenter = installedPresenter();
    if (!presenter)
        co_return std::nullopt;
    co_return co_await presenter(request);
}

void OpenPanel::setPresenter(Presenter presenter) {
    installedPresenter() = std::move(presenter);
}
