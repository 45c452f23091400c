#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QModelIndex>
#include <QWidget>
#include <QWindow>

#include <utility>

// An item that Qt makes no object for (a row of a list, a tab of a tab bar), as assistive technology reads
// it: a leaf under its owner's interface. Item says what it is, as a plain value with
//   QWidget* owner() const;             the widget whose interface is the item's parent, or none once gone
//   bool isValid() const;
//   QString text(QAccessible::Text kind) const;
//   QRect rect() const;                 in global coordinates
//   QAccessible::Role role() const;
//   QAccessible::State state() const;
//   QStringList actionNames() const;
//   void doAction(const QString& action);
template <typename Item>
class ItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit ItemAccessible(Item item)
        : m_item(std::move(item)) {}

    const Item& item() const { return m_item; }

    bool isValid() const override { return m_item.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        const QWidget* owner = m_item.owner();
        return owner && owner->window() ? owner->window()->windowHandle() : nullptr;
    }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        QWidget* owner = m_item.owner();
        return owner ? QAccessible::queryAccessibleInterface(owner) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override { return m_item.text(kind); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return m_item.rect(); }
    QAccessible::Role role() const override { return m_item.role(); }
    QAccessible::State state() const override { return m_item.state(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return m_item.actionNames(); }
    void doAction(const QString& action) override { m_item.doAction(action); }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    Item m_item;
};

// The name and description of a row of an item view, as its model gives them for assistive technology.
inline QString itemRowText(const QModelIndex& row, QAccessible::Text kind) {
    switch (kind) {
    case QAccessible::Name:
        return row.data(Qt::AccessibleTextRole).toString();
    case QAccessible::Description:
        return row.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

// Where a row of an item view is on screen; empty for no row.
inline QRect itemRowRect(const QAbstractItemView* view, const QModelIndex& row) {
    if (!view || !row.isValid())
        return {};
    const QRect area = view->visualRect(row);
    return QRect(view->viewport()->mapToGlobal(area.topLeft()), area.size());
}
