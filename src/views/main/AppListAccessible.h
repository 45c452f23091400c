#pragma once

#include <QAccessibleWidget>
#include <QHash>

class AppListModel;
class QListView;

// The sidebar's list as assistive technology reads it: a list whose items are the rows, named after the
// application and described by its caption, selected while selected and focused only while the list has
// the keyboard and the row is current. Rows are made once per application and kept while the list lives.
class AppListAccessible : public QAccessibleWidget {
public:
    AppListAccessible(QListView* list, AppListModel* model);
    ~AppListAccessible() override;

    // Gives list this interface; called once the list has its model.
    static void install(QListView* list, AppListModel* model);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The item of a row, made on first use.
    QAccessibleInterface* item(const QModelIndex& index) const;

private:
    QListView* m_list;
    AppListModel* m_model;
    mutable QHash<QString, QAccessible::Id> m_items; // by application id
};
