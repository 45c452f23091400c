/*
 * Undoes what an application registered for the console user. It unregisters app extensions,
 * disables and removes launch jobs by label, boots out and deletes matching launch agents, and
 * deletes matching application scripts and native messaging host manifests. This happens in two
 * phases. plan runs every step on a copy whose file manager records tool runs and file removals,
 * each file with its device, inode and folder flag, instead of performing them. execute then
 * replays the recorded steps and checks each file's identity before touching it.
 * removeRegistrations only ever records steps, so agents and manifests go only through a plan.
 */
#include "RegisteredItemCleaner.h"

#include "helper/HelperLog.h"
#include "model/LeftoverRules.h"
#include "model/OtherApplicationClaims.h"
#include "model/StandardizedPath.h"
#include "model/TextRules.h"
#include "platform/SafePath.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lowercased identifiers, duplicates merged. An empty one would be contained in every text and match
// everything, so it is left out.
QSet<QString> lowercasedIdentifiers(std::initializer_list<const QStringList*> lists) {
    QSet<QString> identifiers;
    for (const QStringList* list : lists) {
        for (const QString& identifier : *list) {
            if (!identifier.isEmpty())
                identifiers.insert(identifier.toLower());
        }
    }
    return identifiers;
}

// True once at least two tokens are also in tokenSet; one shared token is not enough. {foo, bar,
// baz} against {bar, baz} matches, but against {bar} it does not.
bool tokensMatch(const QSet<QString>& tokens, const QSet<QString>& tokenSet) {
    int shared = 0;
    for (const QString& token : tokens) {
        if (tokenSet.contains(token) && ++shared >= 2)
            return true;
    }
    return false;
}

} // namespace

// The leftover search's rules for registration files, made once per plan.
struct RegisteredItemCleaner::Rules {
    // A reference: a Rules value must not outlive the footprint passed to runSteps, which builds
    // it on its own stack.
    const HelperRemovalFootprint& footprint;
    // Shared by every folder matcher of the plan, so the identifiers are prepared once.
    std::shared_ptr<const PreparedMatchIdentifiers> identifiers;
    std::optional<OtherApplicationClaims> claims; // none when no other application is installed
};

RegisteredItemCleaner::RegisteredItemCleaner(ConsoleUserProvider consoleUser, HelperToolPaths tools,
                                             RegistrationReader reader)
    : m_consoleUser(std::move(consoleUser))
    , m_tools(std::move(tools))
    , m_readRegistration(std::move(reader)) {}

const QStringList& RegisteredItemCleaner::nativeMessagingHostDirectorySuffixes() {
    // Each suffix is relative to the user's Library folder and names a browser's native messaging
    // hosts folder, which is searched for .json manifests.
    static const QStringList suffixes = {
        QStringLiteral("Application Support/BraveSoftware/Brave-Browser/NativeMessagingHosts"),
        QStringLiteral("Application Support/BraveSoftware/Brave-Browser-Beta/NativeMessagingHosts"),
        QStringLiteral("Application Support/BraveSoftware/Brave-Browser-Nightly/NativeMessagingHosts"),
        QStringLiteral("Application Support/Chromium/NativeMessagingHosts"),
        QStringLiteral("Application Support/Google/Chrome/NativeMessagingHosts"),
        QStringLiteral("Application Support/Google/Chrome Beta/NativeMessagingHosts"),
        QStringLiteral("Application Support/Google/Chrome Canary/NativeMessagingHosts"),
        QStringLiteral("Application Support/Microsoft Edge/NativeMessagingHosts"),
        QStringLiteral("Application Support/Microsoft Edge Beta/NativeMessagingHosts"),
        QStringLiteral("Application Support/Microsoft Edge Dev/NativeMessagingHosts"),
        QStringLiteral("Application Support/Microsoft Edge Canary/NativeMessagingHosts"),
        QStringLiteral("Application Support/Mozilla/NativeMessagingHosts"),
        QStringLiteral("Application Support/Opera/NativeMessagingHosts"),
        QStringLiteral("Application Support/Opera GX Stable/NativeMessagingHosts"),
        QStringLiteral("Application Support/Vivaldi/NativeMessagingHosts"),
        QStringLiteral("Application Support/Vivaldi Snapshot/NativeMessagingHosts"),
    };
    return suffixes;
}

