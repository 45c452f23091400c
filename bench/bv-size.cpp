// bv-size PATH...: sizes each path with the one shared calculator and prints "<bytes>\t<path>" per
// argument, in argument order. The time of the sizing alone, without the program's start, goes to
// standard error as "size\t<milliseconds>".

#include "CommandLine.h"
#include "model/SizeCalculator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char** argv) {
    answerHelpOrRefuseUnknownOptions(argc, argv, "usage: bv-size PATH...\n", {});
    QCoreApplication app(argc, argv);
    SizeCalculator calculator;
    QTextStream out(stdout);
    const QStringList arguments = app.arguments().mid(1);
    QElapsedTimer timer;
    timer.start();
    qint64 measuring = 0;
    for (const QString& path : arguments) {
        const qint64 bytes = calculator.size(QUrl::fromLocalFile(path)).result();
        measuring = timer.elapsed();
        out << bytes << '\t' << path << '\n';
    }
    out.flush();
    QTextStream(stderr) << "size\t" << measuring << '\n';
    return 0;
}
