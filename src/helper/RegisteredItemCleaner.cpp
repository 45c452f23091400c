#include "RegisteredItemCleaner.h"

#include "model/Registration.h"
#include "model/StandardizedPath.h"
#include "model/TextRules.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/SafePath.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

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

// Of those, the ones distinctive enough to be looked for inside longer texts: bundle and group
// identifiers of two parts or more, names and executable names of three characters or more. A text in
// both roles must pass both.
QSet<QString> containedIdentifiers(const HelperRemovalFootprint& footprint, bool withNames) {
    QSet<QString> identifiers =
        withNames ? lowercasedIdentifiers({&footprint.bundleIdentifiers, &footprint.appGroupIdentifiers,
                                           &footprint.executableNames, &footprint.knownNames})
                  : lowercasedIdentifiers({&footprint.bundleIdentifiers, &footprint.appGroupIdentifiers});
    for (const QStringList* list : {&footprint.bundleIdentifiers, &footprint.appGroupIdentifiers}) {
        for (const QString& identifier : *list) {
            if (!isDistinctiveIdentifier(identifier))
                identifiers.remove(identifier.toLower());
        }
    }
    if (withNames) {
        for (const QStringList* list : {&footprint.executableNames, &footprint.knownNames}) {
            for (const QString& name : *list) {
                if (!isDistinctiveName(name))
                    identifiers.remove(name.toLower());
            }
        }
    }
    return identifiers;
}

// Needles are lowercased; the text's word edges are those of the text as written.
bool containsAnyAtWordEdges(const TextForms& text, const QSet<QString>& needles) {
    return std::any_of(needles.cbegin(), needles.cend(),
                       [&text](const QString& needle) { return text.containsAtWordEdges(needle); });
}

bool tokensMatch(const QSet<QString>& tokens, const QSet<QString>& tokenSet) {
    int shared = 0;
    for (const QString& token : tokens) {
        if (tokenSet.contains(token) && ++shared >= 2)
            return true;
    }
    return false;
}

// Files in the user's Library are read as root: never through a link, never a FIFO or a device, never
// without a size cap.
std::optional<QVariantMap> readDictionary(const QString& path) {
    const std::optional<QVariant> root = PropertyList::readFile(path, RegularFile::Links::refuse);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

} // namespace

RegisteredItemCleaner::RegisteredItemCleaner(ConsoleUserProvider consoleUser, HelperToolPaths tools)
    : m_consoleUser(std::move(consoleUser))
    , m_tools(std::move(tools)) {}

const QStringList& RegisteredItemCleaner::nativeMessagingHostDirectorySuffixes() {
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
    return QStringLiteral("gui/") + QString::number(uid);
}

QSet<QString> RegisteredItemCleaner::tokenSet(const HelperRemovalFootprint& footprint) {
    QSet<QString> tokens;
    for (const QString& token : footprint.matchTokens) {
        if (graphemeLength(token) >= 4)
            tokens.insert(token);
    }
    return tokens;
}

bool RegisteredItemCleaner::stringsMatch(const QStringList& strings, const QSet<QString>& identifiers,
                                         const HelperRemovalFootprint& footprint) const {
    const QString bundlePath = footprint.appBundlePath.toLower();
    TextForms forms;
    QSet<QString> tokens;
    for (const QString& text : strings) {
        forms.assign(text);
        if (forms.containsAtWordEdges(bundlePath) || containsAnyAtWordEdges(forms, identifiers))
            return true;
        tokens.unite(leftoverTokens(forms.lowercased()));
    }
    return tokensMatch(tokens, tokenSet(footprint));
}

void RegisteredItemCleaner::cleanUpRegisteredItems(const HelperRemovalFootprint& footprint) const {
    execute(plan(footprint));
}

CleanupPlan RegisteredItemCleaner::plan(const HelperRemovalFootprint& footprint) const {
    CleanupPlan plan;
    RegisteredItemCleaner planner(*this);
    planner.m_fileManager.plan = &plan;
    planner.runSteps(footprint);
    return plan;
}

