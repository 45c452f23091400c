/*
 * Tests UserDefaults, a per-domain key-value store kept in a property-list file, together with the
 * PropertyList reading and the AtomicFile locking it relies on. Each object is built from a domain
 * and, in most tests, an explicit file in a temporary folder. Writes wait on a hidden
 * ".<name>.lock" file beside the store, read what is on disk, apply the change and write through
 * temporary ".<name>.saving-" files. That is why a fresh object, or another process, reading the
 * same path sees every change. Cases cover type round trips, corrupt, foreign, unreadable or
 * non-regular stores, lock contention between threads and forked processes, a full volume in a
 * private mount namespace, and XML input whose values must survive being rewritten in binary form.
 */
#include "BinaryPropertyList.h"
#include "PrivateMounts.h"
#include "TestSupport.h"

#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/UserDefaults.h"

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTimeZone>

class UserDefaultsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Joins without normalising, so relative may hold a folder as in "blocker/domain.plist".
    QString path(const QString& relative) const { return m_dir.path() + '/' + relative; }

private Q_SLOTS:
    // m_dir is shared by all tests, and only visible files matching "domain.plist*" are removed.
    // QDir::Files without QDir::Hidden leaves the lock file and the hidden temporaries in place.
    void init() {
        for (const QString& name : QDir(m_dir.path()).entryList({"domain.plist*"}, QDir::Files))
            QFile::remove(path(name));
    }

    // "(unreadable)" can never equal content these tests write, so a missing file always fails a
    // byte comparison.
    static QByteArray bytesOf(const QString& file) {
        QFile stored(file);
        return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray("(unreadable)");
    }

    // Booleans stay Booleans and strings stay strings even when they look like numbers or "true",
    // while every integer, including int 1, comes back as LongLong.
    void typesStayApart_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::newRow("true") << QVariant(true) << int(QMetaType::Bool);
        QTest::newRow("false") << QVariant(false) << int(QMetaType::Bool);
        QTest::newRow("integer 1 is no Boolean") << QVariant(1) << int(QMetaType::LongLong);
        QTest::newRow("integer 0") << QVariant(qint64(0)) << int(QMetaType::LongLong);
        QTest::newRow("large integer") << QVariant(qint64(1) << 40) << int(QMetaType::LongLong);
        QTest::newRow("double") << QVariant(1.5) << int(QMetaType::Double);
        QTest::newRow("string true is no Boolean") << QVariant(QString("true")) << int(QMetaType::QString);
        QTest::newRow("numeric string") << QVariant(QString("42")) << int(QMetaType::QString);
        QTest::newRow("empty string") << QVariant(QString("")) << int(QMetaType::QString);
        // The length 10 is given so that the leading zero bytes are kept rather than ending the
        // literal.
        QTest::newRow("data") << QVariant(QByteArray("\x00\x01bookmark", 10)) << int(QMetaType::QByteArray);
        QTest::newRow("empty data") << QVariant(QByteArray()) << int(QMetaType::QByteArray);
        QTest::newRow("array") << QVariant(QVariantList{QString("/a"), true, qint64(3), QByteArray("x")})
                               << int(QMetaType::QVariantList);
        QTest::newRow("dictionary") << QVariant(QVariantMap{{"inner", QVariantList{1.25}}})
                                    << int(QMetaType::QVariantMap);
        QTest::newRow("date") << QVariant(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()))
                              << int(QMetaType::QDateTime);
    }
    void typesStayApart() {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        // Writing through one temporary object and reading through another makes the value pass
        // through the file.
        QVERIFY(UserDefaults("domain", path("domain.plist")).setValue("key", value));
        // A fresh object reads the file, not a cache.
        const QVariant read = UserDefaults("domain", path("domain.plist")).value("key");
        QCOMPARE(read.typeId(), type);
        // Integers are compared by value because their type changes to LongLong. Lists are
        // compared by size only because elements such as the integer may come back with another
        // type.
        if (type == QMetaType::LongLong)
            QCOMPARE(read.toLongLong(), value.toLongLong());
        else if (type == QMetaType::QVariantList)
            QCOMPARE(read.toList().size(), value.toList().size());
        else
            QCOMPARE(read, value);
    }

    void stringListBecomesAnArrayOfStrings() {
        UserDefaults defaults("domain", path("domain.plist"));
        QVERIFY(defaults.setValue("settings.excludedLeftoverPaths", QStringList{"/b", "/a"}));
        // The order "/b", "/a" is kept, so the array is not sorted.
        QCOMPARE(defaults.value("settings.excludedLeftoverPaths").toStringList(), (QStringList{"/b", "/a"}));
        QCOMPARE(defaults.value("settings.excludedLeftoverPaths").toList().first().typeId(),
                 int(QMetaType::QString));
    }

    // Without a path, the file is the generic config location plus "/<domain>.plist".
    void fileIsNamedAfterTheDomainInTheConfigFolder() {
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 "/com.brivane.Virur.plist";
        QVERIFY(expected.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        UserDefaults defaults("com.brivane.Virur");
        QCOMPARE(defaults.filePath(), expected);
        QVERIFY(defaults.setValue("settings.showSystemApps", true));
        const auto root = PropertyList::readFile(expected);
        QVERIFY(root);
        QCOMPARE(root->toMap().value("settings.showSystemApps"), QVariant(true));
        QVERIFY(QFile::remove(expected));
    }

    // Each write merges with what is on disk rather than with the object's own view. After first
    // and second alternate their writes, both see "a", "b" and "c".
    void objectsOfOneDomainKeepEachOthersWrites() {
        UserDefaults first("domain", path("domain.plist"));
        UserDefaults second("domain", path("domain.plist"));
        QVERIFY(first.setValue("a", 1));
        QVERIFY(second.setValue("b", QString("two")));
        QVERIFY(first.setValue("c", false));
        QCOMPARE(second.dictionaryRepresentation().keys(), (QStringList{"a", "b", "c"}));
        QVERIFY(second.removeValue("a"));
        QVERIFY(!first.contains("a"));
        QVERIFY(first.contains("c"));
        QCOMPARE(first.value("missing"), QVariant());
        // Setting an invalid QVariant removes the key, just as removeValue does.
        QVERIFY(first.setValue("b", QVariant()));
        QVERIFY(!second.contains("b"));
    }

    void corruptOrForeignFilesReadAsEmpty_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage") << QByteArray("not a property list at all");
        QTest::newRow("truncated binary")
            << PropertyList::writeBinary(QVariantMap{{"k", QString("v")}}).left(20);
        QTest::newRow("array root") << PropertyList::writeBinary(QVariantList{QString("k")});
        QTest::newRow("empty file") << QByteArray();
    }
    // A file that was read but holds no store reads as empty; the next write replaces it, after keeping
    // its bytes aside under a new name (an empty file has nothing to keep).
    void corruptOrForeignFilesReadAsEmpty() {
        // Each row is a file that exists but holds no dictionary at its root: garbage, a cut
        // binary list, an array root, or nothing at all.
        QFETCH(QByteArray, bytes);
        testsupport::writeFile(path("domain.plist"), bytes);
        UserDefaults defaults("domain", path("domain.plist"));
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
        QCOMPARE(defaults.value("k"), QVariant());
        QVERIFY(defaults.setValue("k", true));
        QCOMPARE(UserDefaults("domain", path("domain.plist")).dictionaryRepresentation(),
                 (QVariantMap{{"k", true}}));
        // Copies set aside are named "domain.plist.unreadable-" plus a suffix, and an empty file
        // gets none.
        const QStringList aside = QDir(m_dir.path()).entryList({"domain.plist.unreadable-*"}, QDir::Files);
        QCOMPARE(aside.size(), bytes.isEmpty() ? 0 : 1);
        if (!bytes.isEmpty())
            QCOMPARE(bytesOf(path(aside.first())), bytes);
        // A second bad file beside the first is kept under a name of its own.
        testsupport::writeFile(path("domain.plist"), "damaged again");
        QVERIFY(defaults.setValue("k", false));
        // Expected count: an empty first file gives 0 + 1 = 1 copy, any other gives 1 + 1 = 2.
        QCOMPARE(QDir(m_dir.path()).entryList({"domain.plist.unreadable-*"}, QDir::Files).size(),
                 bytes.isEmpty() ? 1 : 2);
    }

    // A file that was read but holds no store is set aside at once, under a name that says when and
    // that no file has, and the store starts empty; a store that reads, a missing or an empty file stay.
    void unreadableStoreIsSetAsideAtOnce_data() {
        // Rows cover a Latin-1 byte inside a UTF-8 document, an integer that overflows even an
        // unsigned 64-bit value, an empty entity reference and "+infinity", which does read. They
        // also cover an empty file and "(none)", which stands for no file at all.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("setAside");
        const QByteArray head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>settings.x</key>";
        QTest::newRow("garbage") << QByteArray("not a property list") << true;
        QTest::newRow("array root") << PropertyList::writeBinary(QVariantList{QString("k")}) << true;
        QTest::newRow("truncated binary")
            << PropertyList::writeBinary(QVariantMap{{"k", QString("v")}}).left(20) << true;
        QTest::newRow("Latin-1") << head + "<string>caf\xe9</string></dict></plist>" << true;
        QTest::newRow("integer of 2^64")
            << head + "<integer>18446744073709551616</integer></dict></plist>" << true;
        QTest::newRow("empty reference") << head + "<string>&;</string></dict></plist>" << true;
        QTest::newRow("infinity reads") << head + "<real>+infinity</real></dict></plist>" << false;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("no file") << QByteArray("(none)") << false;
    }
    void unreadableStoreIsSetAsideAtOnce() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, setAside);
        const QString file = path("domain.plist");
        if (bytes != "(none)")
            testsupport::writeFile(file, bytes);
        // Copies of earlier starts with the names this one would take first are never written over.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QStringList earlier;
        for (int second = 0; second < 3; ++second) {
            // Names for now and the next two seconds are taken in advance in the timestamp format
            // the store uses, so the set-aside copy must pick another name.
            earlier << file + ".unreadable-" + now.addSecs(second).toString("yyyy-MM-dd'T'HH-mm-ss'Z'");
            testsupport::writeFile(earlier.last(), "earlier copy");
        }
        UserDefaults defaults("domain", file);
        // Returns nothing when nothing was set aside. Otherwise it returns the name kept under, in
        // keptAs, and a failure message if any.
        const auto result = defaults.setAsideUnreadableStore();
        QCOMPARE(result.has_value(), setAside);
        for (const QString& copy : earlier)
            QCOMPARE(bytesOf(copy), QByteArray("earlier copy"));
        if (!setAside) {
            QCOMPARE(QFileInfo::exists(file), bytes != "(none)");
            if (bytes != "(none)")
                QCOMPARE(bytesOf(file), bytes);
            return;
        }
        QVERIFY(!result->failure);
        QVERIFY(result->keptAs);
        QVERIFY(!earlier.contains(*result->keptAs));
        // The name is the store's path, ".unreadable-", a UTC timestamp with dashes in the time,
        // and optionally "-<n>" when the plain name is taken.
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(file) +
                                    R"(\.unreadable-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ(-\d+)?$)")
                     .match(*result->keptAs)
                     .hasMatch(),
                 qPrintable(*result->keptAs));
        // The copy holds the original bytes exactly.
        QCOMPARE(bytesOf(*result->keptAs), bytes);
        // The store now reads as an empty one, so the next start sets nothing aside again.
        QCOMPARE(PropertyList::read(bytesOf(file)).value_or(QVariant()), QVariant(QVariantMap()));
        // After setting aside, the store holds an empty dictionary rather than being removed, so a
        // second call finds nothing to set aside.
        QVERIFY(!defaults.setAsideUnreadableStore());
    }

    // A store that is there but cannot be read is not taken for an empty one: the write is refused with
    // a reason and the file stays byte for byte. Run as "nobody", for whom mode 000 is unreadable.
    void unreadableStoreRefusesTheWrite_data() {
        // Three ways a store can be present yet unreadable: its mode, no free descriptor, or a
        // size over RegularFile::propertyListLimit.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // of the read, not of the lock
        QTest::newRow("mode 000") << "mode"
                                  << "permission to view";
        QTest::newRow("no descriptor left") << "descriptors"
                                            << "read: Too many open files";
        QTest::newRow("over the size limit") << "oversize"
                                             << "larger than a settings file can be";
    }
    void unreadableStoreRefusesTheWrite() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The folder is open to everyone and, under root, owned by the unprivileged account, so
        // the child can create, chmod and rewrite the store.
        testsupport::openToEveryone(dir.path());
        if (geteuid() == 0)
            testsupport::chownTree(dir.path(), testsupport::unprivilegedUid());
        const QString store = dir.filePath("domain.plist");
        const auto run = testsupport::runUnprivileged([&]() -> QByteArray {
            QVariantMap values{{"settings.deletionMode", QString("deleteImmediately")},
                               {"settings.hasCompletedOnboarding", true}};
            if (kind == "oversize")
                values.insert("padding", QByteArray(RegularFile::propertyListLimit + 1, 'x'));
            testsupport::writeFile(store, PropertyList::writeBinary(values));
            const QByteArray before = bytesOf(store);
            UserDefaults defaults("domain", store);
            std::vector<int> spare;
            if (kind == "mode")
                ::chmod(QFile::encodeName(store).constData(), 0);
            if (kind == "descriptors") {
                // All descriptors taken but one, which the lock takes: the store itself cannot be opened.
                const rlimit limit{64, 64};
                ::setrlimit(RLIMIT_NOFILE, &limit);
                // dup(0) fails once the table is full at 64, and closing one descriptor then
                // leaves exactly one free.
                for (int fd; (fd = ::dup(0)) >= 0;)
                    spare.push_back(fd);
                ::close(spare.back());
                spare.pop_back();
            }
            // apply takes a map of changes and returns an Outcome whose failure holds the reason
            // text when the write was refused.
            const UserDefaults::Outcome outcome = defaults.apply({{"settings.showSystemApps", true}});
            for (int fd : spare)
                ::close(fd);
            ::chmod(QFile::encodeName(store).constData(), 0600);
            // Descriptors are closed and mode 0600 is restored first so bytesOf can read the
            // store. The first line is "refused|written unchanged|changed <count>", where a count
            // of 1 means no copy was set aside; the reason follows on the next line.
            return QByteArray(outcome.failure ? "refused" : "written") + ' ' +
                   QByteArray(bytesOf(store) == before ? "unchanged" : "changed") + ' ' +
                   QByteArray::number(QDir(dir.path()).entryList({"domain.plist*"}, QDir::Files).size()) +
                   '\n' + outcome.failure.value_or(QString()).toUtf8();
        });
        QVERIFY(run);
        const QList<QByteArray> lines = run->split('\n');
        QCOMPARE(lines.first(), QByteArray("refused unchanged 1"));
        QVERIFY2(lines.last().contains(reason.toUtf8()), lines.last().constData());
    }

    // While another process keeps the lock, a change waits for it only so long, then fails and leaves
    // the store as it was; handed to the store's thread, it does not keep its caller waiting at all.
    void heldLockFailsInBoundedTime() {
        UserDefaults defaults("domain", path("domain.plist"));
        QVERIFY(defaults.setValue("kept", QString("yes")));
        const QByteArray before = bytesOf(path("domain.plist"));
        // The lock file is named after the store with a leading dot and ".lock".
        const testsupport::HeldLock held(path(".domain.plist.lock"));
        QVERIFY(held.isHeld());

        QElapsedTimer waited;
        waited.start();
        // apply waits for the lock only up to AtomicFile::lockWaitMilliseconds, then fails with a
        // message mentioning "locked".
        const UserDefaults::Outcome outcome = defaults.apply({{"k", true}});
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->contains("locked"), qPrintable(*outcome.failure));
        // Ten times the wait: catches only a wait without end.
        QVERIFY(waited.elapsed() < 10 * AtomicFile::lockWaitMilliseconds);
        QCOMPARE(bytesOf(path("domain.plist")), before);

        std::optional<UserDefaults::Outcome> later;
        QSemaphore done;
        waited.restart();
        // applyLater returns at once and calls back from the store's thread. The semaphore lets
        // this thread wait for that callback for up to ten times the lock wait.
        defaults.applyLater({{"k", true}}, [&](const UserDefaults::Outcome& result) {
            later = result;
            done.release();
        });
        // Returning in under half the lock wait shows the caller was not kept waiting.
        QVERIFY(waited.elapsed() < AtomicFile::lockWaitMilliseconds / 2);
        QVERIFY(done.tryAcquire(1, 10 * AtomicFile::lockWaitMilliseconds));
        QVERIFY(later && later->failure);
        QCOMPARE(bytesOf(path("domain.plist")), before);
    }

    // What is not a store reads as empty and is replaced by the next write, never written through: a
    // link to a FIFO or a folder is replaced itself. A link to a file still writes to that file.
    void whatIsNotAStoreIsReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a FIFO") << "link to fifo";
        QTest::newRow("link to a folder") << "link to folder";
        QTest::newRow("link to a file") << "link to file";
    }
    void whatIsNotAStoreIsReplaced() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString store = dir.filePath("domain.plist");
        const QString target = dir.filePath("target");
        // The FIFO is either the store itself or the target a link points to.
        if (kind.endsWith("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(kind == "fifo" ? store : target).constData(), 0644), 0);
        if (kind == "link to folder")
            testsupport::makeFolder(target);
        if (kind == "link to file")
            testsupport::writeFile(target, PropertyList::writeBinary(QVariantMap{{"old", 1}}));
        // Every "link" row replaces the store path with a link to the target.
        if (kind.startsWith("link"))
            QVERIFY(QFile::link(target, store));

        UserDefaults defaults("domain", store);
        const QVariantMap before = defaults.dictionaryRepresentation();
        QVERIFY(defaults.setValue("k", true));
        // Reading through a fresh object shows what reached the disk.
        const QVariantMap written = UserDefaults("domain", store).dictionaryRepresentation();
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(store).constData(), &st), 0);
        // A link to a regular property list is written through: the store stays a link, and the
        // old value is kept beside the new key.
        if (kind == "link to file") {
            QCOMPARE(before, (QVariantMap{{"old", qint64(1)}}));
            QCOMPARE(written, (QVariantMap{{"old", qint64(1)}, {"k", true}}));
            QVERIFY(S_ISLNK(st.st_mode));
            return;
        }
        // In every other case the store read as empty, and the write replaced it with a regular
        // file.
        QVERIFY(before.isEmpty());
        QCOMPARE(written, (QVariantMap{{"k", true}}));
        QVERIFY(S_ISREG(st.st_mode));
        if (kind == "link to fifo") {
            QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        }
        if (kind == "link to folder")
            QVERIFY(QDir(target).isEmpty());
    }

    // A write that cannot be encoded must leave the file byte for byte and no temporary behind.
    void failedWritesChangeNothing() {
        UserDefaults defaults("domain", path("domain.plist"));
        QVERIFY(defaults.setValue("kept", QString("yes")));
        const QByteArray before = [&] {
            QFile file(path("domain.plist"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // A URL has no property-list form.
        QVERIFY(!defaults.setValue("url", QUrl("file:///x")));
        QFile file(path("domain.plist"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // QDir::Hidden includes the lock file. Only it and the store may be present, with no
        // ".saving-" leftovers.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{".domain.plist.lock", "domain.plist"}));

        testsupport::writeFile(path("blocker"), "a file where a folder should be");
        UserDefaults unwritable("domain", path("blocker/domain.plist"));
        QVERIFY(!unwritable.setValue("k", true));
        QCOMPARE(unwritable.value("k"), QVariant());
    }

    // A write that the disk cannot take, in full or in part, fails and leaves the store exactly as it
    // was, with no temporary file behind. As "nobody", on a small volume in a namespace of its own.
    void fullDiskLeavesTheStoreAsItWas_data() {
        // Row "full" leaves 0 bytes free before the write and the other leaves 16 KiB, both on a
        // 256 KiB volume.
        QTest::addColumn<qint64>("leftRoom"); // bytes left free before the write
        QTest::newRow("full") << qint64(0);
        QTest::newRow("room for a part") << qint64(16 * 1024);
    }
    void fullDiskLeavesTheStoreAsItWas() {
        QFETCH(qint64, leftRoom);
        const QString volume = path("volume");
        testsupport::makeFolder(volume);
        testsupport::openToEveryone(volume);
        const auto run = testsupport::runInPrivateMounts({volume}, "size=256k", [&]() -> QByteArray {
            // The volume is handed to the unprivileged account and the process drops to it before
            // writing.
            if (::chown(QFile::encodeName(volume).constData(), testsupport::unprivilegedUid(),
                        testsupport::unprivilegedUid()) != 0 ||
                !testsupport::becomeUnprivileged())
                return "no account";
            UserDefaults defaults("domain", volume + "/domain.plist");
            if (!defaults.setValue("settings.showSystemApps", true) ||
                !defaults.setValue("kept", QString("yes")))
                return "first write failed";
            QFile store(volume + "/domain.plist");
            const QByteArray before = store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
            store.close();
            if (!testsupport::fillVolume(volume, leftRoom))
                return "not filled";
            QStringList paths; // distinct, so that the binary form cannot share them
            // About 2000 paths of some 30 characters each come to roughly 60 KB of strings, more
            // than the 16 KiB left.
            for (int i = 0; i < 2000; ++i)
                paths << QStringLiteral("/Applications/Some Tool %1.app").arg(i);
            const bool written = defaults.setValue("settings.excludedLeftoverPaths", paths);
            return QByteArray(written ? "written" : "failed") + '\n' +
                   QByteArray(store.open(QIODevice::ReadOnly) && store.readAll() == before ? "unchanged"
                                                                                           : "changed") +
                   '\n' + QDir(volume).entryList(QDir::Files | QDir::Hidden).join(',').toUtf8() + '\n' +
                   defaults.value("kept").toString().toUtf8() + ' ' +
                   QByteArray::number(defaults.value("settings.showSystemApps").toBool());
        });
        if (!run.available)
            QSKIP("no private mount namespace here");
        // Expected lines: the write failed; the store is unchanged; only the lock, the store and
        // the filler file are on the volume; and the earlier values still read back as "yes" and
        // 1.
        QCOMPARE(*run.output, QByteArray("failed\nunchanged\n.domain.plist.lock,domain.plist,filler\nyes 1"));
    }

    void temporaryFilesOfAKilledSaveGoAtTheNextSave() {
        testsupport::writeFile(path(".domain.plist.saving-k1ll3d"), "bplist00");
        testsupport::writeFile(path(".other.plist.saving-k1ll3d"), "another store's");
        QVERIFY(UserDefaults("domain", path("domain.plist")).setValue("k", true));
        QVERIFY(!QFileInfo::exists(path(".domain.plist.saving-k1ll3d")));
        QVERIFY(QFileInfo::exists(path(".other.plist.saving-k1ll3d")));
        QVERIFY(QFile::remove(path(".other.plist.saving-k1ll3d")));
    }

    // Two processes writing keys of their own at once: every write is there afterwards.
    void twoWritersKeepEachOthersChanges() {
        // Two forked children write 300 keys each under their own prefix, all against the same
        // file.
        const QString store = path("domain.plist");
        constexpr int writes = 300;
        QList<pid_t> writers;
        for (const char* prefix : {"first", "second"}) {
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                UserDefaults defaults("domain", store);
                bool written = true;
                // Every setValue runs even after a failure, and the child's exit status records
                // whether any failed.
                for (int i = 0; i < writes; ++i)
                    written = defaults.setValue(QString("%1.%2").arg(prefix).arg(i), i) && written;
                ::_exit(written ? 0 : 1);
            }
            writers << pid;
        }
        for (const pid_t pid : writers) {
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // All 600 keys present means no write lost another process's change.
        QCOMPARE(UserDefaults("domain", store).dictionaryRepresentation().size(), 2 * writes);
    }

    // Another process that saves back to back frees the lock only for moments; the bounded wait must
    // still get its turn, not fail as though the lock were never given up.
    void waitGetsItsTurnBetweenBackToBackSaves() {
        const QString store = path("domain.plist");
        QVERIFY(UserDefaults("domain", store).setValue("kept", true));
        const QByteArray lock = QFile::encodeName(path(".domain.plist.lock"));
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t saver = ::fork();
        QVERIFY(saver >= 0);
        if (saver == 0) {
            // The child takes the lock, then signals through the pipe that it holds it. It keeps
            // releasing and retaking the lock every 20 ms until it is killed.
            const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ::flock(fd, LOCK_EX);
            (void)!::write(ready[1], "x", 1);
            // Until killed: each save holds the lock for 20 ms and takes it again at once.
            for (;;) {
                ::usleep(20000);
                ::flock(fd, LOCK_UN);
                ::flock(fd, LOCK_EX);
            }
        }
        char byte = 0;
        // Waiting for that byte makes sure all three saves start while the lock is already busy.
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);
        ::close(ready[1]);
        // Asking again and again without waiting in line got a turn in fewer than half of such tries.
        int written = 0;
        // Each save uses a fresh object and needs its own turn at the lock within the bounded
        // wait.
        for (int i = 0; i < 3; ++i)
            written += UserDefaults("domain", store).setValue(QStringLiteral("k%1").arg(i), true) ? 1 : 0;
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        QCOMPARE(written, 3);
        QCOMPARE(UserDefaults("domain", store).value("k2").toBool(), true);
    }

    // Settings files in XML with a byte-order mark, or in UTF-16, keep every value through a change.
    void textEncodingsSurviveAChange_data() {
        QTest::addColumn<QByteArray>("file");
        // %1 takes the encoding name, and the array holds a non-ASCII path so that re-encoding is
        // exercised.
        const QString xml = QString::fromUtf8(
            "<?xml version=\"1.0\" encoding=\"%1\"?>\n<plist version=\"1.0\"><dict>"
            "<key>settings.deletionMode</key><string>deleteImmediately</string>"
            "<key>settings.showSystemApps</key><true/>"
            "<key>settings.excludedLeftoverPaths</key><array><string>/a/Caf\u00e9</string></array>"
            "</dict></plist>");
        const auto encode = [](const QString& text, QStringConverter::Encoding encoding, bool mark) {
            QStringEncoder encoder(encoding,
                                   mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            return QByteArray(encoder.encode(text));
        };
        // The UTF-8 byte-order mark is prepended by hand. The UTF-16 rows are made with
        // QStringEncoder, little-endian with a mark and big-endian without one.
        QTest::newRow("UTF-8 with a mark") << "\xEF\xBB\xBF" + xml.arg("UTF-8").toUtf8();
        QTest::newRow("UTF-16LE with a mark") << encode(xml.arg("UTF-16"), QStringConverter::Utf16LE, true);
        QTest::newRow("UTF-16BE") << encode(xml.arg("UTF-16"), QStringConverter::Utf16BE, false);
    }
    void textEncodingsSurviveAChange() {
        QFETCH(QByteArray, file);
        testsupport::writeFile(path("domain.plist"), file);
        UserDefaults defaults("domain", path("domain.plist"));
        // The values as first read become the expectation. After one change they must be the same
        // plus the new key, and nothing may be set aside.
        QVariantMap expected = defaults.dictionaryRepresentation();
        QCOMPARE(expected.value("settings.showSystemApps"), QVariant(true));
        QVERIFY(defaults.setValue("settings.hasCompletedOnboarding", true));
        expected.insert("settings.hasCompletedOnboarding", true);
        QCOMPARE(defaults.dictionaryRepresentation(), expected);
        QCOMPARE(QDir(m_dir.path()).entryList({"domain.plist.unreadable-*"}), QStringList());
    }

    // A change writes every other value back exactly as the reader gave it.
    void otherValuesAreRewrittenAsRead_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        const auto utc = [](int year, int month, int day, int hour, int minute, int ms = 0) {
            return QVariant(QDateTime(QDate(year, month, day), QTime(hour, minute, 0, ms), QTimeZone::utc()));
        };
        // The +02:00 offset is normalised to 10:00 UTC, and a date without a time reads as
        // midnight UTC.
        QTest::newRow("date with an offset")
            << QByteArray("<key>d</key><date>2024-05-06T12:00:00+02:00</date>") << "d" << utc(2024, 5, 6, 10, 0);
        QTest::newRow("date alone") << QByteArray("<key>d</key><date>2001-01-01</date>") << "d"
                                    << utc(2001, 1, 1, 0, 0);
        // The 250 ms fraction is kept, and a year past 2038 reads as given.
        QTest::newRow("fractional second") << QByteArray("<key>d</key><date>2024-05-06T12:00:00.250Z</date>")
                                           << "d" << utc(2024, 5, 6, 12, 0, 250);
        QTest::newRow("date after 2038") << QByteArray("<key>d</key><date>2100-06-01T12:30:00Z</date>") << "d"
                                         << utc(2100, 6, 1, 12, 30);
        // A carriage return inside a key reads as a line feed.
        QTest::newRow("CR in a key") << QByteArray("<key>a\rb</key><true/>") << "a\nb" << QVariant(true);
        // Base64 with padding in its middle still reads, to the three bytes this row expects.
        QTest::newRow("padding inside data")
            << QByteArray("<key>x</key><data>AA=BB</data>") << "x" << QVariant(QByteArray("\0\0\x41", 3));
        // A value above the signed 64-bit range reads as the largest quint64 rather than failing.
        QTest::newRow("integer above 2^63") << QByteArray("<key>n</key><integer>18446744073709551615</integer>")
                                            << "n" << QVariant(std::numeric_limits<quint64>::max());
    }
    void otherValuesAreRewrittenAsRead() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        testsupport::writeFile(path("domain.plist"),
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entry +
                                   "</dict></plist>");
        UserDefaults defaults("domain", path("domain.plist"));
        const QVariantMap before = defaults.dictionaryRepresentation();
        QCOMPARE(before.keys(), QStringList{key});
        QCOMPARE(before.value(key).typeId(), expected.typeId());
        QCOMPARE(before.value(key), expected);
        QVERIFY(defaults.setValue("settings.showSystemApps", true));
        // After the change the file is in binary form, so the checks below show the value survived
        // conversion from XML.
        QVERIFY(bytesOf(path("domain.plist")).startsWith("bplist00"));
        const QVariantMap after = defaults.dictionaryRepresentation();
        QCOMPARE(after.value(key).typeId(), expected.typeId());
        QCOMPARE(after.value(key), expected);
        // Only the original key and the new one are present.
        QCOMPARE(after.size(), 2);
    }

    // A value without a plain QVariant form, such as a UID of a keyed archive, is written back as it
    // was stored.
    void valuesWithoutAVariantFormAreKept() {
        // The file is built by hand so that it holds UID values, which have no plain QVariant
        // form, under "reference" and inside "nested".
        testsupport::BinaryPropertyList list;
        list.dictionary({{1, 2}, {3, 4}});
        list.asciiString("reference");
        list.raw(QByteArray("\x80\x07", 2));
        list.asciiString("nested");
        list.array({5});
        list.raw(QByteArray("\x80\x03", 2));
        testsupport::writeFile(path("domain.plist"), list.bytes());

        UserDefaults defaults("domain", path("domain.plist"));
        QVERIFY(defaults.setValue("settings.showSystemApps", true));
        // Removing a key that is not there still reports success.
        QVERIFY(defaults.removeValue("nested.missing"));
        QVERIFY(defaults.setValue("settings.deletionMode", QString("deleteImmediately")));
        QCOMPARE(defaults.value("settings.showSystemApps"), QVariant(true));

        const QByteArray stored = bytesOf(path("domain.plist"));
        // The raw bytes of both UIDs must still be in the file after three rewrites.
        QVERIFY(stored.contains(QByteArray("\x80\x07", 2)) && stored.contains(QByteArray("\x80\x03", 2)));
        const QVariantMap read = PropertyList::read(stored).value_or(QVariant()).toMap();
        QCOMPARE(read.value("reference"), QVariant::fromValue(PropertyList::Uid{7}));
        QCOMPARE(read.value("nested").toList(), QVariantList{QVariant::fromValue(PropertyList::Uid{3})});
        // The four keys are "reference", "nested" and the two settings written above.
        QCOMPARE(read.size(), 4);
    }
};

BV_TEST_MAIN(UserDefaultsTest)
#include "tst_UserDefaults.moc"
