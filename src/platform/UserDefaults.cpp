#include "UserDefaults.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

UserDefaults::UserDefaults(const QString& domain, const QString& filePath)
    : m_domain(domain)
    , m_filePath(filePath.isEmpty() ? defaultFilePath(domain) : filePath) {}

QString UserDefaults::defaultFilePath(const QString& domain) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(domain + QStringLiteral(".plist"));
}

QVariantMap UserDefaults::dictionaryRepresentation() const {
    const auto root = PropertyList::readFile(m_filePath);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return {};
    return root->toMap();
}

QVariant UserDefaults::value(const QString& key) const {
    return dictionaryRepresentation().value(key);
}

bool UserDefaults::contains(const QString& key) const {
    return dictionaryRepresentation().contains(key);
}

bool UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid())
        return removeValue(key);
    QVariantMap values = dictionaryRepresentation();
    values.insert(key, value);
    return write(values);
}

bool UserDefaults::removeValue(const QString& key) {
    QVariantMap values = dictionaryRepresentation();
    if (!values.contains(key))
        return true;
    values.remove(key);
    return write(values);
}

bool UserDefaults::write(const QVariantMap& values) const {
    const QByteArray bytes = PropertyList::writeBinary(values);
    if (bytes.isEmpty())
        return false;
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // The store is replaced through a link only when the link leads to a file; a link to a device, a
    // FIFO or a folder is replaced itself, never written through.
    if (info.isSymLink() && info.exists() && !info.isFile() && !QFile::remove(m_filePath))
        return false;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
