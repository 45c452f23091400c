/*
 * A removal that failed, with its URL, reason and kind; a fresh UUID keeps failures with equal URL
 * and reason distinct.
 */
#pragma once

#include "model/RemovalFailureKind.h"

#include <QUrl>
#include <QUuid>

struct RemovalFailure {
    QUuid id = QUuid::createUuid();
    QUrl url;
    QString reason;
    RemovalFailureKind kind = RemovalFailureKind::generic;

    friend bool operator==(const RemovalFailure&, const RemovalFailure&) = default;
};

inline size_t qHash(const RemovalFailure& failure, size_t seed = 0) {
    /* Hashes every field that the defaulted equality compares. */
    return qHashMulti(seed, failure.id, failure.url, failure.reason, rawValue(failure.kind));
}
