#pragma once

#include "cleanup/SandboxContainerKind.h"

#include <QString>

#include <optional>

// What the metadata reader found out about one item; whatever could not be read stays absent or false.
struct FileAccessMetadata {
    std::optional<QString> ownerAccountName;
    std::optional<QString> ownerGroupName;
    std::optional<quint32> ownerAccountID;
    bool isAppStoreManaged = false;
    std::optional<SandboxContainerKind> sandboxContainerKind;

    bool isRootOwned() const;
    // Root-owned, App Store managed or inside a container: the user may not remove it alone.
    bool isProtected() const;

    friend bool operator==(const FileAccessMetadata&, const FileAccessMetadata&) = default;
};
