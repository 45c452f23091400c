// The settings window, one mode per tab: "--excluded" lists two excluded leftover paths on the General
// tab, "--feed URL" shows the Updates tab of a build with that feed. Bookmark mode comes from the
// environment (APP_SANDBOX_CONTAINER_ID), as in the application.

#include "RenderMode.h"

#include "platform/Bundle.h"
#include "platform/updates/StandardUpdaterController.h"
#include "state/AppSettings.h"
#include "state/AppUpdater.h"
#include "state/Brivane_DodevApp.h"
#include "views/settings/SettingsView.h"

#include <QTabWidget>

namespace {

// tab is an index into the window's tab widget, in the order the registrations below use: 0
// General, 1 Permissions, 2 Updates, 3 Advanced and 4 About.
QWidget* settings(RenderContext& context, int tab) {
    Brivane_DodevApp& graph = context.graph();
    // --excluded writes two paths under the fixture home into the graph's settings, so the General
    // tab has entries to list.
    if (context.flag("--excluded"))
        graph.settings().setExcludedLeftoverPaths(
            {context.home + "/Library/Caches/com.example.Notes", context.home + "/Library/Logs/Notes"});
    AppUpdater* updater = &graph.appUpdater();
    const QString feed = context.option("--feed");
    std::unique_ptr<AppUpdater> configured;
    // With --feed, a separate updater is built from a bundle holding that feed, and the view uses
    // it instead of the graph's updater.
    if (!feed.isEmpty()) {
        const Bundle bundle(QVariantMap{{"SUFeedURL", feed},
                                        {"CFBundleIdentifier", "com.brivane.Virur"},
                                        {"CFBundleShortVersionString", "1.0.0"}});
        Updater::Configuration configuration = StandardUpdaterController::configuration(bundle);
        // The launch delay is set to an hour.
        configuration.launchDelay = std::chrono::hours(1);
        configured = std::make_unique<AppUpdater>(bundle, configuration);
        updater = configured.get();
        // Waits at most two seconds for the updater to allow checks. The result is ignored, so a
        // slow updater still renders.
        RenderContext::waitUntil([&] { return updater->canCheckForUpdates(); }, 2000);
    }
    auto* view =
        new SettingsView(*updater, graph.settings(), graph.permissionViewModel(), graph.helperManager());
    // release hands the updater to the view as its Qt child, so it lives as long as the window
    // instead of being destroyed with configured at return.
    if (configured)
        configured.release()->setParent(view);
    view->tabs()->setCurrentIndex(tab);
    return view;
}

const RenderModeRegistration general{"settings:general", "settings window, General tab (--excluded)",
                                     [](RenderContext& c) { return settings(c, 0); }};
const RenderModeRegistration permissions{"settings:permissions", "settings window, Permissions tab",
                                         [](RenderContext& c) { return settings(c, 1); }};
const RenderModeRegistration updates{"settings:updates", "settings window, Updates tab (--feed URL)",
                                     [](RenderContext& c) { return settings(c, 2); }};
const RenderModeRegistration advanced{"settings:advanced", "settings window, Advanced tab",
                                      [](RenderContext& c) { return settings(c, 3); }};
const RenderModeRegistration about{"settings:about", "settings window, About tab",
                                   [](RenderContext& c) { return settings(c, 4); }};

} // namespace
