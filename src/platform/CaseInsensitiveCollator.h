#pragma once

#include <QCollator>
#include <QString>

// The platform's localized case-insensitive comparison, by which application names are ordered: in the
// user's locale, letter case ignored, digits compared one by one as characters ("Tool 10" before
// "Tool 9"). The C locale collates by code point, case first, so there English rules stand in.
class CaseInsensitiveCollator {
public:
    CaseInsensitiveCollator();

    int compare(const QString& a, const QString& b) const;

private:
    QCollator m_collator;
};
