#pragma once

#include "cleanup/UninstallAccessInspector.h"
#include "model/RemovalResult.h"
#include "model/SizeCalculator.h"
#include "platform/PlatformError.h"

#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PermissionManager;

// Removes an uninstall in which nothing needs administrator rights, as the signed-in user, one item at
// a time: to the user's Trash or deleted at once. Every failure is data in the result.
class FileRemover {
public:
    // The fraction done, in (0, 1], and the name of the item just handled; always on the main thread.
    using ProgressCallback = std::function<void(double progress, const QString& itemName)>;

    // Without a permission manager the Library access steps are skipped.
    FileRemover(std::shared_ptr<SizeCalculator> sizeCalculator,
                std::shared_ptr<PermissionManager> permissionManager,
                UninstallAccessInspector accessInspector);

    // Started on the main thread; the caller keeps the remover alive until the task is done.
    QCoro::Task<RemovalResult> trashItems(QList<QUrl> urls, ProgressCallback onProgress = {});
    QCoro::Task<RemovalResult> deleteItems(QList<QUrl> urls, ProgressCallback onProgress = {});

    // One item; no value on success.
    static std::optional<PlatformError> moveItemToTrash(const QString& path);
    static std::optional<PlatformError> removeItem(const QString& path);

private:
    QCoro::Task<RemovalResult> run(QList<QUrl> urls, bool deleting, ProgressCallback onProgress);

    std::shared_ptr<SizeCalculator> m_sizeCalculator;
    std::shared_ptr<PermissionManager> m_permissionManager;
    UninstallAccessInspector m_accessInspector;
};
