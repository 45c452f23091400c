/*
 * Gives widgets marked by one of two dynamic properties an accessible interface of their own.
 * setRole and setExpanded set the property, install the factory once and drop any interface made
 * earlier, so that Qt asks the factory again. The factory answers only for widgets carrying a
 * role, or for buttons carrying an expanded state; for any other object it returns null and Qt's
 * default interface is used. Later changes of the expanded state keep the interface and send a
 * state-change event instead.
 */
#include "Accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>

namespace {

// A widget counts as marked only while the property holds a valid value, so a widget that never
// had it set keeps Qt's defaults.
constexpr const char* roleProperty = "bvAccessibleRole";
constexpr const char* expandedProperty = "bvExpanded";

// A plain widget with the role it was given, or a disclosure button.
class MarkedWidgetAccessible : public QAccessibleWidget {
public:
    MarkedWidgetAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // A marked button or window with no accessible name of its own falls back to its button
        // text or window title.
        if (kind == QAccessible::Name && text.isEmpty()) {
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget()))
                text = button->text();
            else if (widget()->isWindow())
                text = widget()->windowTitle();
        }
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const QVariant expanded = widget()->property(expandedProperty);
        // Only a widget with the expanded property reads as expandable, and collapsed is always
        // the opposite of expanded.
        if (expanded.isValid()) {
            state.expandable = true;
            state.expanded = expanded.toBool();
            state.collapsed = !expanded.toBool();
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // Press is put at the front of the base class's actions, but only for buttons.
        if (qobject_cast<const QAbstractButton*>(widget()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && action == pressAction()) {
            // A disabled button swallows the press without clicking and still returns, so the
            // action is not passed to the base class.
            if (button->isEnabled())
                button->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* markedWidgetFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QVariant role = widget->property(roleProperty);
    if (role.isValid())
        return new MarkedWidgetAccessible(widget, QAccessible::Role(role.toInt()));
    // A role wins over the expanded property; the expanded property alone makes a Button only when
    // the widget really is a QAbstractButton.
    if (widget->property(expandedProperty).isValid() && qobject_cast<QAbstractButton*>(widget))
        return new MarkedWidgetAccessible(widget, QAccessible::Button);
    return nullptr;
}

void installFactory() {
    // The function-local static runs the lambda once, so the factory is installed at most once
    // however many widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(markedWidgetFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

namespace Accessibility {

void renew(QObject* object) {
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void setRole(QWidget* widget, QAccessible::Role role) {
    installFactory();
    widget->setProperty(roleProperty, int(role));
    renew(widget);
}

void setExpanded(QAbstractButton* button, bool expanded) {
    installFactory();
    const QVariant before = button->property(expandedProperty);
    if (before.isValid() && before.toBool() == expanded)
        return;
    button->setProperty(expandedProperty, expanded);
    // On the first marking, the interface made earlier without the state is discarded so that the
    // factory makes a marked one; no event is sent.
    if (!before.isValid()) {
        renew(button);
        return;
    }
    // Both bits are set in the change mask, as going between expanded and collapsed flips both.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace Accessibility
