#pragma once

#include <QCollator>
#include <QString>

// The platform's localized case-insensitive comparison, by which application names and leftovers are
// ordered: in the user's locale, letter case ignored, digits compared one by one as characters
// ("Tool 10" before "Tool 9"). The C locale collates by code point, case first, so there English rules
// stand in.
class CaseInsensitiveCollator {
public:
    CaseInsensitiveCollator();

    int compare(const QString& a, const QString& b) const;
    // For sorting many strings: comparing keys is much cheaper than collating on every comparison.
    QCollatorSortKey sortKey(const QString& text) const;

private:
    QCollator m_collator;
};
