// bv-icon [--side N] FILE...: decodes each ".icns" file as a bundle's icon is decoded, for an icon N
// pixels wide (default 96, 48 points at a scale of 2). Prints per file
//   FILE  MILLISECONDS  PEAK-KIB  WIDTHxHEIGHT
// where PEAK-KIB is how far the process's peak resident memory rose during the decoding (-1 where the
// kernel does not let it be reset) and the size is 0x0 when the icon fell back to nothing.

#include "CommandLine.h"
#include "platform/IconFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

namespace {

qint64 peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

int main(int argc, char** argv) {
    answerHelpOrRefuseUnknownOptions(argc, argv, "usage: bv-icon [--side N] FILE...\n", {}, {"--side"});
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int side = 96;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--side")) {
        side = arguments.at(1).toInt();
        arguments = arguments.mid(2);
    }
    QTextStream out(stdout);
    for (const QString& path : arguments) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const bool reset = resetPeak();
        const qint64 before = peakKiB();
        QElapsedTimer timer;
        timer.start();
        const QImage image = IconFile::image(bytes, side);
        const qint64 spent = timer.elapsed();
        out << path << '\t' << spent << '\t' << (reset ? peakKiB() - before : -1) << '\t' << image.width()
            << 'x' << image.height() << '\n';
    }
    return 0;
}
