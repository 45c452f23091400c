// How free the main thread stays while the main window starts and works:
//   bv-window --home DIR [--app NAME] [--state DIR] [--trace]
// DIR holds Applications and Library, e.g. made by
//   bench/make-fixtures.py library DIR --entries 20000
//   bench/make-fixtures.py scan-tree DIR/Applications --bundles 500
// The program's defaults and scan cache live in --state (default: a fresh temporary folder), so the
// first start has no cache and the second reads the one the first saved. Each start builds the object
// graph and the main window offscreen, lets the window's start-up load run, selects NAME (default
// "Sample Editor") in the sidebar and waits for the pane's automatic leftover scan and for the
// background sizing to end. A 5 ms repeating timer runs throughout; how late it fired at its worst,
// from the moment the window is shown, is the longest stall of the main thread. Prints per start
// (tab-separated, milliseconds from the start):
//   start N built MS           the graph and the window built, the window about to be shown
//   start N first-rows MS      the sidebar's first painted rows
//   start N loaded MS          the start-up load finished
//   start N first-leftovers MS the leftover scan of the application the load selected, from the load's
//                              end
//   start N leftovers COUNT MS the selection's leftover scan ended, with its leftovers
//   start N selection-leftovers MS  that scan, from the selection
//   start N sized MS           every application sized (the scan cache saved)
//   start N sizing MS          how long the background sizing ran, from the load's end (0 without)
//   start N sizing-stall MS    the worst lateness of the timer while it ran
//   start N phase-stall MS cpu CPU PHASE  per phase, in order: the worst lateness of the timer, and the
//                              most time the main thread ran between two ticks (on a busy machine
//                              the lateness also holds the waits for a processor)
//   start N longest-stall MS   the worst lateness of the timer, and where it happened:
//   start N stall-phase PHASE
// and last "longest-stall MS" and "first-rows-from-cache MS" for the second start, and "peak-memory MIB",
// the process's largest resident size. With --trace, also
// "trace N SIGNAL MS" at each list signal of the view model during the start-up load, and
// "stall MS LATE PHASE cpu CPU" for each lateness over 16 ms, to show where a stall sits between them,
// and "event MS TOOK type TYPE CLASS mono SECONDS" for each event of the loop that ran over 8 ms (its
// QEvent type, its receiver's class, and its start on CLOCK_MONOTONIC, the clock of perf record -k).

#include "CommandLine.h"
#include "state/AppCommands.h"
#include "state/AppDelegate.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/main/AppDetailView.h"
#include "views/main/AppListModel.h"
#include "views/main/AppListView.h"
#include "views/main/ContentView.h"
#include "views/main/MainWindow.h"
#include "views/main/RootContainerView.h"
#include "views/widgets/Style.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/resource.h>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int tickMilliseconds = 5;

double milliseconds(qint64 nanoseconds) {
    return nanoseconds / 1e6;
}

// The repeating timer whose lateness is the main thread's stall.
class StallMeter : public QObject {
public:
    explicit StallMeter(const QElapsedTimer& clock)
        : m_clock(clock) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tickMilliseconds);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 late = now - m_last - qint64(tickMilliseconds) * 1'000'000;
            // Of the interval, the time the main thread really ran: on a busy machine much of a
            // lateness is waiting for a processor.
            const qint64 cpuNow = threadCpuTime();
            const qint64 busy = cpuNow - m_lastCpu;
            m_lastCpu = cpuNow;
            if (m_traceOver > 0 && late > m_traceOver)
                std::printf("stall\t%.1f\t%.1f\t%s\tcpu\t%.1f\n", milliseconds(now), milliseconds(late),
                            m_phase, milliseconds(busy));
            if (late > m_worst) {
                m_worst = late;
                m_worstPhase = m_phase;
            }
            Phase& phase = phaseNamed(m_phase);
            phase.late = std::max(phase.late, late);
            phase.busy = std::max(phase.busy, busy);
            // Only the part of a stall that falls after the sizing began is the sizing's.
            if (m_sizing)
                m_worstWhileSizing = std::max(m_worstWhileSizing, std::min(late, now - m_sizingSince));
            m_last = now;
        });
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = threadCpuTime();
        m_timer.start();
    }

    // Per phase since the last restart, in the order the phases began: the worst lateness, and the most
    // the main thread ran between two ticks.
    struct Phase {
        const char* name;
        qint64 late = 0;
        qint64 busy = 0;
    };
    void setPhase(const char* phase) {
        m_phase = phase;
        phaseNamed(phase);
    }
    const std::vector<Phase>& phases() const { return m_phases; }
    // Counts lateness from now on only; what came before is reported apart.
    void restart() {
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = threadCpuTime();
        m_worst = 0;
        m_phases.clear();
    }
    // Lateness while the background sizing runs is also kept apart, whatever the phase.
    void setSizing(bool sizing) {
        m_sizing = sizing;
        m_sizingSince = m_clock.nsecsElapsed();
    }
    double worstWhileSizingMilliseconds() const { return milliseconds(m_worstWhileSizing); }
    // Prints every lateness above this many nanoseconds as it happens; 0 prints none.
    void traceOver(qint64 nanoseconds) { m_traceOver = nanoseconds; }
    double worstMilliseconds() const { return milliseconds(m_worst); }
    const char* worstPhase() const { return m_worstPhase; }

