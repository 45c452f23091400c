/*
 * Wraps one QCollator configured in the constructor. compare and sortKey both delegate to it, so
 * sort keys and direct comparisons give the same order.
 */
#include "StandardCollator.h"

#include <QLocale>

StandardCollator::StandardCollator()
    : m_collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                    : QLocale()) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
}

int StandardCollator::compare(const QString& a, const QString& b) const {
    return m_collator.compare(a, b);
}

QCollatorSortKey StandardCollator::sortKey(const QString& text) const {
    return m_collator.sortKey(text);
}
