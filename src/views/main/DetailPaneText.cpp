#include "DetailPaneText.h"

#include <QRegularExpression>

#include <cmath>

QString DetailPaneText::percentage(double fraction) {
    // A fraction that is not a number has no integer value; it shows as nothing done.
    const qint64 percent = std::isfinite(fraction) ? static_cast<qint64>(fraction * 100) : 0;
    //: Percentage of a running leftover scan.
    return tr("%1%").arg(percent);
}

QString DetailPaneText::abbreviatedDate(const QDateTime& date, const QLocale& locale) {
    // The locale's long date without its weekday, with abbreviated month names. Quoted literals of the
    // format are left alone.
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("(?:[\\s,.]*\\bdddd?\\b[\\s,.]*)"));
    format.replace(weekday, QStringLiteral(" "));
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    format = format.trimmed();
    return locale.toString(date.date(), format);
}

QString DetailPaneText::abbreviatedDateTime(const QDateTime& date, const QLocale& locale) {
    // The locale's short time without seconds, which some locales (C among them) include.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.,]\\s?ss?\\b"));
    time.remove(seconds);
    //: A date and a time of day: "Mar 5, 2024 at 3:41 PM".
    return tr("%1 at %2").arg(abbreviatedDate(date, locale), locale.toString(date.time(), time));
}

QString DetailPaneText::alsoMatches(const QStringList& names) {
    switch (names.size()) {
    case 0:
        return {};
    case 1:
        //: A leftover that another application may own too; the placeholder is that application's name.
        return tr("Also matches %1").arg(names[0]);
    case 2:
        //: A leftover that two other applications may own too.
        return tr("Also matches %1 and %2").arg(names[0], names[1]);
    case 3:
        //: A leftover that three other applications may own too.
        return tr("Also matches %1, %2 and %3").arg(names[0], names[1], names[2]);
    default:
        //: A leftover that many other applications may own too: the first two names, then how many more.
        return tr("Also matches %1, %2 and %3 more")
            .arg(names[0], names[1], QString::number(names.size() - 2));
    }
}
