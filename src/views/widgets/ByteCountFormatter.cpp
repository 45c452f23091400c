#include "ByteCountFormatter.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace {

struct Unit {
    const char* name;
    double bytes;
    int fractionDigits;
};

constexpr Unit units[] = {{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}};
constexpr int unitCount = int(std::size(units));

double roundTo(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

} // namespace

QString ByteCountFormatter::string(qint64 byteCount) const {
    if (byteCount == 0)
        return QCoreApplication::translate("ByteCountFormatter", "Zero KB");
    const bool negative = byteCount < 0;
    // The magnitude as a double: exact far beyond any real size, and no overflow at the minimum.
    const double magnitude = std::fabs(double(byteCount));
    int unit = 0;
    while (unit + 1 < unitCount && magnitude >= units[unit + 1].bytes)
        ++unit;
    double value = roundTo(magnitude / units[unit].bytes, units[unit].fractionDigits);
    // Rounding can reach the next unit (999,999 bytes is 1,000 KB): show it there.
    if (value >= 1000 && unit + 1 < unitCount) {
        ++unit;
        value = roundTo(magnitude / units[unit].bytes, units[unit].fractionDigits);
    }
    // Less than one unit still shows one: a few bytes are never "0 KB".
    if (value == 0)
        value = 1;
    QString number = QLocale().toString(value, 'f', units[unit].fractionDigits);
    const QChar decimal = QLocale().decimalPoint().at(0);
    if (units[unit].fractionDigits > 0 && number.contains(decimal)) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(decimal))
            number.chop(1);
    }
    return (negative ? QStringLiteral("-") : QString()) + number + QLatin1Char(' ') +
           QString::fromLatin1(units[unit].name);
}

const ByteCountFormatter& byteCountFormatter() {
    static const ByteCountFormatter formatter;
    return formatter;
}
