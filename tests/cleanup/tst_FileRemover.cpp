/*
 * Tests FileRemover's trash and delete runs: the order of items, a folder absorbing its own
 * contents, progress fractions, reclaimed sizes, failure reasons, rules for volumes and Trash
 * folders, refused system paths, and link handling. Each test builds files under a temporary
 * folder that init empties, makes a subject with remover() and drives it with run(), which waits
 * for the coroutine and records progress. Tests that need another account, a private mount
 * namespace or a jail run their body in a testsupport helper. They read the outcome back as
 * compact JSON from encode(), sometimes followed by extra newline-separated lines.
 */
#include "PrivateMounts.h"
#include "TestSupport.h"

#include "cleanup/DefaultFileAccessMetadataReader.h"
#include "cleanup/FileRemover.h"
#include "cleanup/PermissionManager.h"
#include "platform/Bookmark.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One call of the progress callback: the fraction done so far and the file name of the item just
// handled.
struct Progress {
    double fraction;
    QString name;
};

QUrl file(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// Keeps the order of the urls, so a test can compare the order in which items succeeded.
QStringList paths(const QList<QUrl>& urls) {
    QStringList result;
    for (const QUrl& url : urls)
        result << url.toLocalFile();
    return result;
}

// Flattens a result into one JSON line that a helper process can return. Failures become [path,
// reason] pairs, and the reclaimed size goes as a decimal string that readers turn back with
// toLongLong.
QByteArray encode(const RemovalResult& result) {
    QJsonArray failed;
    for (const RemovalFailure& failure : result.failed)
        failed.append(QJsonArray{failure.url.toLocalFile(), failure.reason});
    return QJsonDocument(QJsonObject{{"succeeded", QJsonArray::fromStringList(paths(result.succeeded))},
                                     {"failed", failed},
                                     {"reclaimed", QString::number(result.reclaimedSize)}})
        .toJson(QJsonDocument::Compact);
}

void chownTo(const QString& path, uid_t uid) {
    // lchown changes a link itself, not its target, and sets the group to the same number as the
    // user. A failing QVERIFY2 returns only from this helper, so the calling test carries on.
    QVERIFY2(::lchown(QFile::encodeName(path).constData(), uid, uid) == 0, qPrintable(path));
}

} // namespace

// Every test works under m_dir. init clears it before each test function and each data row.
class FileRemoverTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& relative) const { return m_dir.path() + '/' + relative; }

    // The inspector is told that the home folder is "<dir>/home". The size calculator is fresh for
    // each call, and no permission manager is used unless one is given.
    FileRemover remover(std::shared_ptr<PermissionManager> permissionManager = nullptr) const {
        const UninstallAccessInspector inspector(
            std::make_shared<DefaultFileAccessMetadataReader>(file(m_dir.path() + "/home")));
        return FileRemover(std::make_shared<SizeCalculator>(), permissionManager, inspector);
    }

    // Waits for the run's task while the event loop keeps turning. When progress is wanted, each
    // callback is checked to arrive on the application's main thread. A failing QCOMPARE there
    // returns only from the lambda.
    static RemovalResult run(FileRemover& remover, bool deleting, const QList<QUrl>& urls,
                             QList<Progress>* progress = nullptr) {
        FileRemover::ProgressCallback callback;
        if (progress)
            callback = [progress](double fraction, const QString& name) {
                QCOMPARE(QThread::currentThread(), qApp->thread());
                progress->append({fraction, name});
            };
        return QCoro::waitFor(deleting ? remover.deleteItems(urls, callback)
                                       : remover.trashItems(urls, callback));
    }

