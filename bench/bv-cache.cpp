// bv-cache: reads the scan cache of the user's Application Support folder (XDG_DATA_HOME) as the start
// of the application does, and prints
//   ENTRIES  MILLISECONDS
// Measure its memory with /usr/bin/time -v.

#include "CommandLine.h"
#include "model/AppScanCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char** argv) {
    answerHelpOrRefuseUnknownOptions(argc, argv, "usage: bv-cache\n", {});
    QCoreApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    const QList<CachedApp> entries = AppScanCache().load();
    QTextStream(stdout) << entries.size() << '\t' << timer.elapsed() << '\n';
    return 0;
}
