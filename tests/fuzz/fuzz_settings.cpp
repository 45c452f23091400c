// The settings store on a file of any content: reading it, setting an unreadable one aside and changing
// it. Afterwards the store is a dictionary, and nothing that was read is lost: a file that held no store
// is in the copy set aside, byte for byte.

#include "FuzzChecks.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In memory where there is such a folder: every change syncs its file, on a disk that is slow.
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                    ? QStringLiteral("/dev/shm/bv-fuzz-settings-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/bv-fuzz-settings-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("fuzz.plist"));
    const QByteArray bytes = fuzz::bytesOf(data, size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fuzz::broken("the fixture could not be written");
    }
    const auto read = PropertyList::read(bytes);
    const bool store = bytes.isEmpty() || (read && read->typeId() == QMetaType::QVariantMap);
    {
        UserDefaults defaults(QStringLiteral("fuzz"), path);
        const QVariantMap before = defaults.dictionaryRepresentation();
        const auto setAside = defaults.setAsideUnreadableStore();
        if (setAside.has_value() == store)
            fuzz::broken("a store was set aside, or a file that is none was not");
        if (setAside && setAside->failure)
            fuzz::broken("an unreadable store could not be set aside");
        if (setAside) {
            QFile copy(*setAside->keptAs);
            if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != bytes)
                fuzz::broken("the copy set aside differs from the file");
        }
        if (!defaults.setValue(QStringLiteral("settings.deletionMode"), QStringLiteral("moveToTrash")))
            fuzz::broken("a change of a readable store failed");
        QVariantMap after = defaults.dictionaryRepresentation();
        if (after.take(QStringLiteral("settings.deletionMode")) != QStringLiteral("moveToTrash"))
            fuzz::broken("the change was not kept");
        QVariantMap expected = setAside ? QVariantMap() : before;
        expected.remove(QStringLiteral("settings.deletionMode"));
        if (!fuzz::same(after, expected))
            fuzz::broken("a change lost or altered another value");
    }
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
    return 0;
}
