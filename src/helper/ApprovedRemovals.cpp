#include "ApprovedRemovals.h"

#include <utility>

void ApprovedRemovals::grant(const QStringList& items, DeletionMode mode,
                             const std::optional<QByteArray>& footprintData, std::optional<CleanupPlan> cleanup,
                             Clock::time_point now) {
    const std::lock_guard lock(m_mutex);
    m_items = QSet<QString>(items.cbegin(), items.cend());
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

bool ApprovedRemovals::take(const QString& item, DeletionMode mode, const std::optional<QByteArray>& footprintData,
                            std::optional<CleanupPlan>* cleanup, Clock::time_point now) {
    const std::lock_guard lock(m_mutex);
    if (now >= m_deadline) {
        m_items.clear();
        m_cleanup.reset();
    }
    if (mode != m_mode || footprintData != m_footprintData || !m_items.remove(item))
        return false;
    *cleanup = std::exchange(m_cleanup, std::nullopt);
    return true;
}
