// Drives one whole uninstall through the view model with the application's real services:
//   bv-road [--delete] --app NAME
// The scan path is ~/Applications only; run it with HOME pointing at a fixture home.

#include "CommandLine.h"
#include "model/AppScanner.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream out(stdout);

// Loads the application list, waits for any background sizing, selects the application whose name
// equals name exactly, scans its leftovers, then uninstalls it and prints the outcome. Returns 1
// when no listed application has that name, otherwise 0.
QCoro::Task<int> road(Brivane_DodevApp& app, QString name, bool deleting) {
    AppUninstallerViewModel& model = app.appViewModel();
    // Connected before the first await so that progress emitted during uninstallApp is printed.
    // Only running states are printed.
    QObject::connect(&model, &AppUninstallerViewModel::uninstallProgressChanged, [&model] {
        const UninstallProgressState& state = model.uninstallProgress();
        if (state.isRunning)
            out << "progress\t" << state.progress << '\t' << state.currentItemName << Qt::endl;
    });

    co_await model.loadApplications();
    // A negative size marks an application whose size is not yet known, so the sizing signal is
    // awaited only when one exists.
    const bool unsized = std::any_of(model.apps().begin(), model.apps().end(),
                                     [](const InstalledApp& a) { return a.size < 0; });
    if (unsized)
        co_await qCoro(&model, &AppUninstallerViewModel::backgroundSizingFinished);
    for (const InstalledApp& listed : model.filteredApps())
        out << "app\t" << listed.name << '\t' << listed.size << Qt::endl;

    // The match is searched in apps(), not in the filtered list. With duplicate names, the first
    // one wins.
    const auto chosen = std::find_if(model.apps().begin(), model.apps().end(),
                                     [&](const InstalledApp& a) { return a.name == name; });
    if (chosen == model.apps().end()) {
        out << "error\tno application named " << name << Qt::endl;
        co_return 1;
    }
    model.setSelectedApp(*chosen);
    co_await model.scanRelatedFiles();
    // Leftovers are printed only if an application is still selected after the scan.
    if (model.selectedApp()) {
        for (const RelatedFile& file : model.selectedApp()->visibleRelatedFiles())
            out << "leftover\t" << rawValue(file.type) << '\t' << file.url.toLocalFile() << '\t'
                << (file.isSelected ? "selected" : "unselected") << '\t'
                << file.alsoMatches.join(QStringLiteral(", ")) << Qt::endl;
    }

    // Without --delete, the deletion mode already in the settings applies.
    if (deleting)
        app.settings().setDeletionMode(DeletionMode::deleteImmediately);
    co_await model.uninstallApp();
    const RemovalResult& result = model.uninstallProgress().result;
    for (const QUrl& url : result.succeeded)
        out << "removed\t" << url.toLocalFile() << Qt::endl;
    for (const RemovalFailure& failure : result.failed)
        out << "failed\t" << failure.url.toLocalFile() << '\t' << rawValue(failure.kind) << '\t'
            << failure.reason << Qt::endl;
    out << "reclaimed\t" << result.reclaimedSize << Qt::endl;
    for (const InstalledApp& listed : model.apps())
        out << "listed\t" << listed.name << Qt::endl;
    // An error here is printed, but the exit status stays 0.
    if (model.lastError())
        out << "error\t" << model.lastError()->errorDescription() << Qt::endl;
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* const usage = "usage: bv-road [--delete] --app NAME\n";
    answerHelpOrRefuseUnknownOptions(argc, argv, usage, {"--delete"}, {"--app"});
    // Offscreen is the default unless the caller chose a platform, and it is set before
    // QApplication reads it.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    QStringList arguments = application.arguments();
    arguments.removeFirst();
    const bool deleting = arguments.removeAll(QStringLiteral("--delete")) > 0;
    const qsizetype appFlag = arguments.indexOf(QStringLiteral("--app"));
    // --app needs a following value: for "bv-road --app", appFlag is 0 and 0 + 1 >= 1, so the
    // usage is printed and the exit status is 2.
    if (appFlag < 0 || appFlag + 1 >= arguments.size()) {
        std::fputs(usage, stderr);
        return 2;
    }
    const QString name = arguments.at(appFlag + 1);

    // The fixture home stands in for the user's home everywhere, the Library included.
    Brivane_DodevApp app(Brivane_DodevApp::Options{
        {QDir::homePath() + QStringLiteral("/Applications")}, {}, {}, QDir::homePath()});
    // Stays 1 if the event loop ends before road reports a code.
    int status = 1;
    // When road finishes, its code becomes the exit status and the loop is stopped.
    QCoro::connect(road(app, name, deleting), &application, [&](int code) {
        status = code;
        application.quit();
    });
    application.exec();
    return status;
}
