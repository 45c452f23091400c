#include "FileRemover.h"

#include "cleanup/PermissionManager.h"
#include "cleanup/RemovalTargets.h"
#include "platform/SafePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <QCoroFuture>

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

std::optional<PlatformError> missingItem(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return PlatformError::fromFileErrno(errno, path, PlatformError::FileOperation::write);
    return std::nullopt;
}

// QFile reports the failed system call only as the text Qt made of its errno; find that errno again.
std::optional<int> errnoOfQtText(const QString& text) {
    for (int error = 1; error < 256; ++error) {
        if (qt_error_string(error) == text)
            return error;
    }
    return std::nullopt;
}

PlatformError trashFailure(const QString& path, const QString& reason) {
    return {PlatformError::cocoaDomain, PlatformError::fileWriteUnknown,
            QCoreApplication::translate("FileRemover", "“%1” couldn’t be moved to the Trash: %2")
                .arg(QFileInfo(path).fileName(), reason)};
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
        // Known before removal, also for items that only move to the Trash.
        QFuture<qint64> sizing = m_sizeCalculator->size(target);
        const qint64 size = co_await sizing;
        const std::optional<PlatformError> error = deleting ? removeItem(path) : moveItemToTrash(path);
        if (!error) {
            result.succeeded.append(target);
            result.reclaimedSize += size;
        } else {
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

std::optional<PlatformError> FileRemover::moveItemToTrash(const QString& path) {
    if (auto refused = SafePath::refusal(path))
        return refused;
    if (auto missing = missingItem(path))
        return missing;
    // Qt trashes into the current folder when the data folder is missing; make sure it is there.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return trashFailure(path,
                            QCoreApplication::translate("FileRemover", "the Trash folder cannot be made."));
    QFile item(path);
    if (item.moveToTrash()) {
        if (QDir::isAbsolutePath(item.fileName()))
            return std::nullopt;
        return trashFailure(
            path, QCoreApplication::translate("FileRemover", "it went to %1 instead.").arg(item.fileName()));
    }
    if (auto missing = missingItem(path))
        return missing;
    if (const auto error = errnoOfQtText(item.errorString()))
        return PlatformError::fromFileErrno(*error, path, PlatformError::FileOperation::write);
    return trashFailure(path, item.errorString());
}

std::optional<PlatformError> FileRemover::removeItem(const QString& path) {
    // The user's own links above the item are theirs to keep; the item itself is never followed.
    return SafePath::removeItem(path, SafePath::Links::follow);
}
