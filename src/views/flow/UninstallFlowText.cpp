/*
 * Small text helpers: abbreviatingHome trims the home path with pathText before comparing it, and
 * roundedPercentage turns a fraction into an integer percentage clamped to the int64 range.
 */
#include "UninstallFlowText.h"

#include <cmath>
#include <limits>

namespace UninstallFlowText {

QString abbreviatingHome(const QString& path, const QString& home) {
    // Trailing slashes are dropped from home first, so a home of "/Users/al/" still matches
    // "/Users/al/Documents".
    const QString folder = pathText(home);
    if (folder.isEmpty() || !path.startsWith(folder))
        return path;
    if (path.size() == folder.size())
        return QStringLiteral("~");
    if (path.at(folder.size()) != QLatin1Char('/'))
        return path;
    return QLatin1Char('~') + path.mid(folder.size());
}

QString pathText(const QString& localFile) {
    QString path = localFile;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

std::int64_t roundedPercentage(double fraction) {
    const double percent = std::round(fraction * 100.0); // std::round takes halves away from zero
    if (!std::isfinite(percent))
        return 0;
    // A bound just inside the int64 range, so the cast below stays in range; values beyond it
    // saturate.
    constexpr double limit = 9.0e18;
    if (percent >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (percent <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(percent);
}

} // namespace UninstallFlowText