QString RegisteredItemCleaner::domainTarget(quint32 uid) {
    // uid 501 gives "gui/501", launchctl's per-user GUI domain.
    return QStringLiteral("gui/") + QString::number(uid);
}

// Keeps only tokens of at least four graphemes, that is user-perceived characters rather than code
// units: "abc" is dropped, "abcd" is kept.
QSet<QString> RegisteredItemCleaner::tokenSet(const HelperRemovalFootprint& footprint) {
    QSet<QString> tokens;
    for (const QString& token : footprint.matchTokens) {
        if (graphemeLength(token) >= 4)
            tokens.insert(token);
    }
    return tokens;
}

void RegisteredItemCleaner::cleanUpRegisteredItems(const HelperRemovalFootprint& footprint,
                                                   const OtherApplications& otherApplications) const {
    // Plans and executes at once, so the identity checks in execute compare against a plan made
    // just before.
    execute(plan(footprint, otherApplications));
}

CleanupPlan RegisteredItemCleaner::plan(const HelperRemovalFootprint& footprint,
                                        const OtherApplications& otherApplications) const {
    CleanupPlan plan;
    // The copy keeps this object's settings, but its file manager points at the local plan, so
    // runSteps records instead of acting. This object's own file manager stays unplanned, and the
    // copy is gone before the plan is returned.
    RegisteredItemCleaner planner(*this);
    planner.m_fileManager.plan = &plan;
    planner.runSteps(footprint, otherApplications);
    return plan;
}

