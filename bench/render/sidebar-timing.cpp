// sidebar-timing: how long the sidebar takes to show the loaded list, and to re-filter it on one typed
// character (the view model's filter and sort, the list model, the repaint). Prints, before bv-render's
// own line:
//   show\t<applications>\t<milliseconds>
//   refilter\t<character>\t<visible after>\t<median ms>\t<max ms>   (over --rounds, default 15)
//   clear\t<median ms>\t<max ms>                                   (the backspace that follows)
// Make a large home with: bench/make-home.py DIR --bundles 2000 --max-size 0

#include "RenderMode.h"

#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/main/AppListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>

namespace {

// values is taken by copy, so sorting leaves the caller's list alone. An even count gives the
// upper middle value: {3,1,4,2} sorts to {1,2,3,4} and gives 3. An empty list gives 0.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// sendEvent delivers press and release directly, so the field handles them before the call returns
// and the timer brackets that handling.
void type(QWidget* field, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &release);
}

QWidget* timing(RenderContext& context) {
    const int rounds = context.option(QStringLiteral("--rounds"), QStringLiteral("15")).toInt();
    if (rounds <= 0) {
        std::fprintf(stderr, "bv-render: --rounds takes a positive whole number\n");
        return nullptr;
    }
    AppUninstallerViewModel& model = context.graph().appViewModel();
    const Binding<std::optional<QString>> selection = context.selectionBinding();
    const QSize size = context.size.value_or(QSize(300, 800));

    QElapsedTimer timer;
    // The show time covers building the view from the model, following it, the first show and a
    // forced repaint.
    timer.start();
    auto* view = new AppListView(AppListView::inputsFrom(model, selection));
    AppListView::follow(view, model, selection);
    // With WA_DontShowOnScreen, show() and repaint still lay out and paint the view without
    // putting it on screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(size);
    view->show();
    view->repaint();
    const double shown = double(timer.nsecsElapsed()) / 1e6;
    std::printf("show\t%lld\t%.2f\n", qlonglong(model.filteredApps().size()), shown);

    auto* field = view->findChild<QLineEdit*>(QStringLiteral("searchField"));
    field->setFocus();
    const QString character = context.option(QStringLiteral("--character"), QStringLiteral("e"));
    QList<double> filtering, clearing;
    qsizetype visible = 0;
    for (int i = 0; i < rounds; ++i) {
        // Pending events are drained before each timing, so queued work from the previous key is
        // not counted in this one.
        QCoreApplication::processEvents();
        timer.restart();
        // The key code is the first character upper-cased, while the event's text carries the
        // character as given.
        type(field, Qt::Key(character.at(0).toUpper().unicode()), character);
        view->repaint();
        filtering << double(timer.nsecsElapsed()) / 1e6;
        // visible keeps the last round's count. Each round ends with a backspace, so every round
        // filters the same full list.
        visible = model.filteredApps().size();
        QCoreApplication::processEvents();
        timer.restart();
        type(field, Qt::Key_Backspace, QString());
        view->repaint();
        clearing << double(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("refilter\t%s\t%lld\t%.2f\t%.2f\n", qPrintable(character), qlonglong(visible),
                median(filtering), *std::max_element(filtering.begin(), filtering.end()));
    std::printf("clear\t%.2f\t%.2f\n", median(clearing), *std::max_element(clearing.begin(), clearing.end()));
    std::fflush(stdout);
    // The view is returned at the size it was timed at.
    context.size = size;
    return view;
}

const RenderModeRegistration timingMode{"sidebar-timing", "times showing and re-filtering the sidebar",
                                        timing};

} // namespace
