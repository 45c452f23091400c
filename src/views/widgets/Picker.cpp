#include "Picker.h"

#include <QAccessibleWidget>

namespace {

class PickerAccessible : public QAccessibleWidget {
public:
    explicit PickerAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        auto* picker = static_cast<const Picker*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return picker->accessibleName();
        case QAccessible::Value:
            return picker->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override {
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
    if (key == QLatin1String("Picker") && object && object->isWidgetType())
        return new PickerAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

Picker::Picker(const QString& accessibleName, QWidget* parent)
    : QComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(pickerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(accessibleName);
}
