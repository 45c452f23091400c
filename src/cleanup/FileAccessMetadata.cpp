/*
 * Decides root ownership and protection from the metadata read; absent owner fields never count as
 * root.
 */
#include "FileAccessMetadata.h"

bool FileAccessMetadata::isRootOwned() const {
    return ownerAccountID == 0u || ownerAccountName == QStringLiteral("root");
}

bool FileAccessMetadata::isProtected() const {
    return isRootOwned() || isAppStoreManaged || sandboxContainerKind.has_value();
}
