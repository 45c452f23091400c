/*
 * Filters every event of the application and claims ShortcutOverride events that carry editing
 * keys for an editable text field, so the field receives them as ordinary key presses instead of a
 * shortcut firing. The constructor installs the filter on the application instance.
 * isEditableTextField and isEditingKey decide the two conditions. eventFilter returns false,
 * leaving the event untouched, in every other case.
 */
#include "TextFieldKeyGuard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

TextFieldKeyGuard::TextFieldKeyGuard(QObject* parent)
    : QObject(parent) {
    // QCoreApplication::instance() must exist, so the guard is created after the application.
    QCoreApplication::instance()->installEventFilter(this);
}

// Read-only fields and non-editable combo boxes give false, so their shortcuts keep working; a
// null or unrelated widget fails every qobject_cast and also gives false.
bool TextFieldKeyGuard::isEditableTextField(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

bool TextFieldKeyGuard::isEditingKey(const QKeyEvent& event) {
    // Any modifiers count, which covers Ctrl+Backspace and Ctrl+Delete even where no standard key
    // binds them.
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete)
        return true;
    static constexpr QKeySequence::StandardKey editingKeys[] = {
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Cut,
        QKeySequence::Copy,
        QKeySequence::Paste,
        QKeySequence::SelectAll,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
    };
    // matches compares against the platform's bindings of each standard key, so Copy is Ctrl+C on
    // one platform and Cmd+C on another.
    for (QKeySequence::StandardKey key : editingKeys)
        if (event.matches(key))
            return true;
    return false;
}

bool TextFieldKeyGuard::eventFilter(QObject* watched, QEvent* event) {
    // The override is sent to the focus widget alone.
    if (event->type() != QEvent::ShortcutOverride || !isEditableTextField(qobject_cast<QWidget*>(watched)))
        return false;
    // The cast holds because Qt sends ShortcutOverride as a QKeyEvent.
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isEditingKey(*key))
        return false;
    // Accepted, the override makes the key a plain key press for the field.
    key->accept();
    return true;
}
