#include "BackgroundPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

struct Pool : QThreadPool {
    Pool() {
        setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        setObjectName(QStringLiteral("background"));
    }
};

Q_GLOBAL_STATIC(Pool, pool)

} // namespace

QThreadPool* backgroundPool() {
    return pool();
}
