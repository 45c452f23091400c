#pragma once

#include <QAccessible>

class QAbstractButton;
class QObject;
class QWidget;

// What assistive technology hears of widgets whose Qt defaults say too little: a window made of a plain
// widget reads as a "filler", and a button that opens and closes a section has no expanded state. Main
// thread only.
namespace Accessibility {

// The role a plain widget (not a control of its own kind) reads as, for instance Window for a top-level
// window built of one.
void setRole(QWidget* widget, QAccessible::Role role);

// Marks a button as the disclosure of a section: it reads as an expandable button, expanded while
// `expanded` holds. Call again with each change; a change is announced.
void setExpanded(QAbstractButton* button, bool expanded);

// Forgets the interface already made for object, so that the next one is made anew from what the
// object is now (a widget's base class may have asked for one while it was being built).
void renew(QObject* object);

} // namespace Accessibility
