#pragma once

#include <QLoggingCategory>
#include <QString>

// The record of what the helper did, "brivane.helper": standard error, which systemd hands to the
// journal. Its debug lines stay off unless QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(helperLog)

namespace helperlog {

// The text with every character that a viewer may break a line at (the Unicode line and paragraph
// separators, next line, vertical tab, form feed and the information separators; the newline itself is
// the record's own) written as \uXXXX, so that no name a caller chose can start a line of its own.
QString escapeLineBreaks(const QString& text);
// The text as an administrator may read it in a question: every character that the record escapes (the
// controls, bidirectional and other format characters, line and paragraph separators, unassigned and
// private-use code points) written as \uXXXX (\UXXXXXXXX above the basic plane) and the backslash
// doubled, so that no name can reorder, hide or break the lines around it.
QString escapeForDisplay(const QString& text);
// Makes every message of the process go out escaped so; the program installs it first.
void install();

} // namespace helperlog
