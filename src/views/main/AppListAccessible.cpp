/*
 * Exposes the sidebar's QListView to assistive technology. A factory, installed once per process,
 * wraps any list view that carries an appListModel property in an AppListAccessible. Its children
 * are Row items created on first request, registered with QAccessible and cached by application
 * id. Each Row looks up its position by id on every query, so after a reset or reorder it keeps
 * describing the same application, or reports itself invalid once that application is gone. The
 * cached items are deleted together with the list's interface.
 */
#include "AppListAccessible.h"

#include "views/main/AppListModel.h"
#include "views/widgets/Accessibility.h"
#include "views/widgets/ItemAccessible.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>

namespace {

// One row; it finds its row again by the application's id, so that it outlives resets of the model.
struct Row {
    QPointer<QListView> list;
    QPointer<AppListModel> model;
    QString id;

    // An invalid index comes back when the list or model has been destroyed, or when the id has
    // left the model. Every other member derives its answer from this lookup.
    QModelIndex index() const {
        if (!list || !model)
            return {};
        const int row = model->row(id);
        return row < 0 ? QModelIndex() : model->index(row);
    }

    QWidget* owner() const { return list; }
    bool isValid() const { return index().isValid(); }

    QString text(QAccessible::Text kind) const { return itemRowText(index(), kind); }

    QRect rect() const { return itemRowRect(list, index()); }

    QAccessible::Role role() const { return QAccessible::ListItem; }

    QAccessible::State state() const {
        QAccessible::State state;
        const QModelIndex row = index();
        if (!row.isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        const QItemSelectionModel* selection = list->selectionModel();
        state.selected = selection && selection->isSelected(row);
        // Qt's own items call the current row focused wherever the keyboard is.
        state.focused = list->hasFocus() && list->currentIndex() == row;
        const QRect area = list->visualRect(row);
        // A row is invisible when the list is hidden, when it has no height, or when it is
        // scrolled outside the viewport.
        if (!list->isVisible() || area.height() <= 0 || !list->viewport()->rect().intersects(area))
            state.invisible = true;
        return state;
    }

    QStringList actionNames() const { return {QAccessibleActionInterface::setFocusAction()}; }

    void doAction(const QString& action) const {
        const QModelIndex row = index();
        if (!row.isValid() || action != QAccessibleActionInterface::setFocusAction())
            return;
        list->setFocus(Qt::OtherFocusReason);
        // Focus goes to the list before the current index moves, so the focused state of the new
        // row holds as soon as selection signals fire. ClearAndSelect leaves this row as the only
        // selection.
        list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    }
};
using RowAccessible = ItemAccessible<Row>;

QAccessibleInterface* listFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    // The model is reached through the dynamic property that install sets. Returning nullptr for
    // any other widget lets Qt fall back to its other factories and default interfaces.
    auto* model = qobject_cast<AppListModel*>(object->property("appListModel").value<QObject*>());
    auto* list = qobject_cast<QListView*>(object);
    if (!model || !list)
        return nullptr;
    return new AppListAccessible(list, model);
}

} // namespace

AppListAccessible::AppListAccessible(QListView* list, AppListModel* model)
    : QAccessibleWidget(list, QAccessible::List)
    , m_list(list)
    , m_model(model) {}

AppListAccessible::~AppListAccessible() {
    for (const QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

void AppListAccessible::install(QListView* list, AppListModel* model) {
    // The function-local static runs the lambda only on the first call, so the factory is
    // registered once however many lists install.
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
    list->setProperty("appListModel", QVariant::fromValue<QObject*>(model));
    Accessibility::renew(list);
}

QAccessibleInterface* AppListAccessible::item(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    const QString id = index.data(AppListModel::IdRole).toString();
    // If a cached id's interface has since been deleted, accessibleInterface returns null. The
    // code then falls through and registers a fresh item, and insert overwrites the stale id.
    if (const auto found = m_items.constFind(id); found != m_items.constEnd())
        if (QAccessibleInterface* existing = QAccessible::accessibleInterface(*found))
            return existing;
    auto* made = new RowAccessible(Row{m_list, m_model, id});
    m_items.insert(id, QAccessible::registerAccessibleInterface(made));
    return made;
}

int AppListAccessible::childCount() const {
    return m_model->rowCount();
}

QAccessibleInterface* AppListAccessible::child(int index) const {
    return index >= 0 && index < m_model->rowCount() ? item(m_model->index(index)) : nullptr;
}

int AppListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    // The result is -1 for interfaces of another type, and also for a row whose application has
    // left the model, because an invalid index reports row -1.
    return row ? row->item().index().row() : -1;
}

QAccessibleInterface* AppListAccessible::childAt(int x, int y) const {
    // The coordinates are global, but indexAt works in viewport coordinates, hence the mapping. A
    // point over no row gives an invalid index, for which item returns nullptr.
    return item(m_list->indexAt(m_list->viewport()->mapFromGlobal(QPoint(x, y))));
}

QAccessibleInterface* AppListAccessible::focusChild() const {
    return m_list->hasFocus() ? item(m_list->currentIndex()) : nullptr;
}
