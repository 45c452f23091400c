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

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// Removes one item as root: into the console user's Trash or for good. Items inside sandbox and group
// containers are always deleted directly. A request with the application's footprint first cleans its
// registered items. Acts only inside /Applications and the console user's home folder, never on a path
// that passes through a symbolic link and never on a folder that must not be removed.
//
// A request is checked whole before anything is asked or done (check, application, planCleanup), so
// that an administrator is asked only about what will really be removed, named as the helper found it.
class PrivilegedItemRemover {
public:
    // An item that passed every check: its canonical path (the one removed) and the mode.
    struct Removal {
        QString item;
        DeletionMode mode = DeletionMode::moveToTrash;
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

    // check, application, planCleanup and remove in one, for a request that needs no approval.
    HelperReply removeItem(const QString& path, const QString& deletionModeRawValue,
                           const std::optional<QByteArray>& footprintData) const;

    // The reply at once (refused, already absent, unsupported mode), or the removal to ask about.
    std::variant<HelperReply, Removal> check(const QString& path, const QString& deletionModeRawValue) const;
    // None when the data names no bundle the helper may read: an application bundle (".app", a real
    // folder reached through no link) inside /Applications or the console user's home.
    std::optional<Application> application(const std::optional<QByteArray>& footprintData) const;
    // The cleanup with the other applications' claims; the request says nothing of them.
    CleanupPlan planCleanup(const Application& application) const;
    // The application of a bundle that is a real folder reached through no link, named ".app", with its
    // footprint built from the bundle as the application builds it.
    static std::optional<Application> readApplication(const QString& bundlePath);
    // The applications in the folders, at any depth as the scanner finds them, but the one at
    // ownBundlePath; bounded: at most maximumOtherApplications, in at most maximumFoldersListed
    // folders listed.
    static OtherApplications readOtherApplications(const QStringList& folders, const QString& ownBundlePath);
    static constexpr qsizetype maximumOtherApplications = 5000;
    static constexpr qsizetype maximumFoldersListed = 20000;
    // Removes the checked item, running the cleanup first when one is given; footprintGiven chooses the
    // failure codes of a container. The item is looked at again: absent now, it was already removed.
    HelperReply remove(const Removal& removal, const CleanupPlan* cleanup, bool footprintGiven) const;
    // Whether the item at the clean path is there, itself, links not followed.
    static bool itemIsPresent(const QString& path, std::optional<PlatformError>* error);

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
    ConsoleUserProvider m_consoleUser;
    RegisteredItemCleaner m_cleaner;
    OtherApplicationsReader m_otherApplications;
    HelperFileManager m_fileManager;
};
