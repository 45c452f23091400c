#pragma once

// bv-render's modes. Each mode lives in a file of its own under bench/render/ and registers itself:
//
//   #include "RenderMode.h"
//   namespace {
//   QWidget* build(RenderContext& context) { ... return widget; }
//   const RenderModeRegistration mode{"my-view", "what it shows", build};
//   }
//
// The widget build returns is owned by bv-render; it is resized to --size (else to the size the program
// opens a sheet at, or to its size hint), shown offscreen, left to settle and grabbed.

#include <QSet>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/InstalledApp.h"
#include "views/widgets/Binding.h"

class Brivane_DodevApp;
class QWidget;

class RenderContext {
public:
    QString home;                 // --home: the fixture home (Applications and Library inside)
    bool dark = false;            // --dark
    std::optional<QSize> size;    // --size WxH
    QString outPath;              // --out
    QString appName;              // --app NAME: the application a mode shows
    QStringList modeArguments;    // every flag bv-render does not know, in order
    int settleMilliseconds = 150; // how long events run after show, before the grab
    // A sheet is drawn at the size the program opens it on a screen of screenSize (--screen WxH, by
    // default xvfb-run's), unless --size asks for another.
    bool isSheet = false;
    QSize screenSize{1280, 1024};

    // The real object graph on the fixture home; the application list and its sizes are loaded.
    Brivane_DodevApp& graph() const { return *m_graph; }
    // The --app application by name (else the first listed); none when nothing is listed.
    std::optional<InstalledApp> app() const;
    // Selects app() in the view model and waits for its leftover scan: the application as the model then
    // holds it; none when nothing is listed.
    std::optional<InstalledApp> scannedApp() const;
    // The view model's selection by identifier, as a sidebar binds it without a window around it.
    Binding<std::optional<QString>> selectionBinding() const;

    // Mode arguments: "--name value" and "--flag".
    QString option(const QString& name, const QString& fallback = {}) const;
    bool flag(const QString& name) const;

    // Runs the event loop until done() holds or the timeout passes; returns done().
    static bool waitUntil(const std::function<bool()>& done, int timeoutMilliseconds = 30000);
    // Runs the event loop for a while (animations, timers, queued tasks).
    static void settle(int milliseconds);

    std::unique_ptr<Brivane_DodevApp> m_graph;
    mutable QSet<QString> m_asked; // the mode arguments the mode read through option() and flag()
};

struct RenderMode {
    QString name;
    QString summary;
    std::function<QWidget*(RenderContext&)> build;
};

std::vector<RenderMode>& renderModes();

struct RenderModeRegistration {
    RenderModeRegistration(const char* name, const char* summary,
                           std::function<QWidget*(RenderContext&)> build) {
        renderModes().push_back({QString::fromUtf8(name), QString::fromUtf8(summary), std::move(build)});
    }
};
