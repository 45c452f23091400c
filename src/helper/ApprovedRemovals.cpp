/*
 * Holds one connection's standing approval behind a mutex: grant replaces it wholesale and starts
 * a new deadline, revoke drops items and cleanup, and take hands out one item at a time while
 * mode, footprint bytes and deadline still match.
 */
#include "ApprovedRemovals.h"

#include <utility>

void ApprovedRemovals::grant(const QList<Item>& items, DeletionMode mode,
                             const std::optional<QByteArray>& footprintData, std::optional<CleanupPlan> cleanup,
                             Clock::time_point now) {
    const std::lock_guard lock(m_mutex);
    m_items.clear();
    for (const Item& item : items)
        m_items.insert(item.path, item);
    m_mode = mode;
    m_footprintData = footprintData;
    m_cleanup = std::move(cleanup);
    m_deadline = now + lifetime;
}

void ApprovedRemovals::revoke() {
    const std::lock_guard lock(m_mutex);
    m_items.clear();
    m_cleanup.reset();
}

std::optional<ApprovedRemovals::Item> ApprovedRemovals::take(const QString& path, DeletionMode mode,
                                                             const std::optional<QByteArray>& footprintData,
                                                             std::optional<CleanupPlan>* cleanup,
                                                             Clock::time_point now) {
    const std::lock_guard lock(m_mutex);
    // An expired approval is emptied here rather than by a timer, so nothing is covered after
    // lifetime even if no revoke came.
    if (now >= m_deadline) {
        m_items.clear();
        m_cleanup.reset();
    }
    if (mode != m_mode || footprintData != m_footprintData || !m_items.contains(path))
        return std::nullopt;
    *cleanup = std::exchange(m_cleanup, std::nullopt);
    return m_items.take(path);
}
