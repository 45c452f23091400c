#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A bundle as far as its information dictionary goes. The application's own Info.plist is compiled in
// as a resource, so the running program always finds the one it was built with.
class Bundle {
public:
    static inline const QString mainInfoResource = QStringLiteral(":/Info.plist");

    // The application's bundle, read from the resource on first use.
    static const Bundle& main();

    // A bundle without an information dictionary.
    Bundle() = default;
    explicit Bundle(QVariantMap infoDictionary);
    // The Info.plist at path; a file that does not hold a dictionary gives a bundle without one.
    static Bundle fromInfoPlist(const QString& path);

    bool hasInfoDictionary() const { return m_info.has_value(); }
    // Empty when there is none.
    QVariantMap infoDictionary() const { return m_info.value_or(QVariantMap()); }
    // Invalid when the key is absent.
    QVariant objectForInfoDictionaryKey(const QString& key) const;
    // None when the key is absent or does not hold a string.
    std::optional<QString> stringForInfoDictionaryKey(const QString& key) const;

    QString bundleIdentifier() const;
    QString displayName() const;
    QString shortVersionString() const;
    // "CFBundleVersion", else the short version string.
    QString version() const;

    // The application's "AccentColor" colour resource in its light or dark form, read once.
    static QColor accentColorResource(bool dark);

private:
    std::optional<QVariantMap> m_info;
};
