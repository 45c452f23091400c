/*
 * Tests for the application scan cache, which saves the scanned list as a JSON array in one file
 * under the generic data location and loads it back as cached entries. The tests cover the round
 * trip of every field, the date numbers, and strict decoding, where a single bad value, an
 * oversized file or a file that is not regular yields an empty list. They also cover staleness
 * against each bundle's modification time, and saves that fail without touching the old file or
 * that clear away leftover temporary files. `init` deletes the cache file before every test, so
 * each one begins as a first run.
 */
#include "PrivateMounts.h"
#include "TestSupport.h"

#include "model/AppScanCache.h"
#include "model/InstalledApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Builds a fixed footprint from the path alone, so a footprint that is written and read back can
// be compared with a freshly built one for the same path.
AppRemovalFootprint footprintFor(const QString& path) {
    return {path, {"Tool"}, {"com.example.tool"}, {}, {"Tool"}, {path + "/Contents/PlugIns/A.appex"},
            {},   {"tool"}};
}

// Makes an entry whose name comes from the bundle's file name without its extension and whose
// bundle ID is "com.example." plus that name; "/nowhere/Alpha.app" gives "Alpha" and
// "com.example.Alpha". Version and install date default to absent, and size defaults to -1.
InstalledApp app(const QString& path, std::optional<QString> version = std::nullopt,
                 std::optional<QDateTime> installedAt = std::nullopt, qint64 size = -1) {
    InstalledApp app;
    app.id = path;
    app.name = QFileInfo(path).completeBaseName();
    app.bundleID = "com.example." + app.name;
    app.path = QUrl::fromLocalFile(path);
    app.version = version;
    app.size = size;
    app.installedAt = installedAt;
    app.removalFootprint = footprintFor(path);
    return app;
}

// A valid entry as the writer makes it, to be spoiled by the data rows.
QJsonObject entry() {
    return QJsonObject{{"path", "/Applications/Tool.app"},
                       {"name", "Tool"},
                       {"bundleID", "com.example.tool"},
                       {"size", 1024},
                       {"isAppleApp", false},
                       {"removalFootprint", footprintFor("/Applications/Tool.app").toJson()}};
}

// Sets both the access time and the modification time, down to the nanosecond. A failing QCOMPARE
// here returns only from this helper, but it still marks the test as failed.
void setModificationTime(const QString& path, qint64 seconds, long nanoseconds) {
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

class AppScanCacheTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The path the cache is expected to use, built on its own so the tests can check that
    // `cacheURL` points here.
    static QString cacheFile() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               "/Brivane Virur/app-scan-cache.json";
    }

