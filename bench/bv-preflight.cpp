// Runs the uninstall access inspection on the given paths and prints what it decided.
//   bv-preflight [--home DIR] PATH...

#include "CommandLine.h"
#include "cleanup/DefaultFileAccessMetadataReader.h"
#include "cleanup/UninstallAccessInspector.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    const char* const usage = "usage: bv-preflight [--home DIR] PATH...\n";
    answerHelpOrRefuseUnknownOptions(argc, argv, usage, {}, {"--home"});
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString home;
    // --home is recognised only as the first argument; anywhere else it is taken as a path to
    // inspect.
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--home")) {
        home = arguments.at(1);
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty()) {
        std::fputs(usage, stderr);
        return 2;
    }

    QList<QUrl> urls;
    for (const QString& path : std::as_const(arguments))
        urls << QUrl::fromLocalFile(path);
    // Without --home the reader is built with its default constructor, so no home folder is given
    // to it.
    const auto reader = home.isEmpty()
                            ? std::make_shared<DefaultFileAccessMetadataReader>()
                            : std::make_shared<DefaultFileAccessMetadataReader>(QUrl::fromLocalFile(home));
    // The inspection decides from the paths alone; nothing is removed.
    const UninstallPreflight preflight = UninstallAccessInspector(reader).inspect(urls);

    QTextStream out(stdout);
    for (const QUrl& url : preflight.inspectedURLs)
        out << "inspected\t" << url.toLocalFile() << '\n';
    for (const QString& line : preflight.protectedItemDescriptions())
        out << "protected\t" << line << '\n';
    // Prints true or false rather than the stream's numeric form of a bool.
    out << "containers\t" << (preflight.hasSandboxContainerItems() ? "true" : "false") << '\n';
    out << "summary\t" << preflight.preflightSummary() << '\n';
    return 0;
}
