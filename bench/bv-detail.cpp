// Times the detail pane with a large leftover list:
//   bv-detail [--leftovers N] [--runs R] [--dark]
// An application with N leftovers (default 2000) spread over the eleven kinds is shown in the pane
// offscreen, in a window of 760 x 1000 points. Prints, per run, the time to build the pane, lay it out
// and show it ("build"), to draw it ("paint"), to rebuild it after one checkbox changed ("toggle"), and
// the mean and worst time of one scroll step through the whole pane, drawing included ("scroll").
// Then the medians: "median\t<what>\t<ms>".

#include "CommandLine.h"
#include "views/main/AppDetailView.h"
#include "views/main/LeftoverSection.h"
#include "views/widgets/Style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTextStream>

#include <algorithm>
#include <map>

namespace {

// Leftover i takes kind i modulo the number of FileType cases, in case order, so the kinds cycle
// evenly through the list and no kind gets more than one leftover above any other.
InstalledApp largeApp(int count) {
    InstalledApp app;
    app.id = QStringLiteral("/Applications/Comet Studio.app");
    app.name = QStringLiteral("Comet Studio");
    app.bundleID = QStringLiteral("com.example.cometstudio");
    app.path = QUrl::fromLocalFile(app.id);
    app.version = QStringLiteral("4.2.0");
    app.size = 184'000'000;
    app.installedAt = QDateTime::currentDateTime();
    const auto types = casesOf<FileType>();
    for (int i = 0; i < count; ++i) {
        RelatedFile file;
        const FileType type = types[i % types.size()];
        file.type = type;
        // The item number (i * 7919) % count scatters the names away from list order; with count
        // 2000, leftover 1 is named item-1919 and leftover 2 item-1838.
        file.url = QUrl::fromLocalFile(
            QStringLiteral("/Users/someone/Library/%1/com.example.cometstudio/item-%2.cache")
                .arg(rawValue(type))
                .arg((i * 7919) % count));
        // Sizes fall between 1000 and 900999 bytes; leftover 3, for example, gets 1000 + 111 =
        // 1111.
        file.size = 1000 + (i * 37) % 900'000;
        // Every third leftover, starting with the first, begins unselected.
        file.isSelected = i % 3 != 0;
        app.relatedFiles.append(file);
    }
    return app;
}

// Reads nanoseconds and returns fractional milliseconds, so steps shorter than a millisecond still
// show, which elapsed() would round down to 0.
double milliseconds(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

// Posted layout requests are delivered before the remaining events so that a timed span ends only
// after the pane's layout is finished.
void settleLayouts() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    answerHelpOrRefuseUnknownOptions(argc, argv, "usage: bv-detail [--leftovers N] [--runs R] [--dark]\n",
                                     {"--dark"}, {"--leftovers", "--runs"});
    // The offscreen platform is used unless the caller chose one; it has to be set before the
    // QApplication exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // A fixed DPI and the Fusion style keep the pane's metrics independent of the desktop's
    // settings.
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStringList arguments = QCoreApplication::arguments();
    // Takes the argument after name as a number; a missing value gives the fallback, while a value
    // that is not a number reads as 0.
    auto option = [&](const QString& name, int fallback) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
    };
    const int count = option(QStringLiteral("--leftovers"), 2000);
    // With zero or fewer runs the loop never runs and no figures or medians are printed.
    const int runs = option(QStringLiteral("--runs"), 5);
    // The toggle run changes the middle leftover: there has to be one.
    if (count <= 0) {
        QTextStream(stderr) << "bv-detail: --leftovers takes a positive whole number\n";
        return 2;
    }
    QApplication::setPalette(Style::standardPalette(
        arguments.contains(QStringLiteral("--dark")) ? Style::ColorScheme::dark : Style::ColorScheme::light));

    QTextStream out(stdout);
    const InstalledApp app = largeApp(count);
    std::map<QString, QList<double>> figures;
    for (int run = 0; run < runs; ++run) {
        AppDetailView::Inputs inputs;
        inputs.app = app;
        inputs.hasLibraryAccess = true;
        // The callback does nothing: the toggle run changes the inputs itself through setInputs.
        inputs.onToggleRelatedFile = [](const QUuid&, bool) {};

        QElapsedTimer timer;
        timer.start();
        // Construction happens inside the timed span, so build covers creating, laying out and
        // showing the pane.
        auto* pane = new AppDetailView(inputs);
        pane->setAttribute(Qt::WA_DontShowOnScreen);
        pane->resize(760, 1000);
        pane->show();
        settleLayouts();
        const double build = milliseconds(timer);

        timer.restart();
        pane->repaint();
        const double paint = milliseconds(timer);

        // Only the middle leftover flips; with 2000 leftovers that is index 1000, which starts
        // selected and becomes unselected.
        AppDetailView::Inputs toggled = inputs;
        toggled.app.relatedFiles[count / 2].isSelected = !toggled.app.relatedFiles[count / 2].isSelected;
        timer.restart();
        pane->setInputs(toggled);
        settleLayouts();
        pane->repaint();
        const double toggle = milliseconds(timer);

        QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
        double total = 0;
        double worst = 0;
        int steps = 0;
        // Steps 120 pixels at a time from the top through the scroll bar's maximum, repainting the
        // viewport each step; a maximum of 0 still gives one step.
        for (int value = 0; value <= bar->maximum(); value += 120) {
            timer.restart();
            bar->setValue(value);
            pane->scrollArea()->viewport()->repaint();
            const double step = milliseconds(timer);
            total += step;
            worst = std::max(worst, step);
            ++steps;
        }
        // Counts every descendant widget of the pane, not only the visible rows.
        const qsizetype rows = pane->findChildren<QWidget*>().size();
        out << "run\t" << run << "\tleftovers\t" << count << "\tgroups\t"
            << pane->leftoverSection()->list()->groups().size() << "\twidgets\t" << rows << '\n';
        // std::max(1, steps) keeps the mean's divisor at least 1.
        out << "build\t" << build << "\npaint\t" << paint << "\ntoggle\t" << toggle << "\nscroll-mean\t"
            << total / std::max(1, steps) << "\nscroll-worst\t" << worst << "\nscroll-steps\t" << steps
            << '\n';
        figures[QStringLiteral("build")] << build;
        figures[QStringLiteral("paint")] << paint;
        figures[QStringLiteral("toggle")] << toggle;
        figures[QStringLiteral("scroll-mean")] << total / std::max(1, steps);
        figures[QStringLiteral("scroll-worst")] << worst;
        // Deleting the pane and draining events keeps one run's deferred work out of the next
        // run's timings.
        delete pane;
        QCoreApplication::processEvents();
    }
    // The map orders the figures by name, so medians print alphabetically; values[size / 2] is the
    // upper median, so with 4 runs the third smallest is printed.
    for (auto& [what, values] : figures) {
        std::sort(values.begin(), values.end());
        out << "median\t" << what << '\t' << values[values.size() / 2] << '\n';
    }
    return 0;
}
