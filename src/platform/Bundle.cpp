#include "Bundle.h"

#include "PropertyList.h"

#include <QFile>

Bundle::Bundle(QVariantMap infoDictionary)
    : m_info(std::move(infoDictionary)) {}

const Bundle& Bundle::main() {
    static const Bundle bundle = fromInfoPlist(mainInfoResource);
    return bundle;
}

Bundle Bundle::fromInfoPlist(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Bundle();
    const std::optional<QVariant> root = PropertyList::read(file.readAll());
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return Bundle();
    return Bundle(root->toMap());
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const {
    return m_info ? m_info->value(key) : QVariant();
}

std::optional<QString> Bundle::stringForInfoDictionaryKey(const QString& key) const {
    const QVariant value = objectForInfoDictionaryKey(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString Bundle::bundleIdentifier() const {
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).value_or(QString());
}

QString Bundle::displayName() const {
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName"))
        .value_or(stringForInfoDictionaryKey(QStringLiteral("CFBundleName")).value_or(QString()));
}

QString Bundle::shortVersionString() const {
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
}

QString Bundle::version() const {
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).value_or(shortVersionString());
}
