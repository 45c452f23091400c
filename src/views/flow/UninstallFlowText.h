#pragma once

#include <QString>

#include <cstdint>

// Small text rules shared by the confirmation sheet and the progress panel.
namespace UninstallFlowText {

// The path with a leading home folder written as "~": only when home is followed by "/" or ends the
// path, so that a sibling such as "/home/alex" of the home "/home/al" keeps its own name.
QString abbreviatingHome(const QString& path, const QString& home);

// The path text of a file URL's path as the platform reports it: no trailing "/" except for the root.
QString pathText(const QString& localFile);

// The fraction as a whole percentage, rounded to the nearest integer with halves away from zero
// (0.125 is 13); a value that is not finite counts as 0.
std::int64_t roundedPercentage(double fraction);

} // namespace UninstallFlowText
