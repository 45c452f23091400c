/*
 * Presents grouped leftover files as a two-level item model: one top-level row per group from
 * relatedFileGroups, with that group's files as its children. An index's internal id tells the
 * levels apart and carries the parent row, so parent() needs no stored pointers. setFiles resets
 * the model when the groups or file ids change, and otherwise emits dataChanged for the changed
 * rows. rebuildLookups keeps the id-to-position map, the contested counts and the distinct names
 * for shared file names. setData only emits toggleRequested, so the stored tick changes only when
 * new files arrive.
 */
#include "RelatedFilesModel.h"

#include "views/main/DetailPaneText.h"
#include "views/widgets/ByteCountFormatter.h"

#include <QSet>

namespace {

// Top-level rows carry this internal id; a leftover carries its group's row plus one.
constexpr quintptr groupId = 0;

// Two files equal in all these fields need no dataChanged.
bool sameContent(const RelatedFile& a, const RelatedFile& b) {
    return a.id == b.id && a.url == b.url && a.type == b.type && a.size == b.size &&
           a.isSelected == b.isSelected && a.alsoMatches == b.alsoMatches;
}

// When the group kinds are in the same order and each group has the same file ids in the same
// order, every index stays valid, so setFiles can update in place instead of resetting.
bool sameStructure(const QList<RelatedFileGroup>& a, const QList<RelatedFileGroup>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype g = 0; g < a.size(); ++g) {
        if (a[g].type != b[g].type || a[g].files.size() != b[g].files.size())
            return false;
        for (qsizetype f = 0; f < a[g].files.size(); ++f)
            if (a[g].files[f].id != b[g].files[f].id)
                return false;
    }
    return true;
}

// The last `depth` folders above the item, as a path.
QString folderTail(const QString& path, int depth) {
    // Example: "/Users/me/Library/Caches/app" at depth 2 splits into five parts, drops "app", and
    // keeps "Library/Caches".
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast();
    return parts.mid(std::max<qsizetype>(0, parts.size() - depth)).join(QLatin1Char('/'));
}

} // namespace

RelatedFilesModel::RelatedFilesModel(QObject* parent)
    : QAbstractItemModel(parent) {}

void RelatedFilesModel::setFiles(const QList<RelatedFile>& files) {
    QList<RelatedFileGroup> groups = relatedFileGroups(files);
    if (!sameStructure(groups, m_groups)) {
        beginResetModel();
        m_groups = std::move(groups);
        rebuildLookups();
        endResetModel();
        return;
    }
    // After the swap, m_groups holds the new data and groups the old; equal structure ensures the
    // two have matching sizes.
    std::swap(m_groups, groups); // groups now holds the old ones
    bool linesChanged = false;   // a path or a third line came or went
    for (int g = 0; g < m_groups.size(); ++g) {
        const QList<RelatedFile>& now = m_groups[g].files;
        const QList<RelatedFile>& before = groups[g].files;
        int first = -1;
        int last = -1;
        for (int f = 0; f < now.size(); ++f) {
            if (sameContent(now[f], before[f]))
                continue;
            // Only a changed URL, or a file becoming or ceasing to be contested, alters the
            // lookups, so rebuildLookups runs only then.
            linesChanged = linesChanged || now[f].url != before[f].url ||
                           now[f].alsoMatches.isEmpty() != before[f].alsoMatches.isEmpty();
            first = first < 0 ? f : first;
            last = f;
        }
        if (first < 0)
            continue;
        const QModelIndex group = index(g, 0);
        // One signal spans the first to the last changed file, including unchanged ones between
        // them; changes at rows 1 and 4 emit rows 1 to 4.
        Q_EMIT dataChanged(index(first, 0, group), index(last, 0, group));
        // The group row is refreshed as well, since its badge and size come from its files.
        Q_EMIT dataChanged(group, group);
    }
    if (linesChanged)
        rebuildLookups();
}

void RelatedFilesModel::rebuildLookups() {
    m_positions.clear();
    m_distinctNames.clear();
    m_contestedBefore.clear();
    m_contestedCounts.clear();
    QHash<QString, QStringList> pathsByName;
    for (int g = 0; g < m_groups.size(); ++g) {
        int contested = 0;
        for (int f = 0; f < m_groups[g].files.size(); ++f) {
            const RelatedFile& file = m_groups[g].files[f];
            m_positions.insert(file.id, {g, f});
            // Counts the contested files above each file within its group. Example: for files a
            // (uncontested), b and c (both contested), the values are a 0, b 0, c 1, and the group
            // count is 2.
            m_contestedBefore.insert(file.id, contested);
            contested += file.alsoMatches.isEmpty() ? 0 : 1;
            pathsByName[file.url.fileName()].append(file.url.path());
        }
        m_contestedCounts.append(contested);
    }
    for (auto it = pathsByName.cbegin(); it != pathsByName.cend(); ++it) {
        // Only names held by two or more files need telling apart.
        if (it->size() < 2)
            continue;
        const QSet<QString> paths(it->begin(), it->end());
        int depth = 1;
        // Finds the fewest folders that tell the distinct paths apart. Example: "/A/x/cache" and
        // "/B/x/cache" share "x" at depth 1 and differ at depth 2, giving "cache in A/x" and
        // "cache in B/x".
        for (;; ++depth) {
            QSet<QString> tails;
            for (const QString& path : paths)
                tails.insert(folderTail(path, depth));
            // The depth stops growing past 64 even if the tails never become distinct.
            if (tails.size() == paths.size() || depth > 64)
                break;
        }
        // Every file with the shared name gets the same depth.
        for (int g = 0; g < m_groups.size(); ++g)
            for (const RelatedFile& file : std::as_const(m_groups[g].files))
                if (file.url.fileName() == it.key())
                    //: A leftover's name for assistive technology where several share it: name, folder.
                    m_distinctNames.insert(file.id,
                                           tr("%1 in %2").arg(it.key(), folderTail(file.url.path(), depth)));
    }
}

