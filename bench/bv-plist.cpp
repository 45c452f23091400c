// bv-plist: reads each property list given (XML or binary) as the programs do, and prints per file
//   BYTES  MILLISECONDS  ENTRIES-OR-REASON  FILE
// where ENTRIES is the number of entries of the root (a dictionary's keys, an array's elements).
// Measure its memory with /usr/bin/time -v.

#include "CommandLine.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv) {
    const char* usage = "usage: bv-plist FILE...\n";
    answerHelpOrRefuseUnknownOptions(argc, argv, usage, {});
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    QTextStream out(stdout);
    int status = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bv-plist: %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
            status = 1;
            continue;
        }
        const QByteArray bytes = file.readAll();
        QElapsedTimer timer;
        timer.start();
        QString error;
        const auto value = PropertyList::read(bytes, &error);
        const qint64 elapsed = timer.elapsed();
        const QString result = !value ? error
                               : value->typeId() == QMetaType::QVariantMap
                                   ? QString::number(value->toMap().size())
                                   : QString::number(value->toList().size());
        out << bytes.size() << '\t' << elapsed << '\t' << result << '\t' << path << '\n';
        if (!value)
            status = 1;
    }
    return status;
}
