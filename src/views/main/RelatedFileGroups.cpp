/*
 * Splits the leftover list into one group per file type and orders both the groups and the files
 * inside each group by case-insensitive collation. A group's selected count and total size are
 * worked out from its files on each call, never stored.
 */
#include "RelatedFileGroups.h"

#include "platform/CaseInsensitiveCollator.h"

#include <algorithm>

qint64 RelatedFileGroup::selectedCount() const {
    return std::count_if(files.begin(), files.end(), [](const RelatedFile& file) { return file.isSelected; });
}

qint64 RelatedFileGroup::groupSize() const {
    qint64 total = 0;
    for (const RelatedFile& file : files)
        total += file.size;
    return total;
}

QList<RelatedFileGroup> relatedFileGroups(const QList<RelatedFile>& files) {
    QList<RelatedFileGroup> groups;
    // Groups are found by linear search and created in first-seen order, which the stable sorts
    // below keep for ties.
    for (const RelatedFile& file : files) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const RelatedFileGroup& g) { return g.type == file.type; });
        if (group == groups.end()) {
            groups.append({file.type, {}});
            group = groups.end() - 1;
        }
        group->files.append(file);
    }

    // Sort keys once per path: comparing keys is much cheaper than collating strings on every compare.
    const CaseInsensitiveCollator collator;
    for (RelatedFileGroup& group : groups) {
        QList<std::pair<QCollatorSortKey, RelatedFile>> keyed;
        keyed.reserve(group.files.size());
        // Keys and files are paired so that sorting moves them together.
        for (const RelatedFile& file : group.files)
            keyed.append({collator.sortKey(file.url.path()), file});
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        // The sorted files are written back in place; the count is unchanged, so every index is
        // valid.
        for (qsizetype i = 0; i < keyed.size(); ++i)
            group.files[i] = keyed[i].second;
    }
    // Groups compare by the display name of their type, with the same collator as the paths.
    std::stable_sort(groups.begin(), groups.end(), [&](const RelatedFileGroup& a, const RelatedFileGroup& b) {
        return collator.compare(displayName(a.type), displayName(b.type)) < 0;
    });
    return groups;
}
