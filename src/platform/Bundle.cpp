/*
 * Wraps an optional information dictionary read from a property list. main() reads the compiled-in
 * resource once, and every string accessor goes through stringForInfoDictionaryKey, which refuses
 * values that are not strings. Missing keys fall back in chains: display name to bundle name to
 * empty, version to short version to empty. The accent colours come from a JSON resource read
 * once, with built-in defaults for anything missing or unreadable.
 */
#include "Bundle.h"

#include "PropertyList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

Bundle::Bundle(QVariantMap infoDictionary)
    : m_info(std::move(infoDictionary)) {}

const Bundle& Bundle::main() {
    // A function-local static is initialized once, even with several threads; a failed read leaves
    // a bundle without a dictionary for the rest of the process.
    static const Bundle bundle = fromInfoPlist(mainInfoResource);
    return bundle;
}

Bundle Bundle::fromInfoPlist(const QString& path) {
    QFile file(path);
    // An unreadable file and a file whose root is not a dictionary both give a bundle without a
    // dictionary rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return Bundle();
    const std::optional<QVariant> root = PropertyList::read(file.readAll());
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return Bundle();
    return Bundle(root->toMap());
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const {
    // Without a dictionary every key reads as absent.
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
    // value_or evaluates its argument first, so the "CFBundleName" lookup runs even when a display
    // name exists.
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName"))
        .value_or(stringForInfoDictionaryKey(QStringLiteral("CFBundleName")).value_or(QString()));
}

QString Bundle::shortVersionString() const {
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
}

QString Bundle::version() const {
    // With only "CFBundleShortVersionString" = "1.2" present, the version is "1.2".
    return stringForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).value_or(shortVersionString());
}

QColor Bundle::accentColorResource(bool dark) {
    // sRGB components 0 to 1 of both schemes; a missing or damaged resource leaves the system blue.
    static const std::pair<QColor, QColor> colors = [] {
        std::pair<QColor, QColor> result{QColor(0, 122, 255), QColor(10, 132, 255)};
        QFile file(QStringLiteral(":/colors/AccentColor.json"));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        // Text that is not a JSON object gives an empty object, so both defaults stay.
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        const auto read = [&object](const char* key, QColor& color) {
            const QJsonArray components = object.value(QLatin1String(key)).toArray();
            // An array without exactly three entries leaves that scheme's default; a non-numeric
            // entry reads as 0.
            if (components.size() == 3)
                color = QColor::fromRgbF(float(components[0].toDouble()), float(components[1].toDouble()),
                                         float(components[2].toDouble()));
        };
        read("light", result.first);
        read("dark", result.second);
        return result;
    }();
    return dark ? colors.second : colors.first;
}
