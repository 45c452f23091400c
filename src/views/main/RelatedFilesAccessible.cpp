/*
 * Exposes the leftover list's tree view to assistive technology as a tree of group headers and
 * leftover check boxes. A factory, installed once, gives the list's view a RelatedFilesAccessible,
 * which works out the shown rows from the model and the list's collapsed groups on every query. It
 * hands out one cached row item per group kind or leftover id. Each row item keeps only the list,
 * kind and id, and looks its model index up again on every call, so it survives model resets and
 * reports itself invalid once its row is gone. The static announce functions send state, reorder
 * and focus events only while accessibility is active.
 */
#include "RelatedFilesAccessible.h"

#include "views/main/RelatedFilesListView.h"
#include "views/main/RelatedFilesModel.h"
#include "views/widgets/Accessibility.h"
#include "views/widgets/ItemAccessible.h"

#include <QPointer>
#include <QTreeView>

namespace {

bool isGroup(const QModelIndex& index) {
    return index.data(RelatedFilesModel::IsGroupRole).toBool();
}

FileType kindOf(const QModelIndex& index) {
    return FileType(index.data(RelatedFilesModel::KindRole).toInt());
}

// Keys the item cache: a group by its kind's raw value after a "group:" prefix, a leftover by its
// id string, so the two never share a key.
QString keyOf(const QModelIndex& index) {
    return isGroup(index) ? QStringLiteral("group:") + rawValue(kindOf(index))
                          : index.data(RelatedFilesModel::IdRole).toUuid().toString();
}

// One row; it finds its row again by kind or by leftover id, so that it outlives resets of the model.
struct Row {
    QPointer<RelatedFilesListView> list;
    bool isGroupRow;
    FileType kind;
    QUuid id;

    QModelIndex index() const {
        // Resolved anew on each call; the index is invalid once the list is destroyed or the group
        // or leftover is no longer in the model.
        if (!list)
            return {};
        return isGroupRow ? list->model()->groupIndex(kind) : list->model()->fileIndex(id);
    }

    QWidget* owner() const { return list ? list->view() : nullptr; }
    bool isValid() const { return index().isValid(); }

    QString text(QAccessible::Text textKind) const { return itemRowText(index(), textKind); }

    QRect rect() const { return itemRowRect(list ? list->view() : nullptr, index()); }

    QAccessible::Role role() const { return isGroupRow ? QAccessible::TreeItem : QAccessible::CheckBox; }

