#pragma once

#include <QString>

class QFontMetricsF;

// A text to wrap in which paths and command options ("/Applications", "/usr/local", "--prefix") stay
// whole on one line: word joiners (U+2060, invisible) after their slashes and hyphens take away the
// line breaks that Unicode allows there. A token too long for any line keeps its breaks.
QString withUnbrokenPaths(const QString& text);
// The same for a text laid out at a known width: a token stays whole whenever it fits on a line.
QString withUnbrokenPaths(const QString& text, const QFontMetricsF& metrics, qreal lineWidth);
