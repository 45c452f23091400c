#pragma once

#include <QAccessibleWidget>

class RelatedFilesListView;

// The leftover list as assistive technology reads it: a tree whose items are, in the order shown, each
// group's header (expandable, expanded while the group is open; pressing or toggling it opens and closes
// the group) and the open groups' leftovers as check boxes (checked while ticked; toggling ticks and
// unticks). The items are made once per group and per leftover and kept while the list lives.
class RelatedFilesAccessible : public QAccessibleWidget {
public:
    RelatedFilesAccessible(QWidget* tree, RelatedFilesListView* list);
    ~RelatedFilesAccessible() override;

    // Gives the tree of list this interface; called once the tree is built.
    static void install(RelatedFilesListView* list);
    // What the list tells of itself: a leftover's check or a group's state changed, the items shown
    // changed, a row became current while the tree has the focus.
    static void announceState(RelatedFilesListView* list, const QModelIndex& index);
    static void announceChildren(RelatedFilesListView* list);
    static void announceFocus(RelatedFilesListView* list, const QModelIndex& index);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The item of a row (a group header or a leftover), made on first use.
    QAccessibleInterface* item(const QModelIndex& index) const;

private:
    QList<QModelIndex> shownRows() const;

    RelatedFilesListView* m_list;
    mutable QHash<QString, QAccessible::Id> m_items; // by group kind or leftover id
};
