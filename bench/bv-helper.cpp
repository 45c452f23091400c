// Drives the real PrivilegedHelperManager against a helper on a given socket.
//   bv-helper --socket PATH [--systemctl TOOL] status
//   bv-helper --socket PATH [--systemctl TOOL] remove --trash|--delete [--bundle APP.app] PATH...
// The helper serves only callers signed like itself: sign this program (bv-helper.sig) as the helper.

#include "CommandLine.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "model/AppRemovalFootprintBuilder.h"
#include "model/SizeCalculator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <QCoroTask>

#include <cstdio>

namespace {

// Printed on standard error by fail for every malformed command line.
const char* const usage = "usage: bv-helper --socket PATH [--systemctl TOOL] status\n"
                          "       bv-helper --socket PATH [--systemctl TOOL] remove --trash|--delete "
                          "[--bundle APP.app] PATH...\n";

// The final return covers a value outside the listed cases.
QString caseName(AdminHelperState::Case kind) {
    switch (kind) {
    case AdminHelperState::Case::unavailable:
        return QStringLiteral("unavailable");
    case AdminHelperState::Case::checking:
        return QStringLiteral("checking");
    case AdminHelperState::Case::notRegistered:
        return QStringLiteral("notRegistered");
    case AdminHelperState::Case::requiresApproval:
        return QStringLiteral("requiresApproval");
    case AdminHelperState::Case::enabled:
        return QStringLiteral("enabled");
    }
    return {};
}

// The name comes from CFBundleDisplayName, then CFBundleName, then the file name without its
// extension: "/x/Foo Bar.app" gives "Foo Bar". An unreadable Info.plist gives an empty map, so the
// name falls back to the file name and the identifier is empty.
AppRemovalFootprint footprintOf(const QString& bundlePath) {
    const QUrl url = QUrl::fromLocalFile(bundlePath);
    const auto info =
        AppRemovalFootprintBuilder::readDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"))
            .value_or(QVariantMap());
    QString name = info.value(QStringLiteral("CFBundleDisplayName")).toString();
    if (name.isEmpty())
        name = info.value(QStringLiteral("CFBundleName")).toString();
    if (name.isEmpty())
        name = QFileInfo(bundlePath).completeBaseName();
    return AppRemovalFootprintBuilder().build(url, name,
                                              info.value(QStringLiteral("CFBundleIdentifier")).toString());
}

// Exit status 2, as for the unknown options refused by answerHelpOrRefuseUnknownOptions.
int fail() {
    std::fputs(usage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    answerHelpOrRefuseUnknownOptions(argc, argv, usage, {"--trash", "--delete"},
                                     {"--socket", "--systemctl", "--bundle"});
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);

    PrivilegedHelperManager::Options options;
    // Options are read as name-value pairs ahead of the command; the loop stops at the first
    // argument not starting with "--" or when fewer than two remain, and an option other than
    // --socket or --systemctl ends in usage.
    while (arguments.size() >= 2 && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--socket"))
            options.socketPath = value;
        else if (option == QLatin1String("--systemctl"))
            options.tools.systemctl = value;
        else
            return fail();
    }
    // A socket path and a command are both required.
    if (options.socketPath.isEmpty() || arguments.isEmpty())
        return fail();
    const QString command = arguments.takeFirst();

    // The SizeCalculator is created here and shared with the manager through the shared pointer.
    PrivilegedHelperManager manager(std::make_shared<SizeCalculator>(), options);
    // The manager refreshes its status once on its own after construction: that is the one refresh.
    while (manager.state().kind == AdminHelperState::Case::checking)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QTextStream out(stdout);
    if (command == QLatin1String("status")) {
        if (!arguments.isEmpty())
            return fail();
        // Only the unavailable state carries a message worth printing.
        out << "state\t" << caseName(manager.state().kind);
        if (manager.state().kind == AdminHelperState::Case::unavailable)
            out << '\t' << manager.state().message;
        out << '\n' << "detail\t" << manager.detailMessage() << '\n';
        return 0;
    }
    if (command != QLatin1String("remove"))
        return fail();

    // The mode has to follow "remove" directly.
    const QString mode = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (mode != QLatin1String("--trash") && mode != QLatin1String("--delete"))
        return fail();
    AppRemovalFootprint footprint;
    // --bundle is recognised only right after the mode; without it the footprint stays
    // default-constructed.
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--bundle")) {
        arguments.removeFirst();
        footprint = footprintOf(arguments.takeFirst());
    }
    if (arguments.isEmpty())
        return fail();
    QList<QUrl> urls;
    // Relative paths are made absolute against the current directory before being turned into
    // URLs.
    for (const QString& path : std::as_const(arguments))
        urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());

    // Each progress line is flushed at once, so it shows as it happens even when standard output
    // is a pipe.
    PrivilegedHelperManager::ProgressCallback report = [&out](double fraction, const QString& name) {
        out << "progress\t" << QString::number(fraction) << '\t' << name << '\n';
        out.flush();
    };
    auto removal = manager.removeProtectedItems(
        urls, footprint,
        mode == QLatin1String("--trash") ? DeletionMode::moveToTrash : DeletionMode::deleteImmediately,
        std::move(report));
    // waitFor runs an event loop until the removal task finishes and hands back its result.
    const RemovalResult result = QCoro::waitFor(std::move(removal));
    for (const QUrl& url : result.succeeded)
        out << "removed\t" << url.toLocalFile() << '\n';
    for (const RemovalFailure& failure : result.failed)
        out << "failed\t" << failure.url.toLocalFile() << '\t' << rawValue(failure.kind) << '\t'
            << failure.reason << '\n';
    out << "reclaimed\t" << result.reclaimedSize << '\n';
    return 0;
}
