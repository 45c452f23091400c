#pragma once

#include "helper/CleanupPlan.h"
#include "model/DeletionMode.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <optional>

// What an administrator approved at once for one connection: these items, each to be removed once, in
// this mode, with this footprint, within a bounded time; and the cleanup that was named with them, run
// once. Anything else needs a question of its own. A new approval replaces the last.
class ApprovedRemovals {
public:
    using Clock = std::chrono::steady_clock;
    // Long enough for an uninstall that removes large folders one after another.
    static constexpr std::chrono::minutes lifetime{10};

    void grant(const QStringList& items, DeletionMode mode, const std::optional<QByteArray>& footprintData,
               std::optional<CleanupPlan> cleanup, Clock::time_point now = Clock::now());
    void revoke();
    // Whether the approval covers this removal; if so it no longer does, and *cleanup receives the
    // approved cleanup the first time only (none after).
    bool take(const QString& item, DeletionMode mode, const std::optional<QByteArray>& footprintData,
              std::optional<CleanupPlan>* cleanup, Clock::time_point now = Clock::now());

private:
    std::mutex m_mutex;
    QSet<QString> m_items;
    DeletionMode m_mode = DeletionMode::moveToTrash;
    std::optional<QByteArray> m_footprintData;
    std::optional<CleanupPlan> m_cleanup;
    Clock::time_point m_deadline;
};
