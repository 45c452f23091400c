/*
 * Builds and explains one protected uninstall item. make copies the ownership, App Store and
 * sandbox markers from FileAccessMetadata onto a standardized URL. The other methods derive the
 * identity, the root check and a translated explanation from those fields alone.
 */
#include "ProtectedFileIssue.h"

#include "model/StandardizedPath.h"

#include <QCoreApplication>
#include <QStringList>

ProtectedFileIssue ProtectedFileIssue::make(const QUrl& url, const FileAccessMetadata& metadata) {
    return {.url = standardizedFileUrl(url),
            .ownerAccountName = metadata.ownerAccountName,
            .ownerGroupName = metadata.ownerGroupName,
            .ownerAccountID = metadata.ownerAccountID,
            .isAppStoreManaged = metadata.isAppStoreManaged,
            .sandboxContainerKind = metadata.sandboxContainerKind};
}

// Two issues for the same standardized path share one id, whatever the rest of their fields hold.
QString ProtectedFileIssue::id() const {
    return standardizedPath(url);
}

// Only the three ownership fields are copied into a temporary metadata value, so the root rule
// stays in FileAccessMetadata; the App Store and sandbox fields keep their defaults there.
bool ProtectedFileIssue::isRootOwned() const {
    return FileAccessMetadata{.ownerAccountName = ownerAccountName,
                              .ownerGroupName = ownerGroupName,
                              .ownerAccountID = ownerAccountID}
        .isRootOwned();
}

// For example, owner root with group wheel gives "root:wheel", a group of wheel alone gives
// "wheel", and neither name gives none.
std::optional<QString> ProtectedFileIssue::ownerDescription() const {
    if (ownerAccountName && ownerGroupName)
        return *ownerAccountName + QLatin1Char(':') + *ownerGroupName;
    if (ownerAccountName)
        return ownerAccountName;
    return ownerGroupName;
}

QString ProtectedFileIssue::protectionReasons() const {
    QStringList sentences;
    // The ownership sentence appears only for root-owned items. It falls back to "Owned by root."
    // when no name is known, for example when only the account ID was read.
    if (isRootOwned()) {
        if (const auto owner = ownerDescription())
            //: Protected file ownership warning
            sentences << QCoreApplication::translate("ProtectedFileIssue", "Owned by %1.").arg(*owner);
        else
            //: Protected file ownership warning
            sentences << QCoreApplication::translate("ProtectedFileIssue", "Owned by root.");
    }
    if (isAppStoreManaged)
        //: Protected file App Store warning
        sentences << QCoreApplication::translate("ProtectedFileIssue", "Managed by the App Store.");
    // Only one container sentence can be added; any other kind adds none. When no marker applies,
    // the result is the empty string.
    if (sandboxContainerKind == SandboxContainerKind::groupContainer)
        //: Protected file sandbox group container warning
        sentences << QCoreApplication::translate("ProtectedFileIssue",
                                                 "Stored in a protected group container.");
    else if (sandboxContainerKind == SandboxContainerKind::appContainer)
        //: Protected file sandbox app container warning
        sentences << QCoreApplication::translate("ProtectedFileIssue",
                                                 "Stored in a protected app container.");
    return sentences.join(QLatin1Char(' '));
}
