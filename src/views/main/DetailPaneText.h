#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QString>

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
};
