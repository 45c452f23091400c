#pragma once

#include "views/main/RelatedFileGroups.h"

#include <QAbstractItemModel>

// The leftover list as a tree: one top-level row per kind, in group order, with the kind's leftovers
// under it in file order. A leftover is checkable; its check shows the state it was given, and a
// change asks for the new state through toggleRequested. A contested leftover carries a third line that
// names the other applications that may own it. New leftovers that keep the groups and their
// order update the changed rows in place; anything else resets the model.
class RelatedFilesModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        IsGroupRole = Qt::UserRole + 1, // bool
        KindRole,                       // FileType as int: the group's kind, or the leftover's
        IdRole,                         // QUuid: the leftover's id (leftovers only)
        UrlRole,                        // QUrl: the leftover's URL (leftovers only)
        SizeTextRole,                   // QString: the formatted size of the leftover or the group
        BadgeRole,                      // QString: "selected/total" (groups only)
        SymbolRole,                     // QString: the kind's symbol name (groups only)
        PathRole,                       // QString: the leftover's full path (leftovers only)
        AlsoMatchesRole,     // QString: which other applications may own it; empty unless contested
        ContestedBeforeRole, // int: contested leftovers above this one in its group
        ContestedCountRole,  // int: contested leftovers of the group (groups only)
    };

    explicit RelatedFilesModel(QObject* parent = nullptr);

    void setFiles(const QList<RelatedFile>& files);
    const QList<RelatedFileGroup>& groups() const { return m_groups; }
    QModelIndex groupIndex(FileType type) const;
    QModelIndex fileIndex(const QUuid& id) const;
    // The name that tells a leftover apart from the others listed: its own name, and where the name
    // occurs more than once, as much of its folder as makes it unique.
    QString distinctName(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void toggleRequested(const QUuid& id, bool isSelected);

private:
    const RelatedFile* file(const QModelIndex& index) const;
    void rebuildLookups();

    QList<RelatedFileGroup> m_groups;
    QHash<QUuid, std::pair<int, int>> m_positions; // group row, file row
    QHash<QUuid, QString> m_distinctNames;
    QHash<QUuid, int> m_contestedBefore;
    QList<int> m_contestedCounts; // per group
};
