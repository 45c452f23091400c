// bv-leftovers [--repeat N] --library DIR BUNDLE.app: makes the bundle's record as the scanner does, runs
// the leftover search with DIR as the granted Library (N times, default once) and prints
// "<type>\t<size>\t<path>" per leftover of the last search, in result order.
// Each search's wall time and the CPU time of the whole process (every thread) spent in it go to standard
// error as "search\t<milliseconds>\tcpu\t<milliseconds>": start-up of the Qt libraries costs more than a
// small search, and the first search in a process also pays for starting threads and binding symbols,
// which a running application has done long before.

#include "CommandLine.h"
#include "cleanup/RelatedFileFinder.h"
#include "model/AppScanner.h"
#include "model/SizeCalculator.h"
#include "platform/MetadataQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// User plus system time of every thread of the process so far.
double processCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto milliseconds = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

const char* const usageText = "usage: bv-leftovers [--repeat N] --library DIR BUNDLE.app\n";

int usage() {
    QTextStream(stderr) << usageText;
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    answerHelpOrRefuseUnknownOptions(argc, argv, usageText, {}, {"--repeat", "--library"});
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int repeat = 1;
    if (arguments.size() == 5 && arguments.at(0) == QLatin1String("--repeat")) {
        bool ok = false;
        repeat = arguments.at(1).toInt(&ok);
        if (!ok || repeat < 1)
            return usage();
        arguments.remove(0, 2);
    }
    if (arguments.size() != 3 || arguments.at(0) != QLatin1String("--library"))
        return usage();
    const QString library = arguments.at(1);

    // The scanner's own record, so that name, identifier and footprint are the ones the program searches
    // with.
    const auto sizeCalculator = std::make_shared<SizeCalculator>();
    const AppScanner scanner(*sizeCalculator, {}, MetadataQuery::emptyIndex());
    const std::optional<InstalledApp> record = scanner.makeInstalledApp(QUrl::fromLocalFile(arguments.at(2)));
    if (!record) {
        QTextStream(stderr) << "bv-leftovers: not an application bundle: " << arguments.at(2) << '\n';
        return usage();
    }

    RelatedFileFinder finder(sizeCalculator);
    QList<RelatedFile> leftovers;
    for (int run = 0; run < repeat; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuMilliseconds();
        leftovers = QCoro::waitFor(finder.findRelatedFiles(*record, QUrl::fromLocalFile(library)));
        const qint64 elapsed = timer.elapsed();
        const double cpu = processCpuMilliseconds() - cpuBefore;
        QTextStream(stderr) << "search\t" << elapsed << "\tcpu\t" << QString::number(cpu, 'f', 1) << '\n';
    }

    QTextStream out(stdout);
    for (const RelatedFile& file : leftovers)
        out << rawValue(file.type) << '\t' << file.size << '\t' << file.url.toLocalFile() << '\n';
    out.flush();
    return 0;
}
