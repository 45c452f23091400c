// bv-size PATH...: sizes each path with the one shared calculator and prints "<bytes>\t<path>" per
// argument, in argument order.

#include "model/SizeCalculator.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SizeCalculator calculator;
    QTextStream out(stdout);
    const QStringList arguments = app.arguments().mid(1);
    for (const QString& path : arguments)
        out << calculator.size(QUrl::fromLocalFile(path)).result() << '\t' << path << '\n';
    return 0;
}
