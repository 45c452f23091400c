// bv-scan [--system] [--no-index] SCAN_PATH...: a full scan of the given scan paths, printed as the scan
// cache's JSON array. --system includes the system's own applications; --no-index leaves the metadata
// index out, so only the listing of each scan path finds bundles.

#include "CommandLine.h"
#include "model/AppScanCache.h"
#include "model/AppScanner.h"
#include "model/SizeCalculator.h"
#include "platform/MetadataQuery.h"

#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>

int main(int argc, char** argv) {
    answerHelpOrRefuseUnknownOptions(argc, argv, "usage: bv-scan [--system] [--no-index] SCAN_PATH...\n",
                                     {"--system", "--no-index"});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool includeSystemApps = false;
    bool useIndex = true;
    QStringList scanPaths;
    const QStringList arguments = app.arguments().mid(1);
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--system"))
            includeSystemApps = true;
        else if (argument == QLatin1String("--no-index"))
            useIndex = false;
        else if (argument != QLatin1String("--"))
            scanPaths.append(argument);
    }

    SizeCalculator calculator;
    const AppScanner scanner(calculator, scanPaths,
                             useIndex ? MetadataQuery::fileSystemIndex() : MetadataQuery::emptyIndex());
    const QList<InstalledApp> apps = QCoro::waitFor(scanner.scanApplications(includeSystemApps));

    QList<CachedApp> entries;
    entries.reserve(apps.size());
    for (const InstalledApp& installed : apps)
        entries.append(CachedApp(installed));
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write(AppScanCache::encode(entries) + '\n');
    return 0;
}
