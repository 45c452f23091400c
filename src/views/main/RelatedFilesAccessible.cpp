#include "RelatedFilesAccessible.h"

#include "views/main/RelatedFilesListView.h"
#include "views/main/RelatedFilesModel.h"
#include "views/widgets/Accessibility.h"

#include <QPointer>
#include <QTreeView>

namespace {

bool isGroup(const QModelIndex& index) {
    return index.data(RelatedFilesModel::IsGroupRole).toBool();
}

FileType kindOf(const QModelIndex& index) {
    return FileType(index.data(RelatedFilesModel::KindRole).toInt());
}

QString keyOf(const QModelIndex& index) {
    return isGroup(index) ? QStringLiteral("group:") + rawValue(kindOf(index))
                          : index.data(RelatedFilesModel::IdRole).toUuid().toString();
}

// One row; it finds its row again by kind or by leftover id, so that it outlives resets of the model.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(RelatedFilesListView* list, const QModelIndex& index)
        : m_list(list)
        , m_isGroup(isGroup(index))
        , m_kind(kindOf(index))
        , m_id(index.data(RelatedFilesModel::IdRole).toUuid()) {}

    QModelIndex index() const {
        if (!m_list)
            return {};
        return m_isGroup ? m_list->model()->groupIndex(m_kind) : m_list->model()->fileIndex(m_id);
    }

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_list && m_list->window() ? m_list->window()->windowHandle() : nullptr;
    }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return m_list ? QAccessible::queryAccessibleInterface(m_list->view()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override {
        const QModelIndex row = index();
        switch (kind) {
        case QAccessible::Name:
            return row.data(Qt::AccessibleTextRole).toString();
        case QAccessible::Description:
            return row.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const QModelIndex row = index();
        if (!row.isValid())
            return {};
        QTreeView* view = m_list->view();
        const QRect area = view->visualRect(row);
        return QRect(view->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::Role role() const override {
        return m_isGroup ? QAccessible::TreeItem : QAccessible::CheckBox;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QModelIndex row = index();
        if (!row.isValid()) {
            state.invalid = true;
            return state;
        }
        QTreeView* view = m_list->view();
        state.focusable = true;
        state.focused = view->hasFocus() && view->currentIndex() == row;
        if (m_isGroup) {
            state.expandable = true;
            state.expanded = !m_list->isCollapsed(m_kind);
            state.collapsed = !state.expanded;
        } else {
            state.checkable = true;
            state.checked = row.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        const QRect area = view->visualRect(row);
        if (!view->isVisible() || area.height() <= 0 || !view->viewport()->rect().intersects(area))
            state.invisible = true;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (m_isGroup)
            return {pressAction(), toggleAction(), setFocusAction()};
        return {toggleAction(), setFocusAction()};
    }

    void doAction(const QString& action) override {
        const QModelIndex row = index();
        if (!row.isValid())
            return;
        QTreeView* view = m_list->view();
        if (action == setFocusAction()) {
            view->setFocus(Qt::OtherFocusReason);
            view->setCurrentIndex(row);
        } else if (m_isGroup && (action == pressAction() || action == toggleAction())) {
            m_list->toggleGroup(m_kind);
        } else if (!m_isGroup && action == toggleAction()) {
            const bool checked = row.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            view->model()->setData(row, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<RelatedFilesListView> m_list;
    bool m_isGroup;
    FileType m_kind;
    QUuid m_id;
};

RelatedFilesAccessible* treeOf(RelatedFilesListView* list) {
    return dynamic_cast<RelatedFilesAccessible*>(QAccessible::queryAccessibleInterface(list->view()));
}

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
    for (const QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

void RelatedFilesAccessible::install(RelatedFilesListView* list) {
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
    Accessibility::renew(list->view());
}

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
    if (const auto found = m_items.constFind(key); found != m_items.constEnd())
        if (QAccessibleInterface* existing = QAccessible::accessibleInterface(*found))
            return existing;
    auto* made = new RowAccessible(m_list, index);
    m_items.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

int RelatedFilesAccessible::childCount() const {
    return int(shownRows().size());
}

QAccessibleInterface* RelatedFilesAccessible::child(int index) const {
    const QList<QModelIndex> rows = shownRows();
    return index >= 0 && index < rows.size() ? item(rows[index]) : nullptr;
}

int RelatedFilesAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    return row ? int(shownRows().indexOf(row->index())) : -1;
}

QAccessibleInterface* RelatedFilesAccessible::childAt(int x, int y) const {
    QTreeView* view = m_list->view();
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
    if (!QAccessible::isActive() || !list->view()->hasFocus())
        return;
    RelatedFilesAccessible* tree = treeOf(list);
    if (QAccessibleInterface* row = tree ? tree->item(index) : nullptr) {
        QAccessibleEvent event(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}
