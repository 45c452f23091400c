#pragma once

#include "cleanup/FileAccessMetadata.h"

#include <QUrl>

// One item of an uninstall that needs administrator rights, with the markers that say why.
struct ProtectedFileIssue {
    QUrl url; // standardized
    std::optional<QString> ownerAccountName;
    std::optional<QString> ownerGroupName;
    std::optional<quint32> ownerAccountID;
    bool isAppStoreManaged = false;
    std::optional<SandboxContainerKind> sandboxContainerKind;

    static ProtectedFileIssue make(const QUrl& url, const FileAccessMetadata& metadata);

    QString id() const;
    bool isRootOwned() const;
    // "owner:group", or whichever of the two is known.
    std::optional<QString> ownerDescription() const;
    // The sentences that explain the protection, joined by one space.
    QString protectionReasons() const;

    friend bool operator==(const ProtectedFileIssue&, const ProtectedFileIssue&) = default;
};
