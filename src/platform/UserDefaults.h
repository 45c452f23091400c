#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The user defaults of one domain: a binary property-list file named after the domain in the
// configuration folder. Values keep their types (Booleans, numbers, strings, dates, data, arrays and
// dictionaries stay apart). Every call reads the file afresh and every change is written at once and
// atomically, under the file's advisory lock from the read to the write, so that several objects or
// processes of the same domain never undo each other's writes. A change rewrites every other value
// exactly as it was stored.
//
// Only a missing file reads as an empty store; so does something that cannot hold a store at all (a
// FIFO, a device, a folder). A file that is there but cannot be read (no permission, no descriptor left,
// an I/O error, over the size limit) reads as empty too, but a change refuses to write over it: its
// values would be lost. A file that was read but is not a property-list dictionary is kept aside, as
// "<name>.unreadable-<UTC time>" beside it (setAsideUnreadableStore), before anything replaces it.
class UserDefaults {
public:
    // filePath empty: "<domain>.plist" in the generic configuration folder.
    explicit UserDefaults(const QString& domain, const QString& filePath = {});
    // Waits for the changes handed to applyLater.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QString domain() const { return m_domain; }
    QString filePath() const { return m_filePath; }

    // An invalid QVariant when the key is absent.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    QVariantMap dictionaryRepresentation() const;

    // One change of one key. With transform, the new value is made from the value stored at the moment
    // of the change (invalid when absent, or the result of an earlier edit of the same change);
    // otherwise it is value. An invalid new value removes the key.
    struct Edit {
        QString key;
        QVariant value;
        std::function<QVariant(const QVariant& stored)> transform = {};
    };
    struct Outcome {
        std::optional<QString> failure; // why nothing was written; the file is then exactly as it was
        QVariantMap values;             // after a write, what each edited key now holds (absent: removed)
    };

    // The edits in order, read and written under the lock as one change; waits for the lock for at most
    // AtomicFile's bounded time.
    Outcome apply(const QList<Edit>& edits);
    // The same on a thread of the store's own, in the order asked, so that the caller never waits for
    // the lock; edits that wait meanwhile are written together. done runs on that thread.
    void applyLater(QList<Edit> edits, std::function<void(const Outcome&)> done);
    // Blocks until every change handed to applyLater so far is done.
    void waitForPendingChanges();

    // False when the value cannot be kept in a property list, the file cannot be read or cannot be written
    // in full (a full disk); the file is then exactly as it was. Setting an invalid QVariant removes the
    // key.
    bool setValue(const QString& key, const QVariant& value);
    bool removeValue(const QString& key);

    // A file that was read but is no store (garbage, another root, a truncated list) keeps its bytes in
    // a new file beside it whose name says when, then the store is emptied, all under the lock. None
    // when there was nothing to set aside; otherwise where the bytes now are, or why they could not be
    // kept (the file is then as it was, and a change keeps it aside before it writes).
    struct SetAside {
        std::optional<QString> keptAs;
        std::optional<QString> failure;
    };
    std::optional<SetAside> setAsideUnreadableStore();

    static QString defaultFilePath(const QString& domain);

private:
    struct Writer;

    QString m_domain;
    QString m_filePath;
    std::unique_ptr<Writer> m_writer;
};
