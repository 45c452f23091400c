#include "FileRemover.h"

#include "cleanup/PermissionManager.h"
#include "cleanup/RemovalTargets.h"
#include "platform/BackgroundPool.h"
#include "platform/FreedesktopTrash.h"
#include "platform/SafePath.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QUuid>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

// Library access and progress belong to the main thread; a run started elsewhere waits for them there.
template <typename Work> void onMainThread(Work&& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        work();
    else
        QMetaObject::invokeMethod(application, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

} // namespace

FileRemover::FileRemover(std::shared_ptr<SizeCalculator> sizeCalculator,
                         std::shared_ptr<PermissionManager> permissionManager,
                         UninstallAccessInspector accessInspector)
    : m_sizeCalculator(std::move(sizeCalculator))
    , m_permissionManager(std::move(permissionManager))
    , m_accessInspector(std::move(accessInspector)) {}

QCoro::Task<RemovalResult> FileRemover::trashItems(QList<QUrl> urls, ProgressCallback onProgress) {
    return run(std::move(urls), false, std::move(onProgress));
}

QCoro::Task<RemovalResult> FileRemover::deleteItems(QList<QUrl> urls, ProgressCallback onProgress) {
    return run(std::move(urls), true, std::move(onProgress));
}

QCoro::Task<RemovalResult> FileRemover::run(QList<QUrl> urls, bool deleting, ProgressCallback onProgress) {
    RemovalResult result = RemovalResult::empty();
    // Trash from the outside in, delete from the inside out.
    const QList<QUrl> targets = normalizedTargets(failNonLocalFiles(urls, result), deleting);
    const double total = targets.isEmpty() ? 1.0 : double(targets.size());

    const std::shared_ptr<PermissionManager> permissionManager = m_permissionManager;
    if (permissionManager)
        onMainThread([&] { permissionManager->startAccessingLibrary(); });

    for (qsizetype index = 0; index < targets.size(); ++index) {
        const QUrl& target = targets.at(index);
        const QString path = target.toLocalFile();
        // Measured now, not taken from an earlier search: the figure is what this run removes, also
        // for items that only move to the Trash.
        QFuture<qint64> sizing = m_sizeCalculator->measure(target);
        const qint64 size = co_await sizing;
        // Off the main thread, which a tree of many files would hold up for long.
        QFuture<std::optional<PlatformError>> removal = QtConcurrent::run(backgroundPool(), [deleting, path] {
            return deleting ? removeItem(path) : moveItemToTrash(path);
        });
        const std::optional<PlatformError> error = co_await removal;
        if (!error) {
            result.succeeded.append(target);
            result.reclaimedSize += size;
        } else if (isGone(path)) {
            // Gone before this run came to it (the user removed it meanwhile): what was asked for is done,
            // and nothing was freed by this run.
            result.succeeded.append(target);
        } else {
            // A deletion that stopped part of the way has still freed what it removed.
            if (deleting) {
                QFuture<qint64> measuring = m_sizeCalculator->measure(target);
                const qint64 remaining = co_await measuring;
                result.reclaimedSize += std::max<qint64>(0, size - remaining);
            }
            RemovalFailure failure;
            failure.url = target;
            failure.reason = m_accessInspector.permissionFailureMessage(target, *error);
            failure.kind = RemovalFailureKind::generic;
            result.failed.append(failure);
        }
        if (onProgress) {
            const double progress = double(index + 1) / total;
            const QString name = target.fileName();
            onMainThread([&] { onProgress(progress, name); });
        }
    }

    if (permissionManager)
        onMainThread([&] { permissionManager->stopAccessingLibrary(); });
    co_return result;
}

QList<QUrl> FileRemover::failNonLocalFiles(const QList<QUrl>& urls, RemovalResult& result) {
    QList<QUrl> local;
    for (const QUrl& url : urls) {
        if (SafePath::localPath(url))
            local.append(url);
        else
            result.failed.append({QUuid::createUuid(), url,
                                  SafePath::notLocalFileError(url).localizedDescription,
                                  RemovalFailureKind::generic});
    }
    return local;
}

bool FileRemover::isGone(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
}

std::optional<PlatformError> FileRemover::moveItemToTrash(const QString& path) {
    if (auto refused = SafePath::refusal(path))
        return refused;
    // The user's own links above the item are theirs to keep, as when deleting.
    return FreedesktopTrash::ofCurrentUser().moveToTrash(SafePath::cleaned(path), SafePath::Links::follow);
}

std::optional<PlatformError> FileRemover::removeItem(const QString& path) {
    // The user's own links above the item are theirs to keep; the item itself is never followed.
    return SafePath::removeItem(path, SafePath::Links::follow);
}
