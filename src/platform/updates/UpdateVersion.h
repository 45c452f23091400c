#pragma once

#include <QString>

// Versions as update feeds write them: runs of digits compare as numbers, runs of letters as text, and
// anything else only separates. Missing trailing zeros do not count ("1.0" equals "1.0.0"); a version
// that goes on with letters is a pre-release of the shorter one ("1.0b1" is older than "1.0").
namespace UpdateVersion {

// Negative, zero or positive as a is older than, the same as or newer than b.
int compare(const QString& a, const QString& b);

} // namespace UpdateVersion