private Q_SLOTS:
    // Removing and re-creating the folder, rather than only creating it, gives each row an empty
    // tree even when the previous row left files behind.
    void init() { QVERIFY(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path())); }

    // Trashing goes shortest path first and deleting goes longest first, with equal lengths
    // ordered ascending for trash and descending for delete. Items inside another given item
    // collapse into it, and two spellings of one path count once. "s/dir2" is no child of "s/dir",
    // so both go, and the longer "s/dir2" (6 characters) goes first.
    void orderNestingAndProgress_data() {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("removed");

        // "s/aa" is shorter than "s/bbbbbbbbbb"; "s/x1" and "s/x2" are of equal length.
        const QStringList lengths{"s/aa", "s/bbbbbbbbbb"};
        QTest::newRow("trash: shorter first") << false << QStringList{"s/bbbbbbbbbb", "s/aa"} << lengths;
        QTest::newRow("delete: longer first") << true << lengths << QStringList{"s/bbbbbbbbbb", "s/aa"};
        QTest::newRow("trash: equal lengths ascending")
            << false << QStringList{"s/x2", "s/x1"} << QStringList{"s/x1", "s/x2"};
        QTest::newRow("delete: equal lengths descending")
            << true << QStringList{"s/x1", "s/x2"} << QStringList{"s/x2", "s/x1"};
        QTest::newRow("delete: folder wins over its content")
            << true << QStringList{"s/dir/inner/file", "s/dir", "s/dir/inner"} << QStringList{"s/dir"};
        QTest::newRow("trash: folder wins over its content")
            << false << QStringList{"s/dir/inner", "s/dir"} << QStringList{"s/dir"};
        QTest::newRow("same item twice, one with a slash")
            << true << QStringList{"s/aa/", "s/./aa"} << QStringList{"s/aa"};
        QTest::newRow("sibling with a common prefix survives")
            << true << QStringList{"s/dir", "s/dir2"} << QStringList{"s/dir2", "s/dir"};
    }
    void orderNestingAndProgress() {
        QFETCH(bool, deleting);
        QFETCH(QStringList, given);
        QFETCH(QStringList, removed);
        // Every item that any row names is created, so each row removes real files, and
        // "s/outside" must survive every row.
        for (const char* item : {"s/aa", "s/bbbbbbbbbb", "s/x1", "s/x2", "s/dir2"})
            testsupport::writeFile(path(item), "data");
        testsupport::writeFile(path("s/dir/inner/file"), QByteArray(10000, 'x'));
        testsupport::writeFile(path("s/outside"), "kept");

        QList<QUrl> urls;
        for (const QString& item : given)
            urls << file(path(item));
        QStringList expected;
        for (const QString& item : removed)
            expected << path(item);

        FileRemover subject = remover();
        QList<Progress> progress;
        const RemovalResult result = run(subject, deleting, urls, &progress);
        QCOMPARE(paths(result.succeeded), expected);
        QVERIFY(result.failed.isEmpty());
        // There is one report per item actually removed, with fraction (i + 1) / n. With two
        // removed items the fractions are 0.5 then 1.0, each carrying that item's file name.
        QCOMPARE(progress.size(), removed.size());
        for (int i = 0; i < progress.size(); ++i) {
            QCOMPARE(progress[i].fraction, double(i + 1) / removed.size());
            QCOMPARE(progress[i].name, QFileInfo(expected[i]).fileName());
        }
        for (const QString& item : expected)
            QVERIFY2(!QFileInfo::exists(item) && !QFileInfo(item).isSymLink(), qPrintable(item));
        QVERIFY(QFileInfo::exists(path("s/outside")));
    }

    void threeItemsReportThirds() {
        for (const char* item : {"a", "b", "c"})
            testsupport::writeFile(path(item), "x");
        FileRemover subject = remover();
        QList<Progress> progress;
        run(subject, true, {file(path("a")), file(path("b")), file(path("c"))}, &progress);
        QCOMPARE(progress.size(), 3);
        // QCOMPARE compares doubles fuzzily, so 1.0 / 3 matches whatever the remover computes for
        // one item out of three.
        QCOMPARE(progress[0].fraction, 1.0 / 3);
        QCOMPARE(progress[1].fraction, 2.0 / 3);
        QCOMPARE(progress[2].fraction, 1.0);
    }

    // The reclaimed figure is what the run removed: items are measured as they are when removed, not as
    // an earlier search found them, and a deletion that stopped part of the way counts what went.
    void reclaimedIsWhatTheRunRemoved() {
        testsupport::writeFile(path("Tool.app/Contents/MacOS/Tool"), QByteArray(70000, 'x'));
        testsupport::writeFile(path("cache/a"), QByteArray(9000, 'y'));
        const auto calculator = std::make_shared<SizeCalculator>();
        const UninstallAccessInspector inspector(
            std::make_shared<DefaultFileAccessMetadataReader>(file(m_dir.path() + "/home")));
        // The calculator measures "cache" here, before 900000 more bytes are added. The trash run
        // below must still report the larger size measured afterwards, so an earlier measurement
        // must not be reused.
        QVERIFY(calculator->size(file(path("cache"))).result() > 0);
        testsupport::writeFile(path("cache/grown"), QByteArray(900000, 'z'));
        const qint64 bundle = SizeCalculator::computeSize(path("Tool.app"));
        const qint64 cache = SizeCalculator::computeSize(path("cache"));
        QVERIFY(bundle > 0 && cache > 900000);

        FileRemover subject(calculator, nullptr, inspector);
        const RemovalResult trashed = run(subject, false, {file(path("Tool.app")), file(path("cache"))});
        QCOMPARE(trashed.failed.size(), 0);
        QCOMPARE(trashed.reclaimedSize, bundle + cache);

        // As "nobody", whose folder's contents go but whose folder stays, as its parent is root's.
        const uid_t nobody = testsupport::unprivilegedUid();
        // The tree's files belong to nobody while "parent" stays root's. The helper can therefore
        // empty the tree but cannot remove the tree folder, which gives exactly one failure.
        testsupport::writeFile(path("parent/tree/one"), QByteArray(50000, 'a'));
        testsupport::writeFile(path("parent/tree/sub/two"), QByteArray(30000, 'b'));
        testsupport::chownTree(path("parent/tree"), nobody);
        testsupport::openToEveryone(path("parent"));
        const qint64 tree = SizeCalculator::computeSize(path("parent/tree"));
        const auto answer = testsupport::runUnprivileged([&] {
            FileRemover unprivileged = remover();
            return encode(run(unprivileged, true, {file(path("parent/tree"))}));
        });
        QVERIFY(answer);
        const QJsonObject result = QJsonDocument::fromJson(*answer).object();
        QCOMPARE(result["failed"].toArray().size(), 1);
        QVERIFY(QDir(path("parent/tree")).isEmpty());
        // Even though the deletion stopped partway, the reclaimed figure equals everything the
        // tree measured beforehand, because all of its contents went.
        QCOMPARE(result["reclaimed"].toString().toLongLong(), tree);
    }

    // Deleting an item that holds another volume's mount fails before anything is removed, naming the
    // mounted folder; every file is still there and nothing counts as reclaimed.
    void deletionStaysOnTheItemsOwnVolume() {
        const QString item = path("volume/Tool.app");
        const QString mounted = item + "/Contents/Resources/Disk";
        const auto run =
            testsupport::actOnItemHoldingAMount(path("volume"), item, mounted, [&]() -> QByteArray {
                FileRemover subject = remover();
                // A local named `run` hides the member function inside this lambda, hence
                // `this->run`.
                return encode(this->run(subject, true, {file(item)}));
            });
        if (!run.available)
            QSKIP("no private mount namespace here");
        QVERIFY(run.output);
        const QList<QByteArray> lines = run.output->split('\n');
        // The helper returns the encoded result followed by two lines of its own, which are
        // compared with the values it is expected to print.
        QCOMPARE(lines.size(), 3);
        const QJsonObject result = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(result["succeeded"].toArray(), QJsonArray());
        const QJsonArray failed = result["failed"].toArray();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0].toArray()[1].toString(),
                 "“" + item + "” holds “" + mounted +
                     "”, where another volume is mounted, so nothing was removed.");
        QCOMPARE(result["reclaimed"].toString(), QString("0"));
        QCOMPARE(lines[1], QByteArray("5"));
        QCOMPARE(lines[2], QByteArray("2"));
    }

    // An item the user removed meanwhile is done, not a failure; it frees nothing in this run.
    void missingItemCountsAsRemoved() {
        testsupport::writeFile(path("present"), QByteArray(5000, 'x'));
        const qint64 present = SizeCalculator::computeSize(path("present"));
        // Each pass rewrites "present", because the previous pass removed it. "gone" is never
        // created.
        for (const bool deleting : {true, false}) {
            testsupport::writeFile(path("present"), QByteArray(5000, 'x'));
            FileRemover subject = remover();
            QList<Progress> progress;
            const RemovalResult result = run(subject, deleting, {file(path("gone")), file(path("present"))},
                                             &progress);
            QStringList removed = paths(result.succeeded);
            // Sorted, because trash and delete order the two items differently.
            removed.sort();
            QCOMPARE(removed, (QStringList{path("gone"), path("present")}));
            QVERIFY(result.failed.isEmpty());
            // The missing item succeeds but adds nothing, so the reclaimed figure is only the size
            // of "present".
            QCOMPARE(result.reclaimedSize, present);
            QCOMPARE(progress.size(), 2);
        }
    }

    void trashGoesToTheUsersTrashAndMakesTheDataFolder() {
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        const QString dataHome = path("fresh/data");
        // The data folder does not exist yet, so the run has to create the Trash under it. The
        // working directory is moved into the test folder, so a Trash written relative to it would
        // show up as path("files"), which the last check rules out.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));

        testsupport::writeFile(path("Tool.app/Contents/Info.plist"), "plist");
        FileRemover subject = remover();
        const RemovalResult result = run(subject, false, {file(path("Tool.app"))});

        // The environment and working directory are restored before any check, because a failing
        // QCOMPARE returns at once and would otherwise leave them changed for later tests.
        QDir::setCurrent(previous);
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(paths(result.succeeded), QStringList{path("Tool.app")});
        QVERIFY(!QFileInfo::exists(path("Tool.app")));
        QVERIFY(QFileInfo::exists(dataHome + "/Trash/files/Tool.app/Contents/Info.plist"));
        QVERIFY(!QFileInfo::exists(path("files")));
    }

    // A Trash folder the user may not change fails the item with the Trash named as the cause.
    void readOnlyTrashIsNamed() {
        const uid_t nobody = testsupport::unprivilegedUid();
        testsupport::writeFile(path("home/Library/Preferences/item.plist"), "x");
        testsupport::makeFolder(path("home/.local/share/Trash/files"));
        testsupport::makeFolder(path("home/.local/share/Trash/info"));
        testsupport::chownTree(path("home"), nobody);
        testsupport::openToEveryone(path("home"));
        // Mode 0500 leaves the Trash "files" folder readable and enterable but not writable, even
        // for its owner, nobody.
        QCOMPARE(::chmod(QFile::encodeName(path("home/.local/share/Trash/files")).constData(), 0500), 0);
        const QList<QUrl> targets{file(path("home/Library/Preferences/item.plist"))};
        const auto answer = testsupport::runUnprivileged([&] {
            qputenv("HOME", QFile::encodeName(path("home")));
            qputenv("XDG_DATA_HOME", QFile::encodeName(path("home/.local/share")));
            FileRemover subject = remover();
            return encode(run(subject, false, targets));
        });
        QVERIFY(answer);
        const QJsonArray failed = QJsonDocument::fromJson(*answer).object()["failed"].toArray();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0].toArray()[1].toString(),
                 "“item.plist” couldn’t be moved to the Trash: you don’t have permission to change the Trash "
                 "folder “" +
                     path("home/.local/share/Trash/files") + "”.");
        QVERIFY(QFileInfo::exists(path("home/Library/Preferences/item.plist")));
        // An empty info folder shows that a failed move leaves no trash record behind.
        QVERIFY(QDir(path("home/.local/share/Trash/info")).isEmpty());
    }

    // An item on a volume of its own goes to the user's own Trash there; a ".Trash-uid" that another
    // account made is never used. As "nobody", on a small volume in a namespace of its own.
    void otherVolumeTrash_data() {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("the user's Trash is made") << false;
        QTest::newRow("a foreign .Trash-uid fails the item") << true;
    }
    void otherVolumeTrash() {
        QFETCH(bool, foreign);
        const uid_t nobody = testsupport::unprivilegedUid();
        testsupport::makeFolder(path("home/.local/share"));
        testsupport::chownTree(path("home"), nobody);
        testsupport::makeFolder(path("volume"));
        // The name follows the ".Trash-<uid>" form for nobody's uid. In the foreign row, root
        // makes it world-writable but still owns it.
        const QString own = path("volume/.Trash-") + QString::number(nobody);
        const QString item = path("volume/doc.txt");
        const auto mounted =
            testsupport::runInPrivateMounts({path("volume")}, "size=1m", [&]() -> QByteArray {
                testsupport::writeFile(item, "mine");
                if (::chown(QFile::encodeName(path("volume")).constData(), nobody, nobody) != 0 ||
                    ::chown(QFile::encodeName(item).constData(), nobody, nobody) != 0)
                    return "no chown";
                if (foreign) {
                    testsupport::makeFolder(own);
                    ::chmod(QFile::encodeName(own).constData(), 0777);
                }
                // Everything before this runs as root, which is what lets the foreign folder
                // belong to another account. The run itself happens as nobody.
                if (!testsupport::becomeUnprivileged())
                    return "no account";
                qputenv("HOME", QFile::encodeName(path("home")));
                qputenv("XDG_DATA_HOME", QFile::encodeName(path("home/.local/share")));
                FileRemover subject = remover();
                const QByteArray result = encode(run(subject, false, {file(item)}));
                return result + '\n' + QByteArray::number(QFileInfo::exists(own + "/files/doc.txt")) + '\n' +
                       QDir(own)
                           .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                           .join(',')
                           .toUtf8();
            });
        if (!mounted.available)
            QSKIP("no private mount namespace here");
        QVERIFY(mounted.output);
        const QList<QByteArray> lines = mounted.output->split('\n');
        QCOMPARE(lines.size(), 3);
        const QJsonObject result = QJsonDocument::fromJson(lines[0]).object();
        // In the own row, the Trash folder is created on the volume and the item lands inside it.
        if (!foreign) {
            QCOMPARE(result["succeeded"].toArray(), QJsonArray{item});
            QCOMPARE(lines[1], QByteArray("1"));
            return;
        }
        QCOMPARE(result["succeeded"].toArray(), QJsonArray());
        QCOMPARE(result["failed"].toArray().first().toArray()[1].toString(),
                 "“" + own + "” is not a folder of nobody, so nothing was moved to the Trash.");
        QCOMPARE(lines[1], QByteArray("0"));
        // In the foreign row, the refused folder is left empty, because the remover writes nothing
        // into it.
        QCOMPARE(lines[2], QByteArray());
    }

    // The main thread goes on serving events while a large tree is deleted: the removal runs on the
    // background pool. Sizes are known beforehand, so the run spends its time removing.
    void removalLeavesTheMainThreadFree() {
        for (int folder = 0; folder < 100; ++folder) {
            const QString dir = path("big/d" + QString::number(folder));
            testsupport::makeFolder(dir);
            // 100 folders of 400 empty files make 40,000 entries, enough for the deletion to take
            // several milliseconds of removal work.
            for (int i = 0; i < 400; ++i) {
                const int fd = ::open(QFile::encodeName(dir + "/f" + QString::number(i)).constData(),
                                      O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                QVERIFY(fd >= 0);
                ::close(fd);
            }
        }
        auto sizes = std::make_shared<SizeCalculator>();
        // Sizing through the same calculator the remover uses is what makes the sizes known
        // beforehand.
        QFuture<qint64> sizing = sizes->size(file(path("big")));
        sizing.waitForFinished();
        const UninstallAccessInspector inspector(
            std::make_shared<DefaultFileAccessMetadataReader>(file(m_dir.path() + "/home")));
        FileRemover subject(sizes, nullptr, inspector);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(1);
        // The 1 ms timer fires only while the main thread serves events during waitFor. Three
        // ticks or more therefore show that the removal did not block that thread.
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        const RemovalResult result = QCoro::waitFor(subject.deleteItems({file(path("big"))}));
        timer.stop();
        QCOMPARE(result.succeeded.size(), 1);
        QVERIFY(!QFileInfo::exists(path("big")));
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    }

    void emptyRunStillStartsAndStopsLibraryAccess() {
        auto defaults = std::make_shared<UserDefaults>("test", path("defaults.plist"));
        // In direct mode the manager needs no bookmark. The two permissionChanged signals counted
        // below come from the run starting and then stopping library access, even with no items.
        auto manager = std::make_shared<PermissionManager>(defaults, "bookmark", AccessModeOverride::direct,
                                                           path("home"));
        QSignalSpy changes(manager.get(), &PermissionManager::permissionChanged);
        FileRemover subject = remover(manager);
        QList<Progress> progress;
        const RemovalResult result = run(subject, true, {}, &progress);
        QCOMPARE(result, RemovalResult::empty());
        QVERIFY(progress.isEmpty());
        QCOMPARE(changes.size(), 2);
        QVERIFY(manager->hasLibraryAccess());
    }

    void bookmarkAccessIsOffAfterEveryRun() {
        testsupport::makeFolder(path("home/Library"));
        auto defaults = std::make_shared<UserDefaults>("test", path("defaults.plist"));
        // A bookmark for home/Library is stored under the key the manager reads, so in bookmark
        // mode it begins with access on, as the next two checks confirm.
        defaults->setValue("bookmark", Bookmark::create(file(path("home/Library"))).data);
        auto manager = std::make_shared<PermissionManager>(
            defaults, "bookmark", AccessModeOverride::securityScopedBookmarks, path("home"));
        QVERIFY(manager->hasLibraryAccess());
        QVERIFY(manager->isAccessingScopedResource());

        testsupport::writeFile(path("home/Library/Caches/com.tool/file"), "x");
        FileRemover subject = remover(manager);
        const RemovalResult result = run(subject, true, {file(path("home/Library/Caches/com.tool"))});
        QCOMPARE(result.succeeded.size(), 1);
        // After the run, access and the scoped resource are both off, but the manager still knows
        // the Library URL.
        QVERIFY(!manager->hasLibraryAccess());
        QVERIFY(!manager->isAccessingScopedResource());
        QCOMPARE(manager->libraryURL(), file(path("home/Library")));
    }

    // Runs as "nobody", so the kernel itself refuses: the item's folder belongs to root.
    void permissionDenialGetsTheInspectorsReason_data() {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("delete") << true;
        QTest::newRow("trash") << false;
    }
    void permissionDenialGetsTheInspectorsReason() {
        QFETCH(bool, deleting);
        const uid_t nobody = testsupport::unprivilegedUid();
        testsupport::writeFile(path("Applications/Tool.app/Contents/Info.plist"), "plist");
        testsupport::writeFile(path("home/Library/Caches/com.tool/cache.db"), "cache");
        testsupport::writeFile(path("home/Library/Logs/com.tool/log.txt"), "log");
        testsupport::makeFolder(path("home/.local/share"));
        for (const char* item :
             {"Applications/Tool.app/Contents/Info.plist", "home/Library/Caches/com.tool/cache.db",
              "home/Library/Logs/com.tool/log.txt", "home/.local/share"})
            testsupport::openToEveryone(path(item));
        // home/Library, home/Library/Caches and Applications stay root's. The cache folder's
        // contents can therefore go, but not the cache folder itself, and nothing of the app can
        // go at all. The Logs chain belongs to nobody, so that item is removable.
        for (const char* item :
             {"home/Library/Caches/com.tool", "home/Library/Caches/com.tool/cache.db", "home/Library/Logs",
              "home/Library/Logs/com.tool", "home/Library/Logs/com.tool/log.txt", "home", "home/.local",
              "home/.local/share"})
            chownTo(path(item), nobody);
        // The group name is looked up because the expected reason names root's group, and that
        // name differs between systems.
        const QString rootGroup = QString::fromLocal8Bit(getgrgid(0)->gr_name);

        // Measured while the files are still there, since the reclaimed figure is compared with
        // these sizes.
        const qint64 logSize = SizeCalculator::computeSize(path("home/Library/Logs/com.tool"));
        const qint64 cacheSize = SizeCalculator::computeSize(path("home/Library/Caches/com.tool"));
        QVERIFY(logSize > 0 && cacheSize > 0);
        const QList<QUrl> targets{file(path("Applications/Tool.app")),
                                  file(path("home/Library/Caches/com.tool")),
                                  file(path("home/Library/Logs/com.tool"))};
        const auto answer = testsupport::runUnprivileged([&] {
            qputenv("HOME", QFile::encodeName(path("home")));
            qputenv("XDG_DATA_HOME", QFile::encodeName(path("home/.local/share")));
            FileRemover subject = remover();
            return encode(run(subject, deleting, targets));
        });
        QVERIFY(answer);
        const QJsonObject result = QJsonDocument::fromJson(*answer).object();
        QCOMPARE(result["succeeded"].toArray(), QJsonArray{path("home/Library/Logs/com.tool")});
        const QJsonArray failed = result["failed"].toArray();
        QCOMPARE(failed.size(), 2);
        QMap<QString, QString> reasons;
        for (const auto& entry : failed)
            reasons.insert(entry.toArray()[0].toString(), entry.toArray()[1].toString());
        QCOMPARE(reasons.value(path("Applications/Tool.app")),
                 "Permission denied: Owned by root:" + rootGroup +
                     ". Enable Admin Helper in Settings to remove protected apps.");
        QCOMPARE(reasons.value(path("home/Library/Caches/com.tool")),
                 "Permission denied: You don’t have permission to change “com.tool”.");
        QVERIFY(QFileInfo::exists(path("Applications/Tool.app/Contents/Info.plist")));
        QVERIFY(QFileInfo::exists(path("home/Library/Caches/com.tool")));
        QVERIFY(!QFileInfo::exists(path("home/Library/Logs/com.tool")));
        // Deleting empties the cache folder that its root-owned parent keeps; that much was reclaimed.
        QCOMPARE(QFileInfo::exists(path("home/Library/Caches/com.tool/cache.db")), !deleting);
        QCOMPARE(result["reclaimed"].toString().toLongLong(), logSize + (deleting ? cacheSize : 0));
    }

    // As "nobody" in a jail whose files are all theirs: a path that got through would remove the jail's
    // "/", "/etc" or home folder. Each is refused and the jail stays as it was.
    void refusedPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // Each path is refused before anything is touched. "/usr/../tmp/" is resolved to "/tmp"
        // first, and HOME set to "/srv/me" in the jail makes that folder and its Library
        // protected.
        const QString system = QStringLiteral("“%1” is a system folder and is never removed.");
        const QString relative = QStringLiteral("“%1” is not an absolute path, so nothing was removed.");
        QTest::newRow("empty") << ""
                               << "No path was given, so nothing was removed.";
        QTest::newRow("dot") << "." << relative.arg(".");
        QTest::newRow("relative") << "home/user" << relative.arg("home/user");
        QTest::newRow("root") << "/" << system.arg("/");
        QTest::newRow("etc") << "/etc" << system.arg("/etc");
        QTest::newRow("tmp by dot-dot") << "/usr/../tmp/" << system.arg("/tmp");
        QTest::newRow("the home folder") << "/home/user"
                                         << "“/home/user” is a home folder and is never removed.";
        QTest::newRow("a home elsewhere") << "/srv/me"
                                          << "“/srv/me” is a home folder and is never removed.";
        QTest::newRow("its Library")
            << "/srv/me/Library"
            << "“/srv/me/Library” is the Library folder of a home folder and is never "
               "removed.";
    }
    void refusedPaths() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        // Building and entering the jail needs root, so other runs skip.
        if (::geteuid() != 0)
            QSKIP("the jail needs root");
        const QString jail = m_dir.path() + "/jail";
        for (const char* item :
             {"keep", "etc/hosts", "tmp/x", "home/user/Documents/x", "srv/me/Library/Caches/x"})
            testsupport::writeFile(jail + '/' + item, "x");
        testsupport::chownTree(jail, testsupport::unprivilegedUid());
        // Every entry under the jail, hidden ones included and sorted. Any file removed or added
        // by a refused call changes this list.
        const auto inventory = [&] {
            QStringList entries;
            QDirIterator it(jail, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                entries << it.next();
            entries.sort();
            return entries;
        };
        const QStringList before = inventory();
        const auto answer = testsupport::runJailed(jail, [&] {
            qputenv("HOME", "/srv/me");
            qputenv("XDG_DATA_HOME", "/srv/me/.local/share");
            QByteArray reasons;
            // Both static entry points are tried on the same path, and both must return the same
            // reason. "removed" is written only when no error came back.
            for (const auto& error : {FileRemover::removeItem(path), FileRemover::moveItemToTrash(path)})
                reasons += (error ? error->localizedDescription.toUtf8() : QByteArray("removed")) + '\n';
            return reasons;
        });
        QVERIFY(answer);
        QCOMPARE(QString::fromUtf8(*answer), reason + '\n' + reason + '\n');
        QCOMPARE(inventory(), before);
    }

    // Standardizing would turn the path of any URL into a local file: such an item fails instead.
    void urlThatIsNoLocalFileFails_data() {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("delete") << true;
        QTest::newRow("trash") << false;
    }
    void urlThatIsNoLocalFileFails() {
        QFETCH(bool, deleting);
        testsupport::writeFile(path("doc.txt"), "x");
        testsupport::writeFile(path("other.txt"), "x");
        QUrl web(QStringLiteral("https://example.com"));
        // Only the scheme differs from a local file, so a remover that looked at the path alone
        // would remove doc.txt.
        web.setPath(path("doc.txt"));
        FileRemover subject = remover();
        QList<Progress> progress;
        const RemovalResult result = run(subject, deleting, {web, file(path("other.txt"))}, &progress);
        QCOMPARE(paths(result.succeeded), QStringList{path("other.txt")});
        QCOMPARE(result.failed.size(), 1);
        QCOMPARE(result.failed[0].url, web);
        QCOMPARE(result.failed[0].reason,
                 "“" + web.toDisplayString() + "” is not a file on this computer, so nothing was removed.");
        QVERIFY(QFileInfo::exists(path("doc.txt")));
        // The failed item reports no progress, so only "other.txt" is counted.
        QCOMPARE(progress.size(), 1);
    }

    // The user's own link above an item is followed, the item itself never: a link goes as a link.
    void linksAreTheUsersOwn() {
        testsupport::writeFile(path("real/Caches/item/file"), "x");
        testsupport::writeFile(path("target/keep"), "x");
        // "Library" is a link to "real", so the first item is reached through a link above it.
        // "real/Caches/shortcut" is itself a link to "target", whose contents must survive.
        QVERIFY(QFile::link(path("real"), path("Library")));
        QVERIFY(QFile::link(path("target"), path("real/Caches/shortcut")));
        FileRemover subject = remover();
        const RemovalResult result =
            run(subject, true, {file(path("Library/Caches/item")), file(path("Library/Caches/shortcut"))});
        QCOMPARE(result.succeeded.size(), 2);
        QVERIFY(!QFileInfo::exists(path("real/Caches/item")));
        // The shortcut must be gone as a link. Its target's file is checked just below.
        QVERIFY(!QFileInfo(path("real/Caches/shortcut")).isSymLink());
        QVERIFY(QFileInfo::exists(path("target/keep")));
    }

    void deepTreeUnderALowDescriptorLimit() {
        const uid_t nobody = testsupport::unprivilegedUid();
        // A chain 3000 folders deep, owned by nobody, far deeper than the 64 descriptors allowed
        // below. A removal that kept one descriptor open for each level would run out long before
        // the bottom.
        testsupport::makeDeepTree(path("owned/deep"), 3000, nobody);
        chownTo(path("owned"), nobody);
        testsupport::openToEveryone(path("owned"));
        const auto answer = testsupport::runUnprivileged([&]() -> QByteArray {
            const rlimit limit{64, 64};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return "no limit";
            const auto error = FileRemover::removeItem(path("owned/deep"));
            return error ? error->localizedDescription.toUtf8() : QByteArray("removed");
        });
        QVERIFY(answer);
        QCOMPARE(*answer, QByteArray("removed"));
        QVERIFY(!QFileInfo::exists(path("owned/deep")));
    }
};

BV_TEST_MAIN(FileRemoverTest)
#include "tst_FileRemover.moc"