    QAccessible::State state() const {
        QAccessible::State state;
        const QModelIndex row = index();
        // A row that no longer resolves reports only the invalid flag.
        if (!row.isValid()) {
            state.invalid = true;
            return state;
        }
        QTreeView* view = list->view();
        state.focusable = true;
        state.focused = view->hasFocus() && view->currentIndex() == row;
        if (isGroupRow) {
            state.expandable = true;
            // A header's expanded state comes from the list's collapsed set, not from the model.
            state.expanded = !list->isCollapsed(kind);
            state.collapsed = !state.expanded;
        } else {
            state.checkable = true;
            state.checked = row.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        // Marked invisible when the view is hidden, when the row's rect has no height, or when it
        // lies outside the viewport.
        const QRect area = view->visualRect(row);
        if (!view->isVisible() || area.height() <= 0 || !view->viewport()->rect().intersects(area))
            state.invisible = true;
        return state;
    }

    QStringList actionNames() const {
        using Action = QAccessibleActionInterface;
        // A leftover offers no press action, only toggle and focus.
        if (isGroupRow)
            return {Action::pressAction(), Action::toggleAction(), Action::setFocusAction()};
        return {Action::toggleAction(), Action::setFocusAction()};
    }

    void doAction(const QString& action) const {
        using Action = QAccessibleActionInterface;
        const QModelIndex row = index();
        if (!row.isValid())
            return;
        QTreeView* view = list->view();
        if (action == Action::setFocusAction()) {
            view->setFocus(Qt::OtherFocusReason);
            view->setCurrentIndex(row);
        } else if (isGroupRow && (action == Action::pressAction() || action == Action::toggleAction())) {
            list->toggleGroup(kind);
        } else if (!isGroupRow && action == Action::toggleAction()) {
            // Toggle reads the current check state and writes the opposite through the model; a
            // checked leftover, for example, is set to Unchecked.
            const bool checked = row.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            view->model()->setData(row, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
    }
};
using RowAccessible = ItemAccessible<Row>;

// Null when the view's interface is not one of these.
RelatedFilesAccessible* treeOf(RelatedFilesListView* list) {
    return dynamic_cast<RelatedFilesAccessible*>(QAccessible::queryAccessibleInterface(list->view()));
}

// Claims only a widget whose parent is a RelatedFilesListView and which is that list's view; for
// any other object it returns null.
QAccessibleInterface* listFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* list = qobject_cast<RelatedFilesListView*>(object->parent());
    if (!list || list->view() != object)
        return nullptr;
    return new RelatedFilesAccessible(static_cast<QWidget*>(object), list);
}

} // namespace

RelatedFilesAccessible::RelatedFilesAccessible(QWidget* tree, RelatedFilesListView* list)
    : QAccessibleWidget(tree, QAccessible::Tree)
    , m_list(list) {}

RelatedFilesAccessible::~RelatedFilesAccessible() {
    // The interfaces registered by item() are deleted by id together with the tree.
    for (const QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

void RelatedFilesAccessible::install(RelatedFilesListView* list) {
    // The factory is installed once per process, on the first call; every call then renews the
    // interface of that list's view.
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
    Accessibility::renew(list->view());
}

// Groups in model order, each followed by its leftovers unless it is collapsed. For example,
// groups of 3 and 2 leftovers with the second closed give 1 + 3 + 1 = 5 rows.
QList<QModelIndex> RelatedFilesAccessible::shownRows() const {
    QList<QModelIndex> rows;
    const RelatedFilesModel* model = m_list->model();
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        rows.append(group);
        if (m_list->isCollapsed(kindOf(group)))
            continue;
        for (int f = 0; f < model->rowCount(group); ++f)
            rows.append(model->index(f, 0, group));
    }
    return rows;
}

QAccessibleInterface* RelatedFilesAccessible::item(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    const QString key = keyOf(index);
    // A key whose interface was already deleted is passed over, and a new item is registered under
    // the same key.
    if (const auto found = m_items.constFind(key); found != m_items.constEnd())
        if (QAccessibleInterface* existing = QAccessible::accessibleInterface(*found))
            return existing;
    auto* made = new RowAccessible(
        Row{m_list, isGroup(index), kindOf(index), index.data(RelatedFilesModel::IdRole).toUuid()});
    m_items.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

int RelatedFilesAccessible::childCount() const {
    // Rebuilt on each call, so counts and positions follow collapsing and model changes without
    // being notified.
    return int(shownRows().size());
}

QAccessibleInterface* RelatedFilesAccessible::child(int index) const {
    const QList<QModelIndex> rows = shownRows();
    return index >= 0 && index < rows.size() ? item(rows[index]) : nullptr;
}

int RelatedFilesAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    // Returns -1 for an interface that is not a row item, or whose row is not currently shown.
    return row ? int(shownRows().indexOf(row->item().index())) : -1;
}

QAccessibleInterface* RelatedFilesAccessible::childAt(int x, int y) const {
    QTreeView* view = m_list->view();
    // Screen coordinates are mapped into the viewport; a point off every row gives an invalid
    // index and so no item.
    return item(view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y))));
}

QAccessibleInterface* RelatedFilesAccessible::focusChild() const {
    QTreeView* view = m_list->view();
    return view->hasFocus() ? item(view->currentIndex()) : nullptr;
}

void RelatedFilesAccessible::announceState(RelatedFilesListView* list, const QModelIndex& index) {
    if (!QAccessible::isActive())
        return;
    RelatedFilesAccessible* tree = treeOf(list);
    if (!tree)
        return;
    QAccessible::State changed;
    if (isGroup(index)) {
        // Both flags are marked as changed for a group, since a toggle turns one into the other.
        changed.expanded = true;
        changed.collapsed = true;
    } else {
        changed.checked = true;
    }
    QAccessibleStateChangeEvent event(tree->item(index), changed);
    QAccessible::updateAccessibility(&event);
}

void RelatedFilesAccessible::announceChildren(RelatedFilesListView* list) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(list->view(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void RelatedFilesAccessible::announceFocus(RelatedFilesListView* list, const QModelIndex& index) {
    // Focus events are sent only while the view itself has focus.
    if (!QAccessible::isActive() || !list->view()->hasFocus())
        return;
    RelatedFilesAccessible* tree = treeOf(list);
    if (QAccessibleInterface* row = tree ? tree->item(index) : nullptr) {
        QAccessibleEvent event(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}
