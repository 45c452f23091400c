/*
 * Scans the format once, copying characters and replacing each "%lld" or "%N$lld" with its
 * argument in decimal.
 */
#include "LocalizedFormat.h"

#include <QList>

QString localizedFormat(const QString& format, std::initializer_list<qint64> arguments) {
    const QList<qint64> values(arguments);
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A single '%' at the very end is copied as written.
        if (format.at(i) != QLatin1Char('%') || i + 1 >= format.size()) {
            out += format.at(i);
            continue;
        }
        if (format.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Optional position "N$", then "lld".
        qsizetype j = i + 1;
        qsizetype position = -1;
        while (j < format.size() && format.at(j).isDigit())
            ++j;
        if (j > i + 1 && j < format.size() && format.at(j) == QLatin1Char('$')) {
            // Positions count from 1: "%2$lld" takes the second argument. "%0$lld" gives -1 and
            // takes the next argument in sequence instead.
            position = format.mid(i + 1, j - i - 1).toLongLong() - 1;
            ++j;
        } else {
            j = i + 1;
        }
        // A '%' with no "lld" after it is copied, and the scan goes on from the next character.
        if (format.mid(j, 3) != QLatin1String("lld")) {
            out += format.at(i);
            continue;
        }
        const qsizetype index = position >= 0 ? position : next++;
        // An index past the arguments drops the specifier without output.
        if (index < values.size())
            out += QString::number(values.at(index));
        // i ends on the final 'd', and the loop's ++i moves past it.
        i = j + 2;
    }
    return out;
}
