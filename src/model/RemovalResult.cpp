/*
 * Selects the failures that are shown and hashes a result consistently with its equality.
 */
#include "RemovalResult.h"

QList<RemovalFailure> RemovalResult::visibleFailures() const {
    QList<RemovalFailure> visible;
    for (const RemovalFailure& failure : failed) {
        if (failure.kind != RemovalFailureKind::systemRetainedProtectedContainer)
            visible.append(failure);
    }
    return visible;
}

size_t qHash(const RemovalResult& result, size_t seed) {
    // Each list's size goes in before its elements, so moving an entry from one list to the other
    // changes what is hashed.
    seed = qHashMulti(seed, result.succeeded.size());
    for (const QUrl& url : result.succeeded)
        seed = qHashMulti(seed, url);
    seed = qHashMulti(seed, result.failed.size());
    for (const RemovalFailure& failure : result.failed)
        seed = qHash(failure, seed);
    return qHashMulti(seed, result.reclaimedSize);
}
