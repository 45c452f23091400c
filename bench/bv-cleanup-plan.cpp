// bv-cleanup-plan --home DIR BUNDLE.app: plans the helper's cleanup of the application's registered items
// for a console user whose home is DIR, as the helper plans it: the application and the other
// applications of DIR/Applications read from their bundles, the launch agents and manifests judged by
// the leftover rules with the others' claims. Runs nothing and removes nothing. Prints
// "remove\t<path>" per planned file and "run\t<tool> <arguments>" per planned tool run, in plan order;
// the wall times go to standard error as "others\t<count>\t<milliseconds>\tplan\t<milliseconds>".

#include "CommandLine.h"
#include "helper/PrivilegedItemRemover.h"
#include "helper/RegisteredItemCleaner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

const char* const usageText = "usage: bv-cleanup-plan --home DIR BUNDLE.app\n";

} // namespace

int main(int argc, char** argv) {
    answerHelpOrRefuseUnknownOptions(argc, argv, usageText, {}, {"--home"});
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 3 || arguments.at(0) != QLatin1String("--home")) {
        QTextStream(stderr) << usageText;
        return 2;
    }
    const QString home = arguments.at(1);
    const std::optional<PrivilegedItemRemover::Application> application =
        PrivilegedItemRemover::readApplication(arguments.at(2));
    if (!application) {
        QTextStream(stderr) << "not an application bundle: " << arguments.at(2) << '\n';
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const OtherApplications others = PrivilegedItemRemover::readOtherApplications(
        {home + QStringLiteral("/Applications")}, application->bundlePath);
    const qint64 readingOthers = timer.restart();
    const RegisteredItemCleaner cleaner([home] {
        return std::optional<ConsoleUser>(ConsoleUser{QStringLiteral("user"), 501, home});
    });
    const CleanupPlan plan = cleaner.plan(application->footprint, others);
    const qint64 planning = timer.elapsed();

    QTextStream out(stdout);
    for (const CleanupPlan::Step& step : plan.steps) {
        if (step.tool.isEmpty())
            out << "remove\t" << step.path << '\n';
        else
            out << "run\t" << (QStringList{step.tool} + step.arguments).join(QLatin1Char(' ')) << '\n';
    }
    QTextStream(stderr) << "others\t" << others.size() << '\t' << readingOthers << "\tplan\t" << planning
                        << '\n';
    return 0;
}
