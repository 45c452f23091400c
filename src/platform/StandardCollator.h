#pragma once

#include <QCollator>
#include <QString>

// The platform's localized standard order of names, as a file manager lists them: in the user's locale,
// case-insensitive, with numbers compared by value ("File 2" before "File 10"). The C locale collates by
// code point, case first, so there English rules stand in.
class StandardCollator {
public:
    StandardCollator();

    int compare(const QString& a, const QString& b) const;
    // For sorting many strings: comparing keys is much cheaper than collating on every comparison.
    QCollatorSortKey sortKey(const QString& text) const;

private:
    QCollator m_collator;
};
