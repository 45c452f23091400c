// One removal run without a permission manager: to the Trash or deleted at once.
//   bv-remove --trash|--delete PATH...

#include "CommandLine.h"
#include "cleanup/DefaultFileAccessMetadataReader.h"
#include "cleanup/FileRemover.h"

#include <QCoreApplication>
#include <QTextStream>

#include <QCoroTask>

#include <cstdio>

int main(int argc, char** argv) {
    const char* const usage = "usage: bv-remove --trash|--delete PATH...\n";
    answerHelpOrRefuseUnknownOptions(argc, argv, usage, {"--trash", "--delete"});
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // value(0) gives a null string when there are no arguments, which matches neither mode.
    const QString mode = arguments.value(0);
    // The mode must come first and at least one path must follow it.
    if (arguments.size() < 2 || (mode != QLatin1String("--trash") && mode != QLatin1String("--delete"))) {
        std::fputs(usage, stderr);
        return 2;
    }

    QList<QUrl> urls;
    for (const QString& path : arguments.mid(1))
        urls << QUrl::fromLocalFile(path);

    QTextStream out(stdout);
    // nullptr stands for the permission manager, so the run has none, and the inspector reads
    // metadata through a default reader.
    FileRemover remover(std::make_shared<SizeCalculator>(), nullptr,
                        UninstallAccessInspector(std::make_shared<DefaultFileAccessMetadataReader>()));
    // Progress lines are not flushed here, so with a pipe they may appear only when the stream is
    // flushed.
    const auto onProgress = [&out](double progress, const QString& name) {
        out << "progress\t" << QString::number(progress) << '\t' << name << '\n';
    };
    // The mode picks one of the two calls; waitFor blocks until its result is ready.
    const RemovalResult result =
        QCoro::waitFor(mode == QLatin1String("--trash") ? remover.trashItems(urls, onProgress)
                                                        : remover.deleteItems(urls, onProgress));
    for (const QUrl& url : result.succeeded)
        out << "removed\t" << url.toLocalFile() << '\n';
    // Unlike bv-helper, failures print only path and reason, without a kind.
    for (const RemovalFailure& failure : result.failed)
        out << "failed\t" << failure.url.toLocalFile() << '\t' << failure.reason << '\n';
    out << "reclaimed\t" << result.reclaimedSize << '\n';
    return 0;
}