// A linear search; a kind with no group gives an invalid index.
QModelIndex RelatedFilesModel::groupIndex(FileType type) const {
    for (int g = 0; g < m_groups.size(); ++g)
        if (m_groups[g].type == type)
            return index(g, 0);
    return {};
}

QModelIndex RelatedFilesModel::fileIndex(const QUuid& id) const {
    const auto found = m_positions.constFind(id);
    // An unknown id gives an invalid index.
    return found == m_positions.constEnd() ? QModelIndex() : index(found->second, 0, index(found->first, 0));
}

const RelatedFile* RelatedFilesModel::file(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == groupId)
        return nullptr;
    // The internal id minus one is the group's row; the bounds checks turn indices from an older
    // layout into nullptr.
    const int group = int(index.internalId() - 1);
    if (group >= m_groups.size() || index.row() >= m_groups[group].files.size())
        return nullptr;
    return &m_groups[group].files[index.row()];
}

QString RelatedFilesModel::distinctName(const QModelIndex& index) const {
    const RelatedFile* leftover = file(index);
    if (!leftover)
        return {};
    // A file whose name no other file shares keeps its plain file name.
    return m_distinctNames.value(leftover->id, leftover->url.fileName());
}

QModelIndex RelatedFilesModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_groups.size() ? createIndex(row, 0, groupId) : QModelIndex();
    if (parent.internalId() != groupId || parent.row() >= m_groups.size() ||
        row >= m_groups[parent.row()].files.size())
        return {};
    // Example: row 3 of group 1 gets internal id 2.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex RelatedFilesModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == groupId)
        return {};
    // A leftover's parent is rebuilt from its internal id as a group index.
    return createIndex(int(child.internalId() - 1), 0, groupId);
}

int RelatedFilesModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(m_groups.size());
    if (parent.column() != 0 || parent.internalId() != groupId || parent.row() >= m_groups.size())
        return 0;
    return int(m_groups[parent.row()].files.size());
}

int RelatedFilesModel::columnCount(const QModelIndex& parent) const {
    // Leftovers report no columns, which together with ItemNeverHasChildren keeps views from
    // looking below them.
    return parent.isValid() && parent.internalId() != groupId ? 0 : 1;
}

QVariant RelatedFilesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (index.internalId() == groupId) {
        if (index.row() >= m_groups.size())
            return {};
        const RelatedFileGroup& group = m_groups[index.row()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return displayName(group.type);
        case Qt::AccessibleDescriptionRole:
            // Example: "2/5, " followed by the group's formatted size.
            return QString(data(index, BadgeRole).toString() + QStringLiteral(", ") +
                           data(index, SizeTextRole).toString());
        case IsGroupRole:
            return true;
        case KindRole:
            return int(group.type);
        case SizeTextRole:
            return byteCountFormatter().string(group.groupSize());
        case BadgeRole:
            //: Selected leftovers of a kind out of all of that kind.
            return tr("%1/%2").arg(group.selectedCount()).arg(group.files.size());
        case SymbolRole:
            return ::icon(group.type);
        case ContestedCountRole:
            // A group row out of range gives 0.
            return m_contestedCounts.value(index.row());
        default:
            return {};
        }
    }
    const RelatedFile* leftover = file(index);
    if (!leftover)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return leftover->url.fileName();
    case Qt::AccessibleTextRole:
        return distinctName(index);
    case Qt::AccessibleDescriptionRole:
        if (!leftover->alsoMatches.isEmpty())
            //: A contested leftover's description for assistive technology: its path, then which other
            //: applications may own it.
            return tr("%1; %2").arg(leftover->url.path(), DetailPaneText::alsoMatches(leftover->alsoMatches));
        return leftover->url.path();
    case PathRole:
        return leftover->url.path();
    case AlsoMatchesRole:
        return DetailPaneText::alsoMatches(leftover->alsoMatches);
    case ContestedBeforeRole:
        return m_contestedBefore.value(leftover->id);
    case Qt::CheckStateRole:
        return leftover->isSelected ? Qt::Checked : Qt::Unchecked;
    case IsGroupRole:
        return false;
    case KindRole:
        return int(leftover->type);
    case IdRole:
        return leftover->id;
    case UrlRole:
        return leftover->url;
    case SizeTextRole:
        return byteCountFormatter().string(leftover->size);
    default:
        return {};
    }
}

bool RelatedFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const RelatedFile* leftover = file(index);
    // Only leftover ticks are editable; group rows and other roles are refused.
    if (!leftover || role != Qt::CheckStateRole)
        return false;
    // The check keeps showing the leftover as given until the caller passes it anew.
    Q_EMIT toggleRequested(leftover->id, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags RelatedFilesModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Group headers are not checkable; only leftovers carry a checkbox.
    if (index.internalId() == groupId)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}