private:
    static qint64 threadCpuTime() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    Phase& phaseNamed(const char* name) {
        auto found = std::find_if(m_phases.begin(), m_phases.end(),
                                  [&](const Phase& phase) { return std::strcmp(phase.name, name) == 0; });
        if (found != m_phases.end())
            return *found;
        m_phases.push_back({name});
        return m_phases.back();
    }

    const QElapsedTimer& m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_worst = 0;
    qint64 m_traceOver = 0;
    bool m_sizing = false;
    qint64 m_sizingSince = 0;
    qint64 m_worstWhileSizing = 0;
    const char* m_phase = "start";
    const char* m_worstPhase = "none";
    std::vector<Phase> m_phases;
};

// Runs the event loop until done holds; false when it does not within the limit.
bool runUntil(const std::function<bool()>& done, int limitMilliseconds) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Notes the first paint of the sidebar's rows and when it has finished.
class FirstRowsWatcher : public QObject {
public:
    FirstRowsWatcher(const QElapsedTimer& clock, std::optional<qint64>& shownAt)
        : m_clock(clock)
        , m_shownAt(shownAt) {}

    void watch(AppListView* list) {
        m_list = list;
        list->list()->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen && m_list && m_list->listModel()->rowCount() > 0) {
            m_seen = true;
            // Counted once the paint that shows them is over.
            QTimer::singleShot(0, this, [this] { m_shownAt = m_clock.nsecsElapsed(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& m_clock;
    std::optional<qint64>& m_shownAt;
    AppListView* m_list = nullptr;
    bool m_seen = false;
};

// With --trace, names each event delivered from the loop that runs longer than 8 ms, to tell apart
// the pieces of one stall.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    const QElapsedTimer* clock = nullptr;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!clock || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const qint64 started = clock->nsecsElapsed();
        const int type = event->type();
        // The receiver may be gone once the event is handled (a timer that deletes itself).
        const char* const receiverClass = receiver->metaObject()->className();
        const bool result = QApplication::notify(receiver, event);
        const qint64 took = clock->nsecsElapsed() - started;
        --m_depth;
        if (took > 8'000'000) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("event\t%.1f\t%.1f\ttype %d\t%s\tmono %.6f\n", milliseconds(started),
                        milliseconds(took), type, receiverClass, now.tv_sec + now.tv_nsec / 1e9 - took / 1e9);
        }
        return result;
    }

private:
    int m_depth = 0;
};

TracingApplication* tracingApplication = nullptr;

int fail(const QString& message) {
    QTextStream(stderr) << "bv-window: " << message << '\n';
    return 1;
}

struct StartFigures {
    double longestStall = 0;
    double firstRows = 0;
};

std::optional<StartFigures> runStart(int number, const QString& home, const QString& appName, bool trace) {
    QElapsedTimer clock;
    clock.start();
    StallMeter meter(clock);
    if (trace) {
        meter.traceOver(16'000'000);
        tracingApplication->clock = &clock;
    }
    const auto forgetClock = qScopeGuard([] { tracingApplication->clock = nullptr; });
    std::optional<qint64> firstRowsAt;
    FirstRowsWatcher watcher(clock, firstRowsAt);
    const auto print = [&](const char* what, qint64 at) {
        std::printf("start\t%d\t%s\t%.1f\n", number, what, milliseconds(at));
    };

    std::unique_ptr<Brivane_DodevApp> graph;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<MainWindow> window;
    int loads = 0;
    bool sizingRuns = false;
    bool sizingFinished = false;
    qint64 sizingStartedAt = 0;
    qint64 sizingFinishedAt = 0;
    qint64 builtAt = 0;
    // The program's start, inside the running loop so that the timer sees what follows the show.
    QTimer::singleShot(0, [&] {
        meter.setPhase("building the window");
        graph = std::make_unique<Brivane_DodevApp>(
            Brivane_DodevApp::Options{{home + QStringLiteral("/Applications")},
                                      {},
                                      home + QStringLiteral("/.bv-window-helper.socket"),
                                      home});
        graph->settings().setHasCompletedOnboarding(true);
        // Connected before the window's load starts, so that a sizing which ends early is not missed.
        QObject::connect(&graph->appViewModel(), &AppUninstallerViewModel::backgroundSizingFinished, [&] {
            sizingFinished = true;
            sizingFinishedAt = clock.nsecsElapsed();
            meter.setSizing(false);
        });
        delegate = std::make_unique<AppDelegate>();
        commands = std::make_unique<AppCommands>(graph->appViewModel(), graph->permissionViewModel(),
                                                 graph->appUpdater(), QVariantMap());
        if (trace) {
            AppUninstallerViewModel* model = &graph->appViewModel();
            const auto note = [&, number](const char* name) {
                return [&clock, number, name] {
                    std::printf("trace\t%d\t%s\t%.1f\n", number, name, milliseconds(clock.nsecsElapsed()));
                };
            };
            QObject::connect(model, &AppUninstallerViewModel::scanStatusTextChanged, note("scanStatusText"));
            QObject::connect(model, &AppUninstallerViewModel::appsChanged, note("apps"));
            QObject::connect(model, &AppUninstallerViewModel::filteredAppsChanged, note("filteredApps"));
            QObject::connect(model, &AppUninstallerViewModel::selectedAppChanged, note("selectedApp"));
        }
        window = std::make_unique<MainWindow>(*graph, *delegate, *commands, [] {});
        QObject::connect(window->root(), &RootContainerView::startupTaskFinished, [&] {
            // The load has just returned, before any background size is in: it left sizing to do exactly
            // when an application is still unsized.
            if (loads++ == 0) {
                sizingRuns =
                    std::any_of(graph->appViewModel().apps().cbegin(), graph->appViewModel().apps().cend(),
                                [](const InstalledApp& app) { return app.size < 0; });
                sizingStartedAt = clock.nsecsElapsed();
                meter.setSizing(sizingRuns);
            }
        });
        watcher.watch(window->root()->contentView()->appList());
        builtAt = clock.nsecsElapsed();
        // No window is on screen until here, so nothing can seem frozen.
        meter.restart();
        meter.setPhase("showing the window and loading");
        if (trace)
            std::printf("trace\t%d\tshow\t%.1f\n", number, milliseconds(clock.nsecsElapsed()));
        window->show();
        if (trace)
            std::printf("trace\t%d\tshown\t%.1f\n", number, milliseconds(clock.nsecsElapsed()));
    });
    if (!runUntil([&] { return loads > 0; }, 300000)) {
        fail(QStringLiteral("the start-up load did not finish"));
        return std::nullopt;
    }
    print("built", builtAt);
    const qint64 loadedAt = clock.nsecsElapsed();
    print("loaded", loadedAt);
    if (!runUntil([&] { return firstRowsAt.has_value(); }, 10000)) {
        fail(QStringLiteral("the sidebar showed no rows"));
        return std::nullopt;
    }
    print("first-rows", *firstRowsAt);

    AppUninstallerViewModel& model = graph->appViewModel();
    ContentView* content = window->root()->contentView();
    AppListModel* rows = content->appList()->listModel();
    int row = 0;
    while (row < rows->rowCount() && rows->app(row).name != appName)
        ++row;
    if (row == rows->rowCount()) {
        fail(QStringLiteral("no application named ") + appName);
        return std::nullopt;
    }
    const QString selectedID = rows->app(row).id;
    // The load selects an application on its own and the pane scans it; a selection made before that
    // scan has started would be taken back when it ends, so it is waited for.
    const auto scanned = [&](const QString& id) {
        return content->detailPane()->scannedAppIDs().contains(id);
    };
    meter.setPhase("scanning the first selection");
    const auto firstScanned = [&] { return !model.selectedApp() || scanned(model.selectedApp()->id); };
    if (!runUntil(firstScanned, 300000)) {
        fail(QStringLiteral("the first selection's leftover scan did not end"));
        return std::nullopt;
    }
    print("first-leftovers", clock.nsecsElapsed() - loadedAt);
    meter.setPhase("selecting and scanning leftovers");
    // Sizes that came in meanwhile re-sort the list: the row is looked up again, by identifier, or another
    // application would be selected and this one's scan waited for in vain.
    const int currentRow = rows->row(selectedID);
    if (currentRow < 0) {
        fail(QStringLiteral("no longer listed: ") + appName);
        return std::nullopt;
    }
    const qint64 selectedAt = clock.nsecsElapsed();
    content->appList()->list()->setCurrentIndex(rows->index(currentRow));
    const auto targetScanned = [&] { return scanned(selectedID) && !model.isFindingRelatedFiles(); };
    if (!runUntil(targetScanned, 300000)) {
        fail(QStringLiteral("the leftover scan did not end"));
        return std::nullopt;
    }
    const qint64 scannedAt = clock.nsecsElapsed();
    const qsizetype leftovers = model.selectedApp() && model.selectedApp()->id == selectedID
                                    ? model.selectedApp()->relatedFiles.size()
                                    : -1;
    std::printf("start\t%d\tleftovers\t%lld\t%.1f\n", number, qint64(leftovers), milliseconds(scannedAt));
    print("selection-leftovers", scannedAt - selectedAt);

    meter.setPhase("background sizing");
    const auto allSized = [&] {
        for (const InstalledApp& app : model.apps())
            if (app.size < 0)
                return false;
        return true;
    };
    if (!runUntil(allSized, 600000)) {
        fail(QStringLiteral("the sizes were not all calculated"));
        return std::nullopt;
    }
    // The sizing says when the cache holding its sizes is saved; without sizing, the load saved it.
    if (sizingRuns && !runUntil([&] { return sizingFinished; }, 60000)) {
        fail(QStringLiteral("the scan cache was not saved after sizing"));
        return std::nullopt;
    }
    print("sized", clock.nsecsElapsed());
    print("sizing", sizingRuns ? sizingFinishedAt - sizingStartedAt : 0);
    std::printf("start\t%d\tsizing-stall\t%.1f\n", number, meter.worstWhileSizingMilliseconds());

    for (const StallMeter::Phase& phase : meter.phases())
        std::printf("start\t%d\tphase-stall\t%.1f\tcpu\t%.1f\t%s\n", number, milliseconds(phase.late),
                    milliseconds(phase.busy), phase.name);
    std::printf("start\t%d\tlongest-stall\t%.1f\n", number, meter.worstMilliseconds());
    std::printf("start\t%d\tstall-phase\t%s\n", number, meter.worstPhase());
    StartFigures figures{meter.worstMilliseconds(), milliseconds(*firstRowsAt)};
    window.reset();
    commands.reset();
    delegate.reset();
    graph.reset();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const char* const usage = "usage: bv-window --home DIR [--app NAME] [--state DIR] [--trace]\n";
    answerHelpOrRefuseUnknownOptions(argc, argv, usage, {"--trace"}, {"--home", "--state", "--app"});
    QString home;
    QString state;
    QString appName = QStringLiteral("Sample Editor");
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const QString value = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (argument == QLatin1String("--home"))
            home = QFileInfo(value).absoluteFilePath(), ++i;
        else if (argument == QLatin1String("--state"))
            state = QFileInfo(value).absoluteFilePath(), ++i;
        else if (argument == QLatin1String("--trace"))
            trace = true;
        else if (argument == QLatin1String("--app"))
            appName = value, ++i;
        else
            return fail(QString::fromUtf8(usage).trimmed());
    }
    if (home.isEmpty() || !QFileInfo(home + QStringLiteral("/Applications")).isDir())
        return fail(QStringLiteral("--home DIR with DIR/Applications is required"));

