#include "BackgroundPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

void finishWork();

struct Pool : QThreadPool {
    Pool() {
        setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        setObjectName(QStringLiteral("background"));
        qAddPostRoutine(finishWork);
    }
};

Q_GLOBAL_STATIC(Pool, pool)

// The work may still post to the application object, so it ends before that goes, as the global
// pool's does.
void finishWork() {
    if (pool.exists())
        pool->waitForDone();
}

} // namespace

QThreadPool* backgroundPool() {
    return pool();
}
