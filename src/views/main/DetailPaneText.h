#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

// The texts of the detail pane that are computed from its values rather than written into it.
class DetailPaneText {
    Q_DECLARE_TR_FUNCTIONS(AppDetailView)

public:
    // The fraction as a whole percentage, truncated toward zero: 0.999 is 99%.
    static QString percentage(double fraction);
    // Abbreviated month name, day and year, no time ("Mar 5, 2024").
    static QString abbreviatedDate(const QDateTime& date, const QLocale& locale = QLocale());
    // The abbreviated date and the short time ("Mar 5, 2024 at 3:41 PM").
    static QString abbreviatedDateTime(const QDateTime& date, const QLocale& locale = QLocale());
    // Which other applications a contested leftover may belong to: "Also matches A", "A and B",
    // "A, B and C", and past three the first two and how many more. Empty for no names.
    static QString alsoMatches(const QStringList& names);
};
