#pragma once

// Lookups the confirmation-sheet and progress-panel tests share.

#include "views/widgets/TextLabel.h"

#include <QAccessible>
#include <QWidget>

namespace flowtest {

// The whole text of the named label under root.
inline QString labelText(const QWidget& root, const char* name) {
    const auto* label = root.findChild<TextLabel*>(QString::fromLatin1(name));
    return label ? label->fullText() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// Whether the named widget under root is shown with it.
inline bool shown(const QWidget& root, const char* name) {
    const auto* widget = root.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(&root);
}

// What the accessibility tree reports of the widget.
inline QString accessibleText(QWidget* widget, QAccessible::Text kind = QAccessible::Name) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(kind) : QString();
}

} // namespace flowtest
