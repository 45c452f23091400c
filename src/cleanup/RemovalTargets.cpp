/*
 * Turns a list of item URLs into the order a removal run visits them: each is standardized and
 * kept once, sorted shortest first by user-perceived characters with code points breaking ties,
 * and any path inside an already kept one is dropped. Sorting first means every parent is kept
 * before its children are tested, so one pass is enough. Example: /a/b, /a and /a/b again give
 * just /a.
 */
#include "RemovalTargets.h"

#include "model/StandardizedPath.h"
#include "model/TextRules.h"

#include <QSet>

#include <algorithm>

namespace {

struct Target {
    QString path;
    qsizetype length; // user-perceived characters
    QList<uint> codePoints;
};

bool shorterFirst(const Target& a, const Target& b) {
    if (a.length != b.length)
        return a.length < b.length;
    return a.codePoints < b.codePoints;
}

} // namespace

QList<QUrl> normalizedTargets(const QList<QUrl>& urls, bool deepestFirst) {
    std::vector<Target> targets;
    QSet<QString> seen;
    for (const QUrl& url : urls) {
        QString path = standardizedPath(url);
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const qsizetype length = graphemeLength(path);
        QList<uint> codePoints = path.toUcs4();
        targets.push_back({std::move(path), length, std::move(codePoints)});
    }
    std::sort(targets.begin(), targets.end(), shorterFirst);

    std::vector<Target> kept;
    for (Target& target : targets) {
        // The added slash keeps /a/bc from counting as inside /a/b; a parent that already ends in
        // a slash, such as /, is used as it is.
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const Target& parent) {
            const QString prefix =
                parent.path.endsWith(QLatin1Char('/')) ? parent.path : parent.path + QLatin1Char('/');
            return target.path.startsWith(prefix);
        });
        if (!inside)
            kept.push_back(std::move(target));
    }
    if (deepestFirst)
        std::reverse(kept.begin(), kept.end());

    QList<QUrl> result;
    result.reserve(qsizetype(kept.size()));
    for (const Target& target : kept)
        result.append(QUrl::fromLocalFile(target.path));
    return result;
}
