/*
 * Wraps a QCollator set once to case-insensitive, non-numeric comparison in the user's locale, or
 * United States English under the C locale; compare and sortKey both use it.
 */
#include "CaseInsensitiveCollator.h"

#include <QLocale>

CaseInsensitiveCollator::CaseInsensitiveCollator()
    : m_collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                    : QLocale()) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(false);
}

int CaseInsensitiveCollator::compare(const QString& a, const QString& b) const {
    return m_collator.compare(a, b);
}

QCollatorSortKey CaseInsensitiveCollator::sortKey(const QString& text) const {
    return m_collator.sortKey(text);
}
