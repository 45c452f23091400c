// The uninstall confirmation sheet of the --app application with its selected leftovers, after its
// leftover scan. --select N keeps only the first N leftovers selected. --protected gives the first
// selected leftover to root (as root; it is given back at exit), or, when not running as root, adds it to
// the preflight as a root-owned item, so that the administrator card shows. --delete shows the sheet for
// immediate deletion.

#include "RenderMode.h"

#include "cleanup/PrivilegedHelperManager.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/flow/UninstallConfirmSheet.h"

#include <QFile>
#include <QTextStream>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Ownership {
    QByteArray path;
    uid_t uid = 0;
    gid_t gid = 0;
};
Ownership restored;

void restoreOwnership() {
    if (!restored.path.isEmpty() && ::lchown(restored.path.constData(), restored.uid, restored.gid) != 0)
        std::perror("bv-render: cannot give the leftover back");
}

// Gives path to root for this run; false when that is not possible here.
bool giveToRoot(const QString& path) {
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    if (::geteuid() != 0 || ::lstat(native.constData(), &status) != 0)
        return false;
    if (status.st_uid == 0)
        return true;
    if (::lchown(native.constData(), 0, 0) != 0)
        return false;
    restored = {native, status.st_uid, status.st_gid};
    std::atexit(restoreOwnership);
    return true;
}

QWidget* build(RenderContext& context) {
    if (!context.scannedApp())
        return nullptr;
    Brivane_DodevApp& graph = context.graph();
    AppUninstallerViewModel& model = graph.appViewModel();
    const int keep = context.option(QStringLiteral("--select"), QStringLiteral("-1")).toInt();
    if (keep >= 0) {
        const QList<RelatedFile> files = model.selectedApp()->visibleRelatedFiles();
        for (qsizetype i = 0; i < files.size(); ++i)
            model.toggleRelatedFile(i < keep, files.at(i).id);
    }
    if (context.flag(QStringLiteral("--delete")))
        graph.settings().setDeletionMode(DeletionMode::deleteImmediately);

    const InstalledApp selected = *model.selectedApp();
    const QList<RelatedFile> files = selected.selectedRelatedFiles();
    bool injectRoot = false;
    if (context.flag(QStringLiteral("--protected")) && !files.isEmpty())
        injectRoot = !giveToRoot(files.first().url.toLocalFile());
    UninstallPreflight preflight = model.refreshUninstallPreflight(selected, files);
    if (injectRoot) {
        ProtectedFileIssue issue;
        issue.url = files.first().url;
        issue.ownerAccountName = QStringLiteral("root");
        issue.ownerGroupName = QStringLiteral("wheel");
        issue.ownerAccountID = 0;
        preflight.protectedItems.prepend(issue);
    }

    QTextStream out(stdout);
    for (const RelatedFile& file : files)
        out << "selected\t" << rawValue(file.type) << '\t' << file.url.toLocalFile() << '\n';
    for (const QString& line : preflight.protectedItemDescriptions())
        out << "protected\t" << line << '\n';
    out.flush();

    const auto note = [](const char* what) {
        return [what] { QTextStream(stderr) << "pressed\t" << what << '\n'; };
    };
    PrivilegedHelperManager& helper = graph.helperManager();
    auto* sheet =
        new UninstallConfirmSheet(&helper, selected, files, preflight, graph.settings().deletionMode(),
                                  {.onConfirm = note("onConfirm"),
                                   .onCancel = note("onCancel"),
                                   .onHelperAction = note("onHelperAction"),
                                   .onOpenHelperSettings = note("onOpenHelperSettings")});
    // The sheet's own refresh of the helper's status, shown once it has ended.
    context.settleMilliseconds = std::max(context.settleMilliseconds, 600);
    context.isSheet = true;
    return sheet;
}

const RenderModeRegistration mode{"confirm",
                                  "the confirmation sheet of --app with its selected leftovers [--select N] "
                                  "[--protected] [--delete]",
                                  build};

} // namespace
