#pragma once

#include <QFuture>
#include <QHash>
#include <QThreadPool>
#include <QUrl>

#include <mutex>

// The one service that sizes files and folder trees (allocated sizes). Requests are served one at a
// time on the calculator's own thread, so size walks never overlap; every answer is remembered for the
// life of the process, keyed by standardized path. Within one request the sub-folders of a tree are
// walked in parallel, by the calling thread and by what the background pool has free.
class SizeCalculator {
public:
    SizeCalculator();
    ~SizeCalculator();
    SizeCalculator(const SizeCalculator&) = delete;
    SizeCalculator& operator=(const SizeCalculator&) = delete;

    // Anything that cannot be measured counts as 0.
    QFuture<qint64> size(const QUrl& url);

    // The measurement itself, without the cache.
    static qint64 computeSize(const QString& path);

    // Descriptors that one measurement keeps open at most, whatever the depth and breadth of the tree.
    static constexpr int openFolderBound = 48;

private:
    // A thread that waits on a request's future may run the request itself instead of the executor
    // (QThreadPool steals work that has not started), so each request also holds this lock: it keeps
    // the cache consistent and the walks one at a time whichever thread runs them.
    std::mutex m_lock;
    QHash<QString, qint64> m_cache;
    QThreadPool m_executor; // destroyed first: waits for the running request
};