    std::optional<QTemporaryDir> temporary;
    if (state.isEmpty()) {
        temporary.emplace();
        state = temporary->path();
    }
    // Qt reads these once, so they are set before the application object exists.
    const auto point = [&](const char* name, const QString& path) {
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    };
    point("HOME", home);
    point("XDG_DATA_HOME", state + QStringLiteral("/data"));
    point("XDG_CONFIG_HOME", state + QStringLiteral("/config"));
    point("XDG_CACHE_HOME", state + QStringLiteral("/cache"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("APP_SANDBOX_CONTAINER_ID");

    TracingApplication application(argc, argv);
    tracingApplication = &application;
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(Style::standardPalette(Style::ColorScheme::light));

    StartFigures cached;
    double longest = 0;
    for (int number = 1; number <= 2; ++number) {
        const std::optional<StartFigures> figures = runStart(number, home, appName, trace);
        if (!figures)
            return 1;
        longest = std::max(longest, figures->longestStall);
        cached = *figures;
    }
    std::printf("longest-stall\t%.1f\n", longest);
    std::printf("first-rows-from-cache\t%.1f\n", cached.firstRows);
    rusage resources{};
    ::getrusage(RUSAGE_SELF, &resources);
    std::printf("peak-memory\t%.1f\n", resources.ru_maxrss / 1024.0);
    return 0;
}
