#pragma once

#include <QFuture>
#include <QHash>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <mutex>

// The one service that sizes files and folder trees (allocated sizes), each on its own mount only.
// Requests are served one at a time on the calculator's own thread, so size walks never overlap;
// answers are remembered, keyed by standardized path, for repeated requests within a round of
// measurements. Within one request the sub-folders of a tree are walked in parallel, by the calling
// thread and by what the background pool has free.
class SizeCalculator {
public:
    SizeCalculator();
    ~SizeCalculator();
    SizeCalculator(const SizeCalculator&) = delete;
    SizeCalculator& operator=(const SizeCalculator&) = delete;

    // Anything that cannot be measured counts as 0. From the cache when measured in this round.
    QFuture<qint64> size(const QUrl& url);
    // Measured now, whatever the cache holds; the answer is remembered for this round.
    QFuture<qint64> measure(const QUrl& url);
    // What was measured before is measured afresh when next asked for: a new search sees the disk as it
    // is now. Returns at once, also while a walk runs.
    void startRound();

    // The measurement itself, without the cache.
    static qint64 computeSize(const QString& path);

    // Descriptors that one measurement keeps open at most, whatever the depth and breadth of the tree.
    static constexpr int openFolderBound = 48;

private:
    // A thread that waits on a request's future may run the request itself instead of the executor
    // (QThreadPool steals work that has not started), so each request also holds this lock: it keeps
    // the cache consistent and the walks one at a time whichever thread runs them.
    struct Entry {
        qint64 size = 0;
        quint64 round = 0;
    };
    QFuture<qint64> request(const QUrl& url, bool fresh);

    std::mutex m_lock;
    QHash<QString, Entry> m_cache;
    std::atomic<quint64> m_round = 0;
    QThreadPool m_executor; // destroyed first: waits for the running request
};