namespace {

// Whether the item named in parent is still the one the step read: the same device and inode, and a
// folder only where a folder was read.
bool isTheItemRead(const SafePath::OpenedParent& parent, const CleanupPlan::Step& step) {
    // Any failure to open the parent or to stat the entry counts as a different item.
    struct stat st;
    return !parent.error &&
           ::fstatat(parent.folder.get(), parent.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == step.device && st.st_ino == step.inode && bool(S_ISDIR(st.st_mode)) == step.folder;
}

} // namespace

QStringList RegisteredItemCleaner::execute(const CleanupPlan& plan) const {
    QStringList skipped;
    for (const CleanupPlan::Step& step : plan.steps) {
        // A step without a path is a bare tool run, such as pluginkit or launchctl by label, and
        // runs without any file check.
        if (step.path.isEmpty()) {
            runTool(step.tool, step.arguments);
            continue;
        }
        // Once a path is skipped, every later step for it is skipped too. A launch agent whose
        // bootout was skipped is therefore neither removed by label nor deleted.
        if (skipped.contains(step.path))
            continue;
        std::optional<SafePath::OpenedParent> parent;
        // A path that SafePath now refuses leaves parent empty, which marks the step not done.
        if (!SafePath::refusal(step.path))
            parent = SafePath::openParent(step.path, SafePath::Links::refuse);
        bool done = parent && isTheItemRead(*parent, step);
        // A tool step for a file runs only once that file is confirmed to be the one read; the
        // tool then works by path.
        if (done && !step.tool.isEmpty())
            runTool(step.tool, step.arguments);
        else if (done && step.folder)
            SafePath::removeTree(parent->folder.get(), parent->name, step.path);
        // Never a folder: one put in the file's place since the check stays where it is.
        else if (done)
            done = ::unlinkat(parent->folder.get(), parent->name.constData(), 0) == 0 || errno == ENOENT;
        // A failed identity check or unlink marks the path as skipped and logs it. ENOENT from the
        // unlink counts as done, since the file is then gone.
        if (!done) {
            skipped.append(step.path);
            qCWarning(helperLog).nospace() << "Left " << step.path
                                           << " in place: it is no longer the file that was read and "
                                              "planned for removal.";
        }
    }
    // The paths left in place, each listed once, in the order they were first skipped.
    return skipped;
}

std::optional<PlatformError>
RegisteredItemCleaner::PlanningFileManager::removeItem(const QString& path) const {
    // Outside planning this removes at once, through the ordinary file manager.
    if (!plan)
        return HelperFileManager::removeItem(path);
    // Only what a removal could reach: an item the helper refuses, or reaches through a link, is left
    // out of the plan as its removal would fail.
    if (const std::optional<PlatformError> refused = SafePath::refusal(path))
        return refused;
    const SafePath::OpenedParent parent = SafePath::openParent(path, SafePath::Links::refuse);
    if (parent.error)
        return parent.error;
    struct stat st;
    // An entry that cannot be stat'ed is not planned, and its errno comes back as a write failure.
    if (::fstatat(parent.folder.get(), parent.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return PlatformError::fromFileErrno(errno, path, PlatformError::FileOperation::write);
    // The step pins the file as it is now; execute later acts only if the same device, inode and
    // folder flag are found.
    plan->steps.append({.tool = {},
                        .arguments = {},
                        .path = path,
                        .device = st.st_dev,
                        .inode = st.st_ino,
                        .folder = S_ISDIR(st.st_mode)});
    return std::nullopt;
}

void RegisteredItemCleaner::run(const QString& executablePath, const QStringList& arguments) const {
    // While planning, the run is only recorded; otherwise the tool runs now.
    if (m_fileManager.plan)
        m_fileManager.plan->steps.append({.tool = executablePath, .arguments = arguments});
    else
        runTool(executablePath, arguments);
}

void RegisteredItemCleaner::runSteps(const HelperRemovalFootprint& footprint,
                                     const OtherApplications& otherApplications) const {
    // Without a console user there is no Library to look in, and nothing is planned or done.
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return;
    const QString library = QDir::cleanPath(user->homeDirectory + QStringLiteral("/Library"));
    Rules rules{footprint, std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(footprint)),
                std::nullopt};
    // Claims are built only when other applications are installed; with none, Rules.claims stays
    // empty and the matchers get nullptr.
    if (!otherApplications.isEmpty())
        rules.claims.emplace(footprint, otherApplications);
    // The steps are recorded in this order, and execute replays them in the same order: extensions
    // and launch jobs first, then launch agents, application scripts and manifests.
    unregisterAppExtensions(footprint);
    removeLaunchJobs(footprint);
    removeRegistrations(library + QStringLiteral("/LaunchAgents"), rules, true);
    removeApplicationScripts(library + QStringLiteral("/Application Scripts"), footprint);
    for (const QString& suffix : nativeMessagingHostDirectorySuffixes())
        removeRegistrations(library + QLatin1Char('/') + suffix, rules, false);
}

void RegisteredItemCleaner::unregisterAppExtensions(const HelperRemovalFootprint& footprint) const {
    for (const QString& extension : footprint.appExtensionPaths) {
        // Only extensions whose canonical path exists at planning time are unregistered, with
        // "pluginkit -r".
        const QString path = standardizedPath(extension);
        if (m_fileManager.fileExists(path))
            run(m_tools.pluginkit, {QStringLiteral("-r"), path});
    }
}

void RegisteredItemCleaner::removeLaunchJobs(const HelperRemovalFootprint& footprint) const {
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return;
    QStringList labels;
    // Bundle identifiers come first, then executable names, each trimmed, with empties and repeats
    // dropped: {" a.b ", "a.b", ""} gives {"a.b"}.
    for (const QString& candidate : footprint.bundleIdentifiers + footprint.executableNames) {
        const QString label = candidate.trimmed();
        if (!label.isEmpty() && !labels.contains(label))
            labels.append(label);
    }
    const QString domain = domainTarget(user->uid);
    for (const QString& label : labels) {
        // Each label is first disabled in the user's GUI domain, then removed.
        run(m_tools.launchctl, {QStringLiteral("disable"), domain + QLatin1Char('/') + label});
        run(m_tools.launchctl, {QStringLiteral("remove"), label});
    }
}

void RegisteredItemCleaner::removeRegistrations(const QString& folder, const Rules& rules,
                                                bool agents) const {
    const std::optional<QStringList> entries = m_fileManager.contentsOfDirectory(folder);
    // Nothing is planned when the folder cannot be listed, and outside planning this does nothing
    // at all.
    if (!entries || !m_fileManager.plan)
        return;
    // The extension is compared in lower case, so "x.PLIST" counts as a launch agent file.
    const QLatin1String extension = agents ? QLatin1String("plist") : QLatin1String("json");
    LeftoverFolderMatcher matcher(folder, FileType::helper, rules.footprint, rules.identifiers,
                                  rules.claims ? &*rules.claims : nullptr, m_readRegistration);
    const std::optional<ConsoleUser> user = m_consoleUser();
    for (const QString& entry : *entries) {
        const QString name = QFileInfo(entry).fileName();
        if (HelperFileManager::pathExtension(name).toLower() != extension)
            continue;
        // Only what the search would select, and only a file that was opened and read as such: what
        // is planned is the very file judged.
        if (matcher.judge(name).verdict != LeftoverVerdict::selected || !matcher.registrationFile())
            continue;
        const RegistrationFile& file = *matcher.registrationFile();
        // Each step takes its device and inode from the file the matcher read, not from a fresh
        // stat, so execute checks against the very file that was judged.
        const auto step = [&](QString tool, QStringList arguments) {
            return CleanupPlan::Step{.tool = std::move(tool),
                                     .arguments = std::move(arguments),
                                     .path = entry,
                                     .device = file.device,
                                     .inode = file.inode};
        };
        // A launch agent is first booted out of the user's GUI domain, then removed by the label
        // it declares, if any; after that the file is deleted. A manifest only gets the deletion
        // step.
        if (agents && user) {
            m_fileManager.plan->steps.append(
                step(m_tools.launchctl, {QStringLiteral("bootout"), domainTarget(user->uid), entry}));
            if (file.registration && !file.registration->label.isEmpty())
                m_fileManager.plan->steps.append(
                    step(m_tools.launchctl, {QStringLiteral("remove"), file.registration->label}));
        }
        m_fileManager.plan->steps.append(step({}, {}));
    }
}

void RegisteredItemCleaner::removeApplicationScripts(const QString& applicationScriptsFolder,
                                                     const HelperRemovalFootprint& footprint) const {
    const std::optional<QStringList> entries = m_fileManager.contentsOfDirectory(applicationScriptsFolder);
    if (!entries)
        return;
    // A folder is removed when its lowercased name equals an identifier or shares at least two
    // long tokens with the footprint. The removal goes through the file manager, so while planning
    // it is recorded with its identity.
    const QSet<QString> identifiers =
        lowercasedIdentifiers({&footprint.bundleIdentifiers, &footprint.appGroupIdentifiers});
    const QSet<QString> tokens = tokenSet(footprint);
    for (const QString& entry : *entries) {
        const QString name = QFileInfo(entry).fileName().toLower();
        if (identifiers.contains(name) || tokensMatch(leftoverTokens(name), tokens))
            m_fileManager.removeItem(entry);
    }
}

void RegisteredItemCleaner::runTool(const QString& executablePath, const QStringList& arguments) {
    // A missing executable is skipped quietly. Otherwise the call blocks, with no time limit,
    // until the tool has started and finished; its exit status is not looked at.
    if (!QFileInfo::exists(executablePath))
        return;
    QProcess process;
    process.setProgram(executablePath);
    process.setArguments(arguments);
    // Discarded at the source: an unread pipe would stall a talkative tool.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return;
    process.waitForFinished(-1);
}