private Q_SLOTS:
    // Also removes the FIFO left by the FIFO data row, so the next test can write a regular file
    // again.
    void init() { QFile::remove(cacheFile()); }

    void firstRunIsEmptyAndSaveWritesTheList() {
        const AppScanCache cache;
        QVERIFY(cache.load().isEmpty());
        QCOMPARE(cache.cacheURL()->toLocalFile(), cacheFile());
        QVERIFY(QFileInfo(cacheFile()).path().endsWith("/Brivane Virur"));

        const QString bundle = m_dir.path() + "/Zeta.app";
        testsupport::makeFolder(bundle);
        const QDateTime installed(QDate(2024, 3, 5), QTime(12, 34, 56, 789), QTimeZone::utc());
        // The "/./" in the path checks that the saved path is cleaned (compared with `bundle`
        // below), while the footprint keeps the path it was built from.
        InstalledApp withEverything = app(m_dir.path() + "/./Zeta.app", "2.1", installed, 123456789);
        withEverything.isAppleApp = true;
        cache.save({withEverything, app("/nowhere/Alpha.app")});

        QFile file(cacheFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // JSON writing escapes each "/" as "\/", so the cleaned path has to appear in that form;
        // the next line checks that no value begins with an unescaped "/".
        QVERIFY(written.contains(QByteArray("\"path\":\"" + bundle.toUtf8().replace("/", "\\/") + '"')));
        QVERIFY(!written.contains("\":\"/"));
        const QJsonArray array = QJsonDocument::fromJson(written).array();
        QCOMPARE(array.size(), 2);
        const QJsonObject first = array.at(0).toObject();
        QCOMPARE(first.value("path").toString(), bundle);
        // Dates are written as seconds from the reference date: 2024-03-05 12:34:56.789 UTC is
        // 1709642096.789 seconds from the epoch, and subtracting 978307200 gives 731334896.789.
        QCOMPARE(first.value("installedAt").toDouble(), 731334896.789);
        // The modification date is written only because Zeta.app exists on disk; Alpha.app does
        // not, so its entry lacks the key.
        QVERIFY(first.contains("bundleModificationDate"));
        const QJsonObject second = array.at(1).toObject();
        // Absent optionals are left out of the entry rather than written as null.
        for (const char* key : {"version", "installedAt", "bundleModificationDate"})
            QVERIFY2(!second.contains(key), key);
        // An unknown size is kept as -1 and not dropped.
        QCOMPARE(second.value("size").toInteger(), -1);

        const QList<CachedApp> read = cache.load();
        QCOMPARE(read.size(), 2);
        QCOMPARE(read[0].path, bundle);
        QCOMPARE(read[0].name, "Zeta");
        QCOMPARE(read[0].bundleID, "com.example.Zeta");
        QCOMPARE(read[0].version, "2.1");
        QCOMPARE(read[0].size, 123456789);
        QCOMPARE(read[0].installedAt, installed);
        QCOMPARE(read[0].isAppleApp, true);
        QCOMPARE(read[0].removalFootprint, footprintFor(m_dir.path() + "/./Zeta.app"));
        QCOMPARE(read[0].bundleModificationDate, CachedApp::contentModificationDate(bundle));
        QVERIFY(!read[0].isStale());
        QCOMPARE(read[1].version, std::nullopt);
        QCOMPARE(read[1].installedAt, std::nullopt);
        QCOMPARE(read[1].bundleModificationDate, std::nullopt);
        QCOMPARE(read[1].size, -1);
        // With no stored modification date, an entry always counts as stale.
        QVERIFY(read[1].isStale());

        cache.save({});
        // The file is closed and reopened so the next read sees the newly written file rather than
        // the old handle's contents.
        QVERIFY(file.seek(0));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An empty list is written as an empty array, not as an empty file.
        QCOMPARE(file.readAll(), "[]");
    }

    void dateNumbersRoundTrip_data() {
        QTest::addColumn<qint64>("msecs");
        // This row is 2001-01-01 UTC itself, which should round-trip to the number 0.
        QTest::newRow("reference date") << qint64(978307200000);
        QTest::newRow("fraction") << qint64(1709642096789);
        // A date one millisecond after 2000-01-01 is before the reference date, so its number is
        // negative.
        QTest::newRow("before the reference date") << qint64(946684800001);
        QTest::newRow("odd milliseconds") << qint64(1234567890123);
    }
    void dateNumbersRoundTrip() {
        QFETCH(qint64, msecs);
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
        // The number goes through real compact JSON text, so any precision lost in writing or
        // parsing the double would show up in the comparison.
        const QJsonDocument written(QJsonArray{CachedApp::dateNumber(date)});
        const double read =
            QJsonDocument::fromJson(written.toJson(QJsonDocument::Compact)).array().at(0).toDouble();
        QCOMPARE(CachedApp::fromDateNumber(read), date);
    }

    void anyDecodingFaultEmptiesTheWholeCache_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries");
        // Puts a valid entry beside a spoiled copy. An undefined value removes the key and any
        // other value replaces it. An expected count of 0 therefore means that one bad entry
        // discards the good one as well.
        const auto with = [](const char* key, const QJsonValue& value) {
            QJsonObject spoiled = entry();
            if (value.isUndefined())
                spoiled.remove(key);
            else
                spoiled.insert(key, value);
            return QJsonDocument(QJsonArray{entry(), spoiled}).toJson();
        };
        QJsonObject footprint = entry().value("removalFootprint").toObject();
        footprint.remove("matchTokens");
        // The first four rows are tolerated: an unknown key, a null optional and a size of -1 all
        // load both entries.
        QTest::newRow("valid") << with("size", 1024) << 2;
        QTest::newRow("extra key") << with("somethingNew", "x") << 2;
        QTest::newRow("null optional") << with("version", QJsonValue::Null) << 2;
        QTest::newRow("negative size") << with("size", -1) << 2;
        QTest::newRow("no isAppleApp") << with("isAppleApp", QJsonValue::Undefined) << 0;
        QTest::newRow("no path") << with("path", QJsonValue::Undefined) << 0;
        QTest::newRow("fractional size") << with("size", 1.5) << 0;
        QTest::newRow("size as text") << with("size", "1024") << 0;
        QTest::newRow("name not a string") << with("name", 3) << 0;
        QTest::newRow("version not a string") << with("version", 3) << 0;
        QTest::newRow("date as text") << with("installedAt", "2024-01-01") << 0;
        QTest::newRow("date out of range") << with("bundleModificationDate", 1e300) << 0;
        QTest::newRow("isAppleApp as number") << with("isAppleApp", 0) << 0;
        // The footprint is checked just as strictly: dropping its `matchTokens` key rejects the
        // whole file.
        QTest::newRow("footprint without a key") << with("removalFootprint", footprint) << 0;
        QTest::newRow("single object") << QJsonDocument(entry()).toJson() << 0;
        QTest::newRow("element not an object") << QByteArray("[1]") << 0;
        QTest::newRow("truncated") << with("size", 1024).chopped(5) << 0;
        QTest::newRow("not JSON") << QByteArray("\x00\xff garbage", 10) << 0;
        QTest::newRow("empty file") << QByteArray() << 0;
        // The cache path is made a named pipe, so loading must neither block on it nor read from
        // it.
        QTest::newRow("FIFO") << QByteArray() << 0;
    }
    void anyDecodingFaultEmptiesTheWholeCache() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        if (QString(QTest::currentDataTag()) == "FIFO")
            QCOMPARE(::mkfifo(QFile::encodeName(cacheFile()).constData(), 0600), 0);
        else
            testsupport::writeFile(cacheFile(), bytes);
        QCOMPARE(AppScanCache().load().size(), entries);
    }

    // A cache past what a large catalogue needs is ignored whole, read in one pass without building a
    // document of it, and written anew by the next save.
    void oversizedCachesAreIgnored_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("sparseSize"); // a file of that many bytes without data, when not 0
        QTest::addColumn<int>("entries");
        // A single compact entry with the array brackets stripped, ready to be joined by commas.
        const QByteArray one = QJsonDocument(QJsonArray{entry()}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        const auto repeated = [](const QByteArray& element, qsizetype count) {
            QByteArray text = "[";
            // Reserves the whole text up front: each element plus its comma, plus the two
            // brackets.
            text.reserve(count * (element.size() + 1) + 2);
            for (qsizetype i = 0; i < count; ++i) {
                if (i)
                    text += ',';
                text += element;
            }
            return QByteArray(text + ']');
        };
        // Exactly `maximumEntries` copies still load; one more than that empties the cache.
        QTest::newRow("the largest catalogue") << repeated(one, AppScanCache::maximumEntries) << qsizetype(0)
                                               << int(AppScanCache::maximumEntries);
        QTest::newRow("one application more")
            << repeated(one, AppScanCache::maximumEntries + 1) << qsizetype(0) << 0;
        // Values too small to reach the byte limit still trip the value-count limit.
        QTest::newRow("small values") << repeated("0", AppScanCache::maximumValues + 1) << qsizetype(0) << 0;
        // Values nested inside a record count towards the limit too, even though the array holds
        // only one element.
        QTest::newRow("small values in a record")
            << QByteArray("[{\"a\":" + repeated("0", AppScanCache::maximumValues) + "}]") << qsizetype(0) << 0;
        // A sparse file one byte past `maximumBytes` tests the size check by itself, without
        // writing that much data.
        QTest::newRow("past the size") << QByteArray() << AppScanCache::maximumBytes + 1 << 0;
    }
    void oversizedCachesAreIgnored() {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, sparseSize);
        QFETCH(int, entries);
        testsupport::writeFile(cacheFile(), bytes);
        if (sparseSize)
            QVERIFY(QFile::resize(cacheFile(), sparseSize));
        const testsupport::PeakMemory peak;
        QCOMPARE(AppScanCache().load().size(), entries);
        if (entries == 0) {
            // Nothing but the file's bytes: a document of millions of values would take ten times them.
            QVERIFY2(peak.growth() < 2 * bytes.size() + 16 * 1024 * 1024, qPrintable(QString::number(peak.growth())));
            // After an ignored cache, a save must replace it, and what it writes must load again.
            QVERIFY(AppScanCache().save({app("/nowhere/Alpha.app")}));
            QCOMPARE(AppScanCache().load().size(), 1);
        }
    }

    void staleness_data() {
        QTest::addColumn<bool>("cachedDate");
        QTest::addColumn<int>(
            "change"); // 0 none, 1 another nanosecond-level date, 2 another second, 3 removed
        QTest::addColumn<bool>("stale");
        QTest::newRow("unchanged") << true << 0 << false;
        QTest::newRow("modified a second later") << true << 2 << true;
        QTest::newRow("modified a millisecond later") << true << 1 << true;
        QTest::newRow("removed") << true << 3 << true;
        QTest::newRow("no cached date") << false << 0 << true;
    }
    void staleness() {
        QFETCH(bool, cachedDate);
        QFETCH(int, change);
        QFETCH(bool, stale);
        const QString bundle = m_dir.path() + "/" + QTest::currentDataTag() + ".app";
        testsupport::makeFolder(bundle);
        // The bundle's time is fixed at 1700000000 seconds plus 123456789 nanoseconds before
        // saving, so the stored date is known.
        setModificationTime(bundle, 1700000000, 123456789);
        AppScanCache().save({app(bundle)});
        QList<CachedApp> read = AppScanCache().load();
        QCOMPARE(read.size(), 1);
        // Dropping the stored date makes the entry stale even when the bundle is unchanged.
        if (!cachedDate)
            read[0].bundleModificationDate.reset();
        // Change 1 moves the time by 1000000 ns, which is 1 ms. Its row must be stale, so the
        // comparison is finer than whole seconds.
        if (change == 1)
            setModificationTime(bundle, 1700000000, 124456789);
        else if (change == 2)
            setModificationTime(bundle, 1700000001, 123456789);
        else if (change == 3)
            QVERIFY(QDir(bundle).removeRecursively());
        QCOMPARE(read[0].isStale(), stale);
    }

    void failedWriteKeepsTheOldFile() {
        AppScanCache().save({app("/Applications/Old.app")});
        QFile file(cacheFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // Lets the unprivileged account read the old cache file; the folder below is then left
        // without write permission for anyone.
        testsupport::openToEveryone(cacheFile());
        const QString folder = QFileInfo(cacheFile()).path();
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
        const auto done = testsupport::runUnprivileged([] {
            return QByteArray(AppScanCache().save({app("/Applications/New.app")}) ? "saved" : "failed");
        });
        // Write permission comes back before the checks, so a failed check does not leave a folder
        // that later tests and the temporary cleanup cannot write to.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
        // The expected answer depends on whether the test runs as root. Either way the file must
        // keep its old bytes, and only the lock and the cache file may be in the folder, so no
        // temporary file is left behind.
        QCOMPARE(done, QByteArray(::geteuid() == 0 ? "failed" : "saved"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{".app-scan-cache.json.lock", "app-scan-cache.json"}));
    }

    // A full disk fails the save and leaves the old file exactly as it was, with no temporary file
    // behind. As "nobody", on a small volume of its own in a namespace where the machine is read-only.
    void fullDiskKeepsTheOldFile() {
        // Only the cache's folder is remounted, as a 64 KB volume inside a private mount
        // namespace.
        const QString folder = QFileInfo(AppScanCache().cacheURL()->toLocalFile()).path();
        const auto run = testsupport::runInPrivateMounts({folder}, "size=64k", [&]() -> QByteArray {
            // The folder goes to the unprivileged account, which then runs the rest, so root's
            // reserved space cannot let the save through. The early returns show up as a mismatch
            // in the final comparison.
            if (::chown(QFile::encodeName(folder).constData(), testsupport::unprivilegedUid(),
                        testsupport::unprivilegedUid()) != 0 ||
                !testsupport::becomeUnprivileged())
                return "no account";
            const AppScanCache cache;
            if (!cache.save({app("/Applications/Old.app")}))
                return "first save failed";
            QFile file(cacheFile());
            const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            file.close();
            // Room for part of the new list only.
            if (!testsupport::fillVolume(folder, 12 * 1024))
                return "not filled";
            SharedApps many;
            for (int i = 0; i < 200; ++i)
                many << app("/Applications/New" + QString::number(i) + ".app", "1.0");
            const bool saved = cache.save(many);
            QByteArray listing = QDir(folder).entryList(QDir::Files | QDir::Hidden).join(',').toUtf8();
            // The result is packed as lines: save outcome, whether the old bytes survived, the
            // folder listing, and how many entries load afterwards.
            return QByteArray(saved ? "saved" : "failed") + '\n' +
                   QByteArray(file.open(QIODevice::ReadOnly) && file.readAll() == before ? "unchanged"
                                                                                         : "changed") +
                   '\n' + listing + '\n' + QByteArray::number(cache.load().size());
        });
        // Without mount namespaces there is no output to compare, so the test is skipped rather
        // than failed.
        if (!run.available)
            QSKIP("no private mount namespace here");
        // The filler stays, but no temporary file may remain, and the old single entry still
        // loads.
        QCOMPARE(*run.output,
                 QByteArray("failed\nunchanged\n.app-scan-cache.json.lock,app-scan-cache.json,filler\n1"));
    }

    void temporaryFilesOfAKilledSaveGoAtTheNextSave() {
        const QString folder = QFileInfo(AppScanCache().cacheURL()->toLocalFile()).path();
        // Files named like a save's temporaries, one half written and one empty, stand for saves
        // that were killed.
        testsupport::writeFile(folder + "/.app-scan-cache.json.saving-k1ll3d", "[{\"half");
        testsupport::writeFile(folder + "/.app-scan-cache.json.saving-0ther", "");
        testsupport::writeFile(folder + "/unrelated", "kept");
        // The next save removes every ".saving-" leftover but not the unrelated file.
        QVERIFY(AppScanCache().save({app("/Applications/Tool.app")}));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{".app-scan-cache.json.lock", "app-scan-cache.json", "unrelated"}));
        QCOMPARE(AppScanCache().load().size(), 1);
        // Deleted so that listings in later tests see only the cache's own files.
        QFile::remove(folder + "/unrelated");
    }
};

BV_TEST_MAIN(AppScanCacheTest)
#include "tst_AppScanCache.moc"
