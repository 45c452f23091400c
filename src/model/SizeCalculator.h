#pragma once

#include <QFuture>
#include <QHash>
#include <QThreadPool>
#include <QUrl>

// The one service that sizes files and folder trees (allocated sizes). Requests are served one at a
// time on the calculator's own thread, so size walks never overlap; every answer is remembered for the
// life of the process, keyed by standardized path.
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

private:
    QHash<QString, qint64> m_cache; // read and written on the executor only
    QThreadPool m_executor;         // destroyed first: waits for the running request
};
