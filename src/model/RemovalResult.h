#pragma once

#include "model/RemovalFailure.h"

#include <QList>

struct RemovalResult {
    QList<QUrl> succeeded;
    QList<RemovalFailure> failed;
    qint64 reclaimedSize = 0;

    static RemovalResult empty() { return {}; }

    // The failures without the system-retained containers, which are only counted.
    QList<RemovalFailure> visibleFailures() const;

    friend bool operator==(const RemovalResult&, const RemovalResult&) = default;
};

size_t qHash(const RemovalResult& result, size_t seed = 0);
