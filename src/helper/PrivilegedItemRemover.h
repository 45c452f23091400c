#pragma once

#include "helper/CleanupPlan.h"
#include "helper/HelperFileManager.h"
#include "helper/HelperReply.h"
#include "helper/ProtectedContainerKind.h"
#include "helper/RegisteredItemCleaner.h"
#include "model/DeletionMode.h"
#include "model/OtherApplication.h"
#include "platform/ConsoleUser.h"
#include "platform/PlatformError.h"
#include "platform/UserFileReader.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

#include <sys/stat.h>

// Removes one item as root: into the console user's Trash or for good. Items inside sandbox and group
// containers are always deleted directly. A request with the application's footprint first cleans its
// registered items. Acts only inside /Applications and the console user's home folder, never on a path
// that passes through a symbolic link and never on a folder that must not be removed.
//
// A request is checked whole before anything is asked or done (check, application, planCleanup), so
// that an administrator is asked only about what will really be removed, named as the helper found it.
class PrivilegedItemRemover {
public:
    // An item that passed every check: its canonical path (the one removed), the mode, and the device
    // and inode of the item that was checked (or approved): only that very item is removed.
    struct Removal {
        QString item;
        DeletionMode mode = DeletionMode::moveToTrash;
        dev_t device = 0;
        ino_t inode = 0;
    };
    // The application a request's footprint names, as the helper reads it from the bundle on disk.
    struct Application {
        QString name;
        QString bundlePath;
        // Built from the bundle as the application builds it, narrowed by the request's own footprint.
        HelperRemovalFootprint footprint;
    };

    // The other installed applications, read from their bundles on disk, for the application whose
    // bundle is given: what their claims leave out of its cleanup.
    using OtherApplicationsReader = std::function<OtherApplications(const QString& ownBundlePath)>;

    // Without otherApplications, those of /Applications and the console user's ~/Applications.
    explicit PrivilegedItemRemover(ConsoleUserProvider consoleUser, HelperToolPaths tools = {},
                                   OtherApplicationsReader otherApplications = {});

    // The reply at once (refused, already absent, unsupported mode), or the removal to ask about.
    std::variant<HelperReply, Removal> check(const QString& path, const QString& deletionModeRawValue) const;
    // None when the data names no bundle the helper may read: an application bundle (".app", a real
    // folder reached through no link) inside /Applications or the console user's home. Every file of it
    // is read as the console user reads it, through no link below the bundle.
    std::optional<Application> application(const std::optional<QByteArray>& footprintData) const;
    // What the cleanup would do, as the console user may see it: every registration file and the other
    // applications' bundles are read as that user reads them; the request says nothing of the others.
    CleanupPlan planCleanup(const Application& application) const;
    // Whether the item (a canonical path) is the application's: its bundle, an item inside it, or a
    // leftover that the application's own search would find.
    bool belongsTo(const Application& application, const QString& item) const;
    // The application of a bundle that is a real folder reached through no link, named ".app", with its
    // footprint built from the bundle as the application builds it; every file read with the calling
    // thread's identity, through no link below the bundle.
    static std::optional<Application> readApplication(const QString& bundlePath);
    // The applications in the folders, at any depth as the scanner finds them, but the one at
    // ownBundlePath, read as reader's user when one is given; bounded: at most maximumOtherApplications,
    // in at most maximumFoldersListed folders listed.
    static OtherApplications readOtherApplications(const QStringList& folders, const QString& ownBundlePath,
                                                   const UserFileReader* reader = nullptr);
    static constexpr qsizetype maximumOtherApplications = 5000;
    static constexpr qsizetype maximumFoldersListed = 20000;
    // Removes the checked item, running the cleanup first when one is given; footprintGiven chooses the
    // failure codes of a container. The item is looked at again: absent now, it was already removed;
    // another item in its place (another device or inode), it is refused, and so is its cleanup.
    HelperReply remove(const Removal& removal, const CleanupPlan* cleanup, bool footprintGiven) const;
    // Whether the item at the clean path is there, itself, links not followed; *found receives what it is.
    static bool itemIsPresent(const QString& path, std::optional<PlatformError>* error,
                              struct stat* found = nullptr);

    ProtectedContainerKind protectedContainerKind(const QString& standardizedItemPath) const;
    static std::optional<QString> containerRoot(const QString& path, const QString& containersFolder);
    // Retries a permission failure after 0.2 s and again after 0.4 s.
    std::optional<PlatformError> removeProtectedContainer(const QString& path) const;
    // Into the console user's freedesktop Trash: the home Trash (~/.local/share/Trash), or the Trash of
    // the item's own volume.
    std::optional<PlatformError> moveToConsoleUserTrash(const QString& path) const;
    // Why the helper will not act on path at all; none when it may.
    std::optional<PlatformError> refusal(const QString& path) const;

    static inline const QString containerMetadataFileName =
        QStringLiteral(".com.apple.containermanagerd.metadata.plist");
    static inline const QString outsideErrorDomain =
        QStringLiteral("BrivaneDodevHelper.OutsideAllowedFolders");

private:
    // The reply when nothing is at the item's path (or it cannot be looked at), else none and *found.
    static std::optional<HelperReply> absence(const QString& item, struct stat* found);

    ConsoleUserProvider m_consoleUser;
    RegisteredItemCleaner m_cleaner;
    OtherApplicationsReader m_otherApplications;
    HelperFileManager m_fileManager;
};
