#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

// Gives a focused text field its editing keys before any shortcut: Qt lets a window's shortcut take
// Ctrl+Backspace, Ctrl+Delete and others that a line edit would use, so an action could run while the
// user only meant to edit. Installed on the application; main thread; lives as long as its parent.
class TextFieldKeyGuard : public QObject {
    Q_OBJECT

public:
    explicit TextFieldKeyGuard(QObject* parent = nullptr);

    static bool isEditableTextField(const QWidget* widget);
    // Every key on Backspace or Delete, whatever the modifiers, and the standard editing keys.
    static bool isEditingKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
