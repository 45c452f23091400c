#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// The user defaults of one domain: a binary property-list file named after the domain in the
// configuration folder. Values keep their types (Booleans, numbers, strings, dates, data, arrays and
// dictionaries stay apart). Every call reads the file afresh and every change is written at once and
// atomically, under the file's advisory lock from the read to the write, so that several objects or
// processes of the same domain never undo each other's writes. A change rewrites every other value
// exactly as it was stored. A missing or corrupt file reads as empty, and so does one that is not a
// regular file or is too large to be a store.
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

    // False when the value cannot be kept in a property list or the file cannot be written in full (a
    // full disk); the file is then exactly as it was. Setting an invalid QVariant removes the key.
    bool setValue(const QString& key, const QVariant& value);
    bool removeValue(const QString& key);

    static QString defaultFilePath(const QString& domain);

private:
    // Under the lock: edit changes the stored dictionary (a plist_t) and says whether there is anything
    // to write.
    bool change(const std::function<bool(void*)>& edit);

    QString m_domain;
    QString m_filePath;
};
