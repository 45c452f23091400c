#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The user defaults of one domain: a binary property-list file named after the domain in the
// configuration folder. Values keep their types (Booleans, numbers, strings, dates, data, arrays and
// dictionaries stay apart). Every call reads the file afresh and every change is written at once and
// atomically, so several objects of the same domain never undo each other's writes. A missing or
// corrupt file reads as empty, and so does one that is not a regular file or is too large to be a store.
class UserDefaults {
public:
    // filePath empty: "<domain>.plist" in the generic configuration folder.
    explicit UserDefaults(const QString& domain, const QString& filePath = {});

    QString domain() const { return m_domain; }
    QString filePath() const { return m_filePath; }

    // An invalid QVariant when the key is absent.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    QVariantMap dictionaryRepresentation() const;

    // False when the value cannot be kept in a property list or the file cannot be written; nothing is
    // changed then. Setting an invalid QVariant removes the key.
    bool setValue(const QString& key, const QVariant& value);
    bool removeValue(const QString& key);

    static QString defaultFilePath(const QString& domain);

private:
    bool write(const QVariantMap& values) const;

    QString m_domain;
    QString m_filePath;
};