void RegisteredItemCleaner::execute(const CleanupPlan& plan) const {
    for (const CleanupPlan::Step& step : plan.steps) {
        if (step.path.isEmpty()) {
            runTool(step.tool, step.arguments);
            continue;
        }
        if (SafePath::refusal(step.path))
            continue;
        const SafePath::OpenedParent parent = SafePath::openParent(step.path, SafePath::Links::refuse);
        struct stat st;
        if (parent.error ||
            ::fstatat(parent.folder.get(), parent.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_dev != step.device || st.st_ino != step.inode)
            continue;
        SafePath::removeTree(parent.folder.get(), parent.name, step.path);
    }
}

std::optional<PlatformError>
RegisteredItemCleaner::PlanningFileManager::removeItem(const QString& path) const {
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
    if (::fstatat(parent.folder.get(), parent.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return PlatformError::fromFileErrno(errno, path, PlatformError::FileOperation::write);
    plan->steps.append({.tool = {}, .arguments = {}, .path = path, .device = st.st_dev, .inode = st.st_ino});
    return std::nullopt;
}

void RegisteredItemCleaner::run(const QString& executablePath, const QStringList& arguments) const {
    if (m_fileManager.plan)
        m_fileManager.plan->steps.append({.tool = executablePath, .arguments = arguments});
    else
        runTool(executablePath, arguments);
}

void RegisteredItemCleaner::runSteps(const HelperRemovalFootprint& footprint) const {
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return;
    const QString library = QDir::cleanPath(user->homeDirectory + QStringLiteral("/Library"));
    unregisterAppExtensions(footprint);
    removeLaunchJobs(footprint);
    removeLaunchAgents(library + QStringLiteral("/LaunchAgents"), footprint);
    removeApplicationScripts(library + QStringLiteral("/Application Scripts"), footprint);
    removeNativeMessagingManifests(library, footprint);
}

void RegisteredItemCleaner::unregisterAppExtensions(const HelperRemovalFootprint& footprint) const {
    for (const QString& extension : footprint.appExtensionPaths) {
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
    for (const QString& candidate : footprint.bundleIdentifiers + footprint.executableNames) {
        const QString label = candidate.trimmed();
        if (!label.isEmpty() && !labels.contains(label))
            labels.append(label);
    }
    const QString domain = domainTarget(user->uid);
    for (const QString& label : labels) {
        run(m_tools.launchctl, {QStringLiteral("disable"), domain + QLatin1Char('/') + label});
        run(m_tools.launchctl, {QStringLiteral("remove"), label});
    }
}

void RegisteredItemCleaner::removeLaunchAgents(const QString& launchAgentsFolder,
                                               const HelperRemovalFootprint& footprint) const {
    const std::optional<QStringList> entries = m_fileManager.contentsOfDirectory(launchAgentsFolder);
    if (!entries)
        return;
    for (const QString& entry : *entries) {
        if (HelperFileManager::pathExtension(QFileInfo(entry).fileName()).toLower() != QLatin1String("plist"))
            continue;
        if (!launchAgentMatches(entry, footprint))
            continue;
        bootOutLaunchAgent(entry);
        m_fileManager.removeItem(entry);
    }
}

bool RegisteredItemCleaner::launchAgentMatches(const QString& propertyListPath,
                                               const HelperRemovalFootprint& footprint) const {
    const std::optional<QVariantMap> dictionary = readDictionary(propertyListPath);
    if (!dictionary)
        return false;
    // The program it runs says whose it is; a file that names none goes by its label.
    const std::optional<Registration> registration = Registration::ofLaunchAgent(*dictionary);
    switch (registration->owner(QFileInfo(propertyListPath).fileName(), footprint.appBundlePath,
                                footprint.bundleIdentifiers)) {
    case Registration::Owner::application:
    case Registration::Owner::namedAfter:
        return true;
    case Registration::Owner::elsewhere:
        return false;
    case Registration::Owner::unnamed:
        break;
    }
    return stringsMatch({registration->label}, containedIdentifiers(footprint, false), footprint);
}

void RegisteredItemCleaner::bootOutLaunchAgent(const QString& propertyListPath) const {
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return;
    run(m_tools.launchctl, {QStringLiteral("bootout"), domainTarget(user->uid), propertyListPath});
    const std::optional<QVariantMap> dictionary = readDictionary(propertyListPath);
    if (!dictionary)
        return;
    const QVariant label = dictionary->value(QStringLiteral("Label"));
    if (label.typeId() == QMetaType::QString && !label.toString().isEmpty())
        run(m_tools.launchctl, {QStringLiteral("remove"), label.toString()});
}

void RegisteredItemCleaner::removeApplicationScripts(const QString& applicationScriptsFolder,
                                                     const HelperRemovalFootprint& footprint) const {
    const std::optional<QStringList> entries = m_fileManager.contentsOfDirectory(applicationScriptsFolder);
    if (!entries)
        return;
    const QSet<QString> identifiers =
        lowercasedIdentifiers({&footprint.bundleIdentifiers, &footprint.appGroupIdentifiers});
    const QSet<QString> tokens = tokenSet(footprint);
    for (const QString& entry : *entries) {
        const QString name = QFileInfo(entry).fileName().toLower();
        if (identifiers.contains(name) || tokensMatch(leftoverTokens(name), tokens))
            m_fileManager.removeItem(entry);
    }
}

void RegisteredItemCleaner::removeNativeMessagingManifests(const QString& libraryFolder,
                                                           const HelperRemovalFootprint& footprint) const {
    for (const QString& suffix : nativeMessagingHostDirectorySuffixes()) {
        const std::optional<QStringList> entries =
            m_fileManager.contentsOfDirectory(libraryFolder + QLatin1Char('/') + suffix);
        if (!entries)
            continue;
        for (const QString& entry : *entries) {
            if (nativeMessagingManifestMatches(entry, footprint))
                m_fileManager.removeItem(entry);
        }
    }
}

bool RegisteredItemCleaner::nativeMessagingManifestMatches(const QString& path,
                                                           const HelperRemovalFootprint& footprint) const {
    const QString name = QFileInfo(path).fileName();
    if (HelperFileManager::pathExtension(name).toLower() != QLatin1String("json"))
        return false;
    TextForms stem;
    stem.assign(HelperFileManager::deletingPathExtension(name));
    const QSet<QString> identifiers = containedIdentifiers(footprint, true);
    // Read even when the name names the application: the program it runs may be another's. One that
    // cannot be read goes by its name.
    const auto bytes = RegularFile::read(path, RegularFile::propertyListLimit, RegularFile::Links::refuse);
    const std::optional<Registration> registration = bytes ? Registration::ofManifest(*bytes) : std::nullopt;
    switch (registration ? registration->owner(name, footprint.appBundlePath, footprint.bundleIdentifiers)
                         : Registration::Owner::unnamed) {
    case Registration::Owner::application:
    case Registration::Owner::namedAfter:
        return true;
    case Registration::Owner::elsewhere:
        return false;
    case Registration::Owner::unnamed:
        break;
    }
    if (containsAnyAtWordEdges(stem, identifiers))
        return true;
    return registration && stringsMatch({registration->label}, identifiers, footprint);
}

void RegisteredItemCleaner::runTool(const QString& executablePath, const QStringList& arguments) {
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
