/*
 * Carries out one removal request as root, in steps that the caller takes in order. check turns
 * the path down or answers at once, and otherwise pins the item by its device and inode.
 * application rereads, as the console user, the bundle that the request's footprint names, and
 * narrows its footprint to the request's. planCleanup and belongsTo then work out, as that user,
 * what the question may name. Last, remove looks at the pinned item again, runs any approved
 * cleanup and deletes or trashes the item. Each method asks the provider for the console user anew
 * instead of keeping one.
 */
#include "PrivilegedItemRemover.h"

#include "helper/HelperError.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/AppRemovalFootprintBuilder.h"
#include "model/AppScanner.h"
#include "model/LeftoverRules.h"
#include "model/LeftoverSearchPaths.h"
#include "model/StandardizedPath.h"
#include "platform/BackgroundPool.h"
#include "platform/FreedesktopTrash.h"
#include "platform/MetadataQuery.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/SafePath.h"
#include "platform/UserFileReader.h"

#include <QFileInfo>
#include <QStringList>
#include <QtConcurrent>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The elements of list that are also in narrowing, in list's order.
QStringList narrowed(const QStringList& list, const QStringList& narrowing) {
    // Keeps list's duplicates and drops whatever only narrowing has, so the result never grows
    // past list: list {a, b, a} with narrowing {a, c} gives {a, a}.
    QStringList kept;
    for (const QString& entry : list) {
        if (narrowing.contains(entry))
            kept.append(entry);
    }
    return kept;
}

} // namespace

PrivilegedItemRemover::PrivilegedItemRemover(ConsoleUserProvider consoleUser, HelperToolPaths tools,
                                             OtherApplicationsReader otherApplications)
    : m_consoleUser(consoleUser)
    , m_cleaner(consoleUser, std::move(tools))
    , m_otherApplications(std::move(otherApplications)) {
    // An empty reader is replaced by this default. It looks the console user up on every call, not
    // once here, and lists /Applications plus that user's ~/Applications when someone is signed
    // in.
    if (!m_otherApplications)
        m_otherApplications = [consoleUser](const QString& ownBundlePath) {
            const std::optional<ConsoleUser> user = consoleUser();
            QStringList folders{QStringLiteral("/Applications")};
            if (user)
                folders.append(user->homeDirectory + QStringLiteral("/Applications"));
            // With no console user the bundles are listed and read under the helper's own
            // identity; otherwise a reader for the user's uid does both.
            if (!user)
                return readOtherApplications(folders, ownBundlePath);
            const UserFileReader reader = UserFileReader::forUser(user->uid);
            return readOtherApplications(folders, ownBundlePath, &reader);
        };
}

