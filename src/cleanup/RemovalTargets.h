#pragma once

#include <QList>
#include <QUrl>

// The order in which a removal run visits its items: standardized, each path once (the first wins),
// no item inside another one of the list, shortest path first (ties in code-point order), or the
// reverse when deepestFirst, so that deletions go from the inside out.
QList<QUrl> normalizedTargets(const QList<QUrl>& urls, bool deepestFirst);
