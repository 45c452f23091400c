/*
 * Inserts word joiners after each slash and hyphen inside path-like tokens, so wrapping breaks
 * between words instead of inside a path or an option. A token is path-like when it contains a
 * slash or starts with a hyphen: "well-known" is not. It is joined only if it fits one line,
 * judged by a fixed character count when no width is known, or by its measured advance otherwise.
 * Whitespace is copied as it stands.
 */
#include "UnbrokenPaths.h"

#include <QFontMetricsF>

namespace {

// U+2060 WORD JOINER forbids a line break at its position.
constexpr QChar wordJoiner(0x2060);
// Before the width is known: longer tokens could not fit a line of the narrowest card, and may break
// after a slash.
constexpr qsizetype longestUnbrokenToken = 48;

bool isPathLike(QStringView token) {
    return token.contains(u'/') || token.startsWith(u'-');
}

template <typename Fits> QString joined(const QString& text, Fits fitsOnALine) {
    // Text without a slash or hyphen is returned as it is.
    if (!text.contains(u'/') && !text.contains(u'-'))
        return text;
    QString result;
    result.reserve(text.size() + 8);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QStringView token = QStringView(text).mid(start, end - start);
        if (isPathLike(token) && fitsOnALine(token)) {
            for (qsizetype i = 0; i < token.size(); ++i) {
                result += token.at(i);
                const bool breaksAfter = token.at(i) == u'/' || token.at(i) == u'-';
                // No joiner follows a trailing slash or hyphen, so "src/main.cpp" gets one after
                // its slash while "dir/" gets none.
                if (breaksAfter && i + 1 < token.size())
                    result += wordJoiner;
            }
        } else {
            result += token;
        }
        while (end < text.size() && text.at(end).isSpace())
            result += text.at(end++);
        start = end;
    }
    return result;
}

} // namespace

QString withUnbrokenPaths(const QString& text) {
    // Tokens longer than longestUnbrokenToken characters stay breakable.
    return joined(text, [](QStringView token) { return token.size() <= longestUnbrokenToken; });
}

QString withUnbrokenPaths(const QString& text, const QFontMetricsF& metrics, qreal lineWidth) {
    // Tokens wider than lineWidth in these metrics stay breakable, since joined they could not fit
    // any line.
    return joined(
        text, [&](QStringView token) { return metrics.horizontalAdvance(token.toString()) <= lineWidth; });
}