bool PrivilegedItemRemover::itemIsPresent(const QString& path, std::optional<PlatformError>* error,
                                          struct stat* found) {
    // The parent is opened with links refused, so a path that passes through a symbolic link fails
    // here. A missing parent counts as an absent item and leaves *error empty; any other failure
    // goes back through *error.
    const SafePath::OpenedParent parent = SafePath::openParent(path, SafePath::Links::refuse);
    if (parent.error) {
        if (!SafePath::isMissingItem(*parent.error))
            *error = parent.error;
        return false;
    }
    // A link is an item of its own, dangling or not: only no entry at all is an absent item.
    struct stat st;
    // The stat is made relative to the parent descriptor just opened, so the folder that was
    // checked is the one looked in, and a link at the end is described rather than followed.
    if (::fstatat(parent.folder.get(), parent.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (found)
            *found = st;
        return true;
    }
    // Only ENOENT means absent. Any other errno, such as EACCES, is reported as a read failure, so
    // the caller answers with that error instead of claiming the item is gone.
    if (errno != ENOENT)
        *error = PlatformError::fromFileErrno(errno, path, PlatformError::FileOperation::read);
    return false;
}

// Maps itemIsPresent's three outcomes to a reply. Present gives none, with *found filled; a lookup
// error gives a failure carrying its description; nothing at the path gives success, so repeating
// a request for an item already removed succeeds.
std::optional<HelperReply> PrivilegedItemRemover::absence(const QString& item, struct stat* found) {
    std::optional<PlatformError> error;
    if (itemIsPresent(item, &error, found))
        return std::nullopt;
    if (error)
        return HelperReply{false, error->localizedDescription};
    return HelperReply{true, QStringLiteral("File already removed.")};
}

// The mode is parsed only after the path has been accepted and found present. A request for an
// item that is already gone therefore succeeds even with an unknown mode string.
std::variant<HelperReply, PrivilegedItemRemover::Removal>
PrivilegedItemRemover::check(const QString& path, const QString& deletionModeRawValue) const {
    // Refused before anything is looked at: nothing of the request runs, not even its cleanup.
    if (const std::optional<PlatformError> refused = refusal(path))
        return HelperReply{false, refused->localizedDescription};
    const QString item = standardizedPath(path);
    struct stat found;
    if (const std::optional<HelperReply> absent = absence(item, &found))
        return *absent;
    const std::optional<DeletionMode> mode = fromRawValue<DeletionMode>(deletionModeRawValue);
    if (!mode)
        return HelperReply{false, localizedDescription(HelperError::invalidDeletionMode)};
    // The device and inode taken from the stat above pin the removal to this very item; remove
    // compares them again before acting.
    return Removal{item, *mode, found.st_dev, found.st_ino};
}

std::optional<PrivilegedItemRemover::Application>
PrivilegedItemRemover::application(const std::optional<QByteArray>& footprintData) const {
    // When the footprint data is missing or unparsable, names no bundle, or names a bundle that
    // refusal turns down, the request has no application and therefore gets no cleanup.
    const std::optional<HelperRemovalFootprint> requested =
        footprintData ? AppRemovalFootprint::fromPropertyList(*footprintData) : std::nullopt;
    if (!requested || requested->appBundlePath.isEmpty() || refusal(requested->appBundlePath))
        return std::nullopt;
    const QString bundle = standardizedPath(requested->appBundlePath);
    if (!AppScanner::isApplicationBundleURL(QUrl::fromLocalFile(bundle)))
        return std::nullopt;
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return std::nullopt;
    // The question is shown in the user's session: it names nothing of the bundle that the user could
    // not read, so that root reads nothing for them.
    std::optional<Application> found;
    // The bundle is read entirely under the console user's identity. If that user cannot read it,
    // found stays empty and the request is handled as one without an application.
    UserFileReader::forUser(user->uid).runAsUser([&] { found = readApplication(bundle); });
    if (!found)
        return std::nullopt;
    // The request may leave out what other applications share; it never adds anything.
    HelperRemovalFootprint& own = found->footprint;
    // Seven lists are filtered down to the entries the request also names: bundle identifiers
    // {a.b, a.c} read from disk, with {a.b} requested, leave {a.b}. appBundlePath stays the
    // canonical path read from disk.
    own.knownNames = narrowed(own.knownNames, requested->knownNames);
    own.bundleIdentifiers = narrowed(own.bundleIdentifiers, requested->bundleIdentifiers);
    own.appGroupIdentifiers = narrowed(own.appGroupIdentifiers, requested->appGroupIdentifiers);
    own.executableNames = narrowed(own.executableNames, requested->executableNames);
    own.appExtensionPaths = narrowed(own.appExtensionPaths, requested->appExtensionPaths);
    own.loginItemPaths = narrowed(own.loginItemPaths, requested->loginItemPaths);
    own.matchTokens = narrowed(own.matchTokens, requested->matchTokens);
    return found;
}

std::optional<PrivilegedItemRemover::Application>
PrivilegedItemRemover::readApplication(const QString& path) {
    // Opening the folder with links refused must succeed, so the bundle is a real folder reached
    // through no symbolic link. Its Info.plist is read below that folder, within a size limit, and
    // must parse to a dictionary; otherwise there is no application.
    const QString bundle = standardizedPath(path);
    if (!AppScanner::isApplicationBundleURL(QUrl::fromLocalFile(bundle)) ||
        SafePath::openFolder(bundle, SafePath::Links::refuse).error)
        return std::nullopt;
    const std::optional<UserFileReader::File> infoFile = UserFileReader::readBelow(
        bundle, QStringLiteral("Contents/Info.plist"), RegularFile::propertyListLimit);
    const std::optional<QVariant> infoValue = infoFile ? PropertyList::read(infoFile->bytes) : std::nullopt;
    if (!infoValue || infoValue->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap info = infoValue->toMap();
    // Only string values count. A key that holds a number or an array gives an empty string, which
    // the fallbacks below treat as missing.
    const auto text = [&](const char* key) {
        const QVariant value = info.value(QLatin1String(key));
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    // The name the application list shows for it.
    QString name = text("CFBundleDisplayName");
    // Falls back from the display name to the bundle name, then to the folder name without its
    // extension: "/Applications/Foo Bar.app" gives "Foo Bar".
    if (name.isEmpty())
        name = text("CFBundleName");
    if (name.isEmpty())
        name = QFileInfo(bundle).completeBaseName();
    const QString identifier = text("CFBundleIdentifier");
    // Nested bundles and the executables' signatures are read the same way, below the bundle only.
    const AppRemovalFootprintBuilder builder([bundle](const QString& path) -> std::unique_ptr<RegularFile> {
        // The builder opens files only through this callback. Any path not strictly below the
        // bundle gets nullptr, and the rest are opened by openBelow relative to the bundle, so
        // nothing outside it is read.
        const QString prefix = bundle + QLatin1Char('/');
        if (!path.startsWith(prefix))
            return nullptr;
        UserFileReader::Opened opened = UserFileReader::openBelow(bundle, path.mid(prefix.size()));
        return opened.error ? nullptr : std::make_unique<RegularFile>(opened.file.release());
    });
    // Without CFBundleIdentifier the bundle's file name stands in, for example "Foo Bar.app".
    HelperRemovalFootprint footprint = builder.build(
        QUrl::fromLocalFile(bundle), name, identifier.isEmpty() ? QFileInfo(bundle).fileName() : identifier);
    footprint.appBundlePath = bundle;
    return Application{name, bundle, footprint};
}

OtherApplications PrivilegedItemRemover::readOtherApplications(const QStringList& folders,
                                                               const QString& ownBundlePath,
                                                               const UserFileReader* reader) {
    // Runs work as reader's user when a reader is given, otherwise directly on the calling thread
    // under the helper's identity.
    const auto asReader = [reader](const std::function<void()>& work) {
        if (reader)
            reader->runAsUser(work);
        else
            work();
    };
    QStringList bundles;
    asReader([&] {
        // The index may list at most maximumFoldersListed folders while it searches.
        bundles = MetadataQuery::fileSystemIndex(maximumFoldersListed)->applicationBundlePaths(folders);
    });
    // Paths are made canonical before duplicates and the requesting application's own bundle are
    // dropped. Two spellings of one bundle therefore count once, and the own bundle never counts
    // among the others.
    for (QString& bundle : bundles)
        bundle = standardizedPath(bundle);
    bundles.removeDuplicates();
    bundles.removeAll(standardizedPath(ownBundlePath));
    // Past the limit, only the first maximumOtherApplications bundles in listing order are kept.
    if (bundles.size() > maximumOtherApplications)
        bundles.resize(maximumOtherApplications);
    // The bundles read in a few parts side by side, each part on a thread of the reader's: a few hundred
    // of them read one after another would keep the request waiting for seconds.
    const qsizetype parts = std::clamp<qsizetype>(bundles.size() / 32, 1, 8);
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    for (qsizetype part = 0; part < parts; ++part)
        ranges.emplace_back(bundles.size() * part / parts, bundles.size() * (part + 1) / parts);
    // Each range writes only its own slots of read, so the parts share no writes and the results
    // keep the listing order.
    std::vector<std::optional<Application>> read(size_t(bundles.size()));
    // blockingMap returns only when every part has finished. Each part switches to the user on its
    // own pool thread, since the switch applies to the thread that runs the work.
    QtConcurrent::blockingMap(backgroundPool(), ranges, [&](const std::pair<qsizetype, qsizetype>& range) {
        asReader([&] {
            for (qsizetype at = range.first; at < range.second; ++at)
                read[size_t(at)] = readApplication(bundles.at(at));
        });
    });
    OtherApplications others;
    // Bundles that could not be read left empty slots and are skipped.
    for (const std::optional<Application>& application : read) {
        if (application)
            others.append(
                OtherApplication(Shared<AppRemovalFootprint>(application->footprint), application->name));
    }
    return others;
}

CleanupPlan PrivilegedItemRemover::planCleanup(const Application& application) const {
    // With no console user nothing can be read as that user, so the plan is empty and the removal
    // runs without cleanup.
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return {};
    // The plan is named in the question: it is made from what the user may read (labels, file names,
    // the other applications' bundles); the request says nothing of the others.
    const OtherApplications others = m_otherApplications(application.bundlePath);
    CleanupPlan plan;
    UserFileReader::forUser(user->uid).runAsUser(
        [&] { plan = m_cleaner.plan(application.footprint, others); });
    return plan;
}

bool PrivilegedItemRemover::belongsTo(const Application& application, const QString& item) const {
    // The trailing slash keeps "/Applications/Foo.app2" from counting as inside
    // "/Applications/Foo.app".
    if (item == application.bundlePath || item.startsWith(application.bundlePath + QLatin1Char('/')))
        return true;
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return false;
    // The search looks at the direct entries of its folders in the console user's Library.
    const qsizetype slash = item.lastIndexOf(QLatin1Char('/'));
    const QString folder = item.left(slash);
    const QString name = item.mid(slash + 1);
    const QString library = standardizedPath(user->homeDirectory) + QStringLiteral("/Library");
    const UserFileReader reader = UserFileReader::forUser(user->uid);
    const LeftoverSearchPaths& searchPaths = defaultLeftoverSearchPaths();
    for (auto kind = searchPaths.cbegin(); kind != searchPaths.cend(); ++kind) {
        for (const QString& searchPath : kind.value()) {
            // Each search path is moved into the user's home by swapping leftoverLibraryPrefix for
            // the user's Library folder. Only a search folder equal to the item's own folder is
            // tried, so an item deeper inside one never matches.
            const QString searchFolder = library + searchPath.mid(leftoverLibraryPrefix.size());
            if (searchFolder != folder)
                continue;
            // The rules may read the entry (a launch agent, a manifest): only as the user may.
            bool found = false;
            reader.runAsUser([&] {
                found = matchesLeftover(name, item, searchFolder, kind.key(), application.footprint);
            });
            if (found)
                return true;
        }
    }
    return false;
}

HelperReply PrivilegedItemRemover::remove(const Removal& removal, const CleanupPlan* cleanup,
                                          bool footprintGiven) const {
    const QString& item = removal.item;
    // Looks at the item again and compares it with what check recorded. An absent item or a lookup
    // failure ends the removal with absence's reply.
    const auto present = [&]() -> std::optional<HelperReply> {
        struct stat found;
        if (const std::optional<HelperReply> absent = absence(item, &found))
            return absent;
        // An item deleted and recreated, or swapped for another since the check, has another
        // device or inode and is refused together with its cleanup.
        if (found.st_dev != removal.device || found.st_ino != removal.inode)
            return HelperReply{false,
                               QStringLiteral("“%1” is no longer the item that was checked and approved, "
                                              "so Admin Helper did not remove it.")
                                   .arg(item)};
        return std::nullopt;
    };
    if (const std::optional<HelperReply> reply = present())
        return *reply;
    // The cleanup runs only after the item has passed the first look, so a request that will be
    // refused changes nothing.
    if (cleanup)
        m_cleaner.execute(*cleanup);
    // The cleanup may have taken a while: the item is looked at once more just before it goes.
    if (cleanup) {
        if (const std::optional<HelperReply> reply = present())
            return *reply;
    }

    // Container contents are always deleted directly, even in moveToTrash mode; the success
    // message below says so.
    const ProtectedContainerKind kind = protectedContainerKind(item);
    const bool inContainer = kind != ProtectedContainerKind::none;
    std::optional<PlatformError> error;
    if (inContainer)
        error = removeProtectedContainer(item);
    else if (removal.mode == DeletionMode::deleteImmediately)
        error = m_fileManager.removeItem(item);
    else
        error = moveToConsoleUserTrash(item);

    // A permanent deletion reports "Removed permanently" even inside a container; a trash request
    // reports either the direct container removal or the move to the Trash.
    if (!error) {
        if (removal.mode == DeletionMode::deleteImmediately)
            return {true, QStringLiteral("Removed permanently.")};
        return {true, inContainer ? QStringLiteral("Removed protected container directly.")
                                  : QStringLiteral("Moved to Trash.")};
    }

    // Another volume mounted inside the item is no busy container: the reply names the mounted folder.
    if (error->domain == SafePath::errorDomain && error->code == SafePath::mountPoint)
        return {false, error->localizedDescription};
    using Protocol = PrivilegedFileRemovalXPCProtocol;
    // With a footprint, a container failure goes out as the busy code; without one, as the plain
    // removal-failed code. The application maps either code to its own text.
    switch (protectedContainerKind(item)) {
    case ProtectedContainerKind::groupContainer:
        return {false, footprintGiven ? Protocol::protectedGroupContainerBusy
                                      : Protocol::protectedGroupContainerRemovalFailed};
    case ProtectedContainerKind::appContainer:
        return {false, footprintGiven ? Protocol::protectedAppContainerBusy
                                      : Protocol::protectedAppContainerRemovalFailed};
    case ProtectedContainerKind::none:
        break;
    }
    // In trash mode, an error from the trash's domain, or a message that mentions ".trash" in any
    // case, becomes the single trashUnavailable code.
    if (removal.mode == DeletionMode::moveToTrash &&
        (error->domain == FreedesktopTrash::errorDomain ||
         error->localizedDescription.toLower().contains(QLatin1String(".trash"))))
        return {false, Protocol::trashUnavailable};
    return {false, error->localizedDescription};
}

ProtectedContainerKind
PrivilegedItemRemover::protectedContainerKind(const QString& standardizedItemPath) const {
    // With no console user no path counts as a container. App containers are tested before group
    // containers, and a root counts only when it holds the metadata file.
    const std::optional<ConsoleUser> user = m_consoleUser();
    if (!user)
        return ProtectedContainerKind::none;
    const QString home = user->homeDirectory;
    const auto isContainer = [&](const QString& containersFolder) {
        const std::optional<QString> root = containerRoot(standardizedItemPath, containersFolder);
        return root && m_fileManager.fileExists(*root + QLatin1Char('/') + containerMetadataFileName);
    };
    if (isContainer(home + QStringLiteral("/Library/Containers")))
        return ProtectedContainerKind::appContainer;
    if (isContainer(home + QStringLiteral("/Library/Group Containers")))
        return ProtectedContainerKind::groupContainer;
    return ProtectedContainerKind::none;
}

std::optional<QString> PrivilegedItemRemover::containerRoot(const QString& path,
                                                            const QString& containersFolder) {
    // Returns containersFolder joined to the first component below it:
    // "/h/Library/Containers/x/Data/f" gives "/h/Library/Containers/x". The containers folder
    // itself gives none, since it does not start with prefix's trailing slash.
    const QString prefix = standardizedPath(containersFolder) + QLatin1Char('/');
    const QString itemPath = standardizedPath(path);
    if (!itemPath.startsWith(prefix))
        return std::nullopt;
    const QStringList pieces = itemPath.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    QString folder = containersFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + pieces.first();
}

std::optional<PlatformError> PrivilegedItemRemover::removeProtectedContainer(const QString& path) const {
    using namespace std::chrono_literals;
    // Three attempts at most. Only a permission error is retried; any other result returns at
    // once, and the third attempt's result is returned whatever it is.
    std::optional<PlatformError> error = m_fileManager.removeItem(path);
    for (const auto pause : {200ms, 400ms}) {
        if (!error || !isPermissionError(*error))
            return error;
        std::this_thread::sleep_for(pause);
        error = m_fileManager.removeItem(path);
    }
    return error;
}

std::optional<PlatformError> PrivilegedItemRemover::refusal(const QString& path) const {
    // SafePath's own refusal comes first, with the standardized home passed in when there is one.
    // After that only paths below "/Applications/" or strictly inside an absolute home pass, so
    // "/Applications" itself and every path under an empty or relative home are refused.
    const std::optional<ConsoleUser> user = m_consoleUser();
    const QString home = user ? standardizedPath(user->homeDirectory) : QString();
    if (auto refused = SafePath::refusal(path, home.isEmpty() ? QStringList() : QStringList{home}))
        return refused;
    const QString item = standardizedPath(path);
    if (item.startsWith(QLatin1String("/Applications/")) ||
        (user && home.startsWith(QLatin1Char('/')) && item.startsWith(home + QLatin1Char('/'))))
        return std::nullopt;
    // The same domain and code 1 cover every path outside the two allowed areas.
    return PlatformError{outsideErrorDomain, 1,
                         QStringLiteral("“%1” is outside /Applications and the signed-in user’s home folder, "
                                        "so Admin Helper did not remove it.")
                             .arg(item)};
}

std::optional<PlatformError> PrivilegedItemRemover::moveToConsoleUserTrash(const QString& path) const {
    const std::optional<ConsoleUser> user = m_consoleUser();
    // Without a console user there is no Trash to move into, and the missingConsoleUser error is
    // returned.
    if (!user)
        return toPlatformError(HelperError::missingConsoleUser);
    return FreedesktopTrash::inHome(user->name, user->uid, standardizedPath(user->homeDirectory))
        .moveToTrash(path, SafePath::Links::refuse);
}
