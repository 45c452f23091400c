#pragma once

#include <QByteArray>
#include <QString>

// What the running machine says of itself, for the support mail.
namespace SystemInfo {

// The human-readable name and version of the operating system.
QString operatingSystemVersionString();

// The hardware model: the DMI product name, else the device-tree model, else empty. Never fails.
QString hardwareModelIdentifier();

// The text of a raw model value up to its first zero byte, decoded as UTF-8 with invalid sequences
// replaced; trailing line breaks (sysfs ends its values with one) are dropped.
QString modelFromRawValue(const QByteArray& raw);

} // namespace SystemInfo
