// bv-leftovers --library DIR BUNDLE.app: builds the bundle's removal footprint, runs one leftover search
// with DIR as the granted Library and prints "<type>\t<size>\t<path>" per leftover, in result order. The
// search's own wall time goes to standard error as "search\t<milliseconds>".

#include "cleanup/RelatedFileFinder.h"
#include "model/AppRemovalFootprintBuilder.h"
#include "model/SizeCalculator.h"
#include "model/StandardizedPath.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

namespace {

int usage() {
    QTextStream(stderr) << "usage: bv-leftovers --library DIR BUNDLE.app\n";
    return 2;
}

QString stringValue(const QVariantMap& info, const char* key) {
    const QVariant value = info.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 3 || arguments.at(0) != QLatin1String("--library"))
        return usage();
    const QString library = arguments.at(1);
    const QString bundlePath = standardizedPath(arguments.at(2));

    const QVariantMap info =
        AppRemovalFootprintBuilder::readDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"))
            .value_or(QVariantMap{});
    QString name = stringValue(info, "CFBundleDisplayName");
    if (name.isEmpty())
        name = stringValue(info, "CFBundleName");
    if (name.isEmpty())
        name = QFileInfo(bundlePath).completeBaseName();

    // The footprint alone: an application record would bring in the image libraries for its icon.
    const AppRemovalFootprint footprint = AppRemovalFootprintBuilder().build(
        QUrl::fromLocalFile(bundlePath), name, stringValue(info, "CFBundleIdentifier"));

    RelatedFileFinder finder(std::make_shared<SizeCalculator>());
    QElapsedTimer timer;
    timer.start();
    const QList<RelatedFile> leftovers =
        QCoro::waitFor(finder.findRelatedFiles(footprint, QUrl::fromLocalFile(library)));
    const qint64 elapsed = timer.elapsed();

    QTextStream out(stdout);
    for (const RelatedFile& file : leftovers)
        out << rawValue(file.type) << '\t' << file.size << '\t' << file.url.toLocalFile() << '\n';
    out.flush();
    QTextStream(stderr) << "search\t" << elapsed << '\n';
    return 0;
}
