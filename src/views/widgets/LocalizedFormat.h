#pragma once

#include <QString>

#include <initializer_list>

// Fills a printf-style count format of the string tables ("%lld applications", positional
// "%1$lld / %2$lld applications") with signed 64-bit numbers as plain decimal digits. "%%" is a
// percent sign; anything else is kept as written.
QString localizedFormat(const QString& format, std::initializer_list<qint64> arguments);
