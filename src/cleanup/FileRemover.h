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
// a time: to the user's Trash or deleted at once. Every failure is data in the result. The file work
// runs on the background pool; the run waits for it without holding up its own thread.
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

    // One item; no value on success. A path that is never removed (SafePath::refusal) fails untouched;
    // a URL that is not a local file fails in a run before it is standardized. The Trash is the user's
    // freedesktop Trash (FreedesktopTrash): one that is not the user's own fails the item.
    static std::optional<PlatformError> moveItemToTrash(const QString& path);
    // At any depth, with a bounded number of open descriptors.
    static std::optional<PlatformError> removeItem(const QString& path);

    // The URLs that are local files, in order; each other one becomes a failure in result. Runs before
    // the targets are standardized, which would make a local path of any URL's path.
    static QList<QUrl> failNonLocalFiles(const QList<QUrl>& urls, RemovalResult& result);

private:
    // Nothing is at path, not even a link.
    static bool isGone(const QString& path);
    QCoro::Task<RemovalResult> run(QList<QUrl> urls, bool deleting, ProgressCallback onProgress);

    std::shared_ptr<SizeCalculator> m_sizeCalculator;
    std::shared_ptr<PermissionManager> m_permissionManager;
    UninstallAccessInspector m_accessInspector;
};
