/*
 * Reports the operating system's product name and a hardware model taken from the first of three
 * firmware files that yields non-empty text. Each file is read for at most 256 bytes, and a
 * missing or unreadable one just moves the search to the next.
 */
#include "SystemInfo.h"

#include <QFile>
#include <QSysInfo>

namespace SystemInfo {

namespace {

// sysfs and the device tree hold short values; anything longer is not a model name.
constexpr qint64 maximumModelBytes = 256;

QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.read(maximumModelBytes);
}

} // namespace

QString operatingSystemVersionString() {
    return QSysInfo::prettyProductName();
}

QString modelFromRawValue(const QByteArray& raw) {
    const qsizetype zero = raw.indexOf('\0');
    // A value "Board\n\0\0" becomes "Board": bytes from the first zero on are dropped before
    // decoding, then trailing line breaks are removed.
    QString text = QString::fromUtf8(zero < 0 ? raw : raw.left(zero));
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

QString hardwareModelIdentifier() {
    for (const char* path : {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model",
                             "/proc/device-tree/model"}) {
        if (QString model = modelFromRawValue(readSmallFile(QString::fromLatin1(path))); !model.isEmpty())
            return model;
    }
    return {};
}

} // namespace SystemInfo
