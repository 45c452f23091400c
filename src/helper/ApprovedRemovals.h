#pragma once

#include "helper/CleanupPlan.h"
#include "model/DeletionMode.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

#include <sys/types.h>

// What an administrator approved at once for one connection: these items, each to be removed once, in
// this mode, with this footprint, within a bounded time; and the cleanup that was named with them, run
// once. Anything else needs a question of its own. A new approval replaces the last.
class ApprovedRemovals {
public:
    using Clock = std::chrono::steady_clock;
    // Long enough for an uninstall that removes large folders one after another.
    static constexpr std::chrono::minutes lifetime{10};

    // An approved item: its canonical path, and the device and inode it had when it was approved, so
    // that nothing put at that path since is covered.
    struct Item {
        QString path;
        dev_t device = 0;
        ino_t inode = 0;
    };

    void grant(const QList<Item>& items, DeletionMode mode, const std::optional<QByteArray>& footprintData,
               std::optional<CleanupPlan> cleanup, Clock::time_point now = Clock::now());
    void revoke();
    // The approved item when the approval covers this removal; it then no longer does, and *cleanup
    // receives the approved cleanup the first time only (none after).
    std::optional<Item> take(const QString& path, DeletionMode mode, const std::optional<QByteArray>& footprintData,
                             std::optional<CleanupPlan>* cleanup, Clock::time_point now = Clock::now());

private:
    std::mutex m_mutex;
    QHash<QString, Item> m_items;
    DeletionMode m_mode = DeletionMode::moveToTrash;
    std::optional<QByteArray> m_footprintData;
    std::optional<CleanupPlan> m_cleanup;
    Clock::time_point m_deadline;
};
