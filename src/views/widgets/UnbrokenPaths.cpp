#include "UnbrokenPaths.h"

namespace {

constexpr QChar wordJoiner(0x2060);
// Longer tokens could not fit a line of the narrowest card; they may break after a slash.
constexpr qsizetype longestUnbrokenToken = 48;

bool isPathLike(QStringView token) {
    return token.contains(u'/') || token.startsWith(u'-');
}

} // namespace

QString withUnbrokenPaths(const QString& text) {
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
        if (isPathLike(token) && token.size() <= longestUnbrokenToken) {
            for (qsizetype i = 0; i < token.size(); ++i) {
                result += token.at(i);
                const bool breaksAfter = token.at(i) == u'/' || token.at(i) == u'-';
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
