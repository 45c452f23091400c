/*
 * On the first Picker constructed, registers an accessibility factory that gives each Picker a
 * combo-box interface. That interface also offers a text interface over the current item, so the
 * chosen option reads as text as well as value. Its show-menu and press actions open the popup.
 */
#include "Picker.h"

#include <QAccessibleWidget>

namespace {

// The chosen option is also the picker's text: a screen reader on Linux reads a combo box's value from
// its text, and the value text alone never reaches it.
class PickerAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // Created only by pickerFactory, for widgets whose class key is "Picker", so the casts to
    // Picker below hold.
    explicit PickerAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Read fresh on each call, so the text follows the current choice with nothing cached.
    QString shown() const { return static_cast<const Picker*>(widget())->currentText(); }
    // With start 2 and end 5 this yields three characters; mid clips ranges that run past the end.
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // The text is read-only, with no caret or selection: positions report 0 and every setter does
    // nothing.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // There are no attributes, so the run at offset is empty.
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    using QAccessibleTextInterface::text;
    QString text(QAccessible::Text kind) const override {
        auto* picker = static_cast<const Picker*>(widget());
        switch (kind) {
        case QAccessible::Name:
            // The name is the one passed to the constructor, unless it is changed later.
            return picker->accessibleName();
        case QAccessible::Value:
            return picker->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override {
        // Show-menu and press come ahead of the base actions, and both open the popup.
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            static_cast<Picker*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* pickerFactory(const QString& key, QObject* object) {
    // Only the key "Picker" on a widget gets this interface; any other key returns null, so other
    // factories can answer.
    if (key == QLatin1String("Picker") && object && object->isWidgetType())
        return new PickerAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

Picker::Picker(const QString& accessibleName, QWidget* parent)
    : QComboBox(parent) {
    // The static initializer runs once, so the factory is installed by the first Picker only.
    static const bool installed = [] {
        QAccessible::installFactory(pickerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(accessibleName);
}
