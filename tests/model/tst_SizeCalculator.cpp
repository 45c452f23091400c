/*
 * Tests SizeCalculator, which measures the disk space a file or folder takes. The helpers read a
 * path's allocated bytes with lstat and ask a calculator's future for a URL's size, and
 * makeDeepTree builds trees too deep for ordinary paths. The slots fix what a walk counts: visible
 * files and links at their own size, but not hidden entries, mounted volumes or undecodable names.
 * They also cover unreadable folders, huge listings, great depth, many threads and a low open-file
 * limit, and how size() answers from a per-round cache while computeSize and measure read the disk
 * afresh.
 */
#include "PrivateMounts.h"
#include "TestSupport.h"

#include "model/SizeCalculator.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>

#include <QtConcurrent>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat reports a link's own blocks instead of its target's; st_blocks counts 512-byte units, and
// -1 marks a path that could not be read.
qint64 allocated(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// result() waits for the calculator's future.
qint64 sizeOf(SizeCalculator& calculator, const QString& path) {
    return calculator.size(QUrl::fromLocalFile(path)).result();
}

// A chain of depth folders named "d" below root, made by descriptors since its paths are far longer
// than a path may be. Level i holds a file of i % 7 * 1000 + 1 bytes; from level branchAt a second
// chain "e" of 40 levels with one file at its end goes off. Returns the allocated bytes of all files.
qint64 makeDeepTree(const QString& root, int depth, int branchAt) {
    qint64 total = 0;
    // Creates a new file (O_EXCL fails if it exists), writes it fully and adds its allocated bytes
    // from fstat to total; a short write returns false and adds nothing.
    const auto addFile = [&total](int folder, const char* name, qsizetype bytes) {
        const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const QByteArray data(bytes, 'x');
        const bool written = fd >= 0 && ::write(fd, data.constData(), size_t(bytes)) == bytes;
        struct stat st;
        if (written && ::fstat(fd, &st) == 0)
            total += qint64(st.st_blocks) * 512;
        if (fd >= 0)
            ::close(fd);
        return written;
    };
    // Makes and opens the child folder and closes the parent in every case, so a chain holds one
    // descriptor at a time; returns -1 when either step fails.
    const auto descend = [](int folder, const char* name) {
        const int child = ::mkdirat(folder, name, 0755) == 0
                              ? ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : -1;
        ::close(folder);
        return child;
    };
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < depth; ++level) {
        // Level 0 gets 1 byte, level 6 gets 6001 and level 7 starts again at 1.
        if (!addFile(fd, "f", level % 7 * 1000 + 1))
            return -1;
        if (level == branchAt) {
            // A duplicate, since descend closes the descriptor it is handed and the main chain
            // still needs fd.
            int branch = ::dup(fd);
            for (int i = 0; branch >= 0 && i < 40; ++i)
                branch = descend(branch, "e");
            if (branch < 0 || !addFile(branch, "end", 5000))
                return -1;
            ::close(branch);
        }
        fd = descend(fd, "d");
    }
    if (fd < 0)
        return -1;
    ::close(fd);
    // Only file blocks are summed; the folders' own blocks are left out.
    return total;
}

} // namespace

class SizeCalculatorTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& relative) const { return m_dir.path() + '/' + relative; }

private Q_SLOTS:
    // A one-byte file takes at least a 512-byte block, and the measure is that allocation, not the
    // length.
    void fileMeasuresItsAllocatedSize() {
        testsupport::writeFile(path("one-byte"), "x");
        SizeCalculator calculator;
        QVERIFY(allocated(path("one-byte")) >= 512);
        QCOMPARE(sizeOf(calculator, path("one-byte")), allocated(path("one-byte")));
    }

    void folderSumsVisibleFilesAtAnyDepth() {
        testsupport::writeFile(path("Tool.app/Contents/Info.plist"), QByteArray(5000, 'a'));
        testsupport::writeFile(path("Tool.app/Contents/MacOS/Tool"), QByteArray(70000, 'b'));
        testsupport::writeFile(path("Tool.app/Contents/.hidden"), QByteArray(9000, 'c'));
        testsupport::writeFile(path("Tool.app/.hiddenFolder/inside"), QByteArray(9000, 'd'));
        testsupport::makeFolder(path("Tool.app/Contents/Empty"));
        QVERIFY(QFile::link(path("Tool.app/Contents/MacOS"), path("Tool.app/Contents/LinkToMacOS")));
        QVERIFY(QFile::link(path("Tool.app"), path("Tool.app/Contents/loop")));

        // The hidden file, the hidden folder and the empty folder add nothing, folders add no
        // blocks of their own, and each link adds only its own allocation: the walk neither
        // follows loop back into Tool.app nor counts MacOS twice.
        const qint64 expected = allocated(path("Tool.app/Contents/Info.plist")) +
                                allocated(path("Tool.app/Contents/MacOS/Tool")) +
                                allocated(path("Tool.app/Contents/LinkToMacOS")) +
                                allocated(path("Tool.app/Contents/loop"));
        SizeCalculator calculator;
        QCOMPARE(sizeOf(calculator, path("Tool.app")), expected);
    }

    void emptyAndHiddenOnlyFoldersMeasureZero() {
        testsupport::makeFolder(path("empty"));
        testsupport::makeFolder(path("onlyEmpty/a/b"));
        testsupport::writeFile(path("onlyHidden/.secret"), QByteArray(4096, 'x'));
        SizeCalculator calculator;
        QCOMPARE(sizeOf(calculator, path("empty")), 0);
        QCOMPARE(sizeOf(calculator, path("onlyEmpty")), 0);
        QCOMPARE(sizeOf(calculator, path("onlyHidden")), 0);
    }

    void unreadableSubfolderIsPassedOver() {
        testsupport::writeFile(path("mixed/readable/file"), QByteArray(8000, 'x'));
        testsupport::writeFile(path("mixed/locked/file"), QByteArray(8000, 'y'));
        testsupport::writeFile(path("mixed/after"), QByteArray(3000, 'z'));
        testsupport::openToEveryone(path("mixed/readable/file"));
        testsupport::openToEveryone(path("mixed/after"));
        // The folder grants nothing beyond its owner, who becomes root when the test runs as root.
        // The expected sum leaves locked/file out but still counts after, so the walk goes on past
        // the failure.
        QVERIFY(QFile::setPermissions(path("mixed/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (geteuid() == 0)
            QVERIFY(::chown(QFile::encodeName(path("mixed/locked")).constData(), 0, 0) == 0);

        const auto measured = testsupport::runUnprivileged(
            [&] { return QByteArray::number(SizeCalculator::computeSize(path("mixed"))); });
        QVERIFY(measured);
        QCOMPARE(measured->toLongLong(),
                 allocated(path("mixed/readable/file")) + allocated(path("mixed/after")));
    }

    // Within a round repeated requests are answered from the cache, whatever happened on disk; a new
    // round, or a fresh measurement, sees the disk as it is now.
    void cacheKeysOnStandardizedPathWithinARound() {
        testsupport::writeFile(path("Caches/Tool/data"), QByteArray(10000, 'x'));
        SizeCalculator calculator;
        // The first request goes through ".."; the second, without it, hits the same cache entry
        // and ignores the 100000 bytes added in between.
        const qint64 first = sizeOf(calculator, path("Caches/Tool/../Tool"));
        QVERIFY(first > 0);
        testsupport::writeFile(path("Caches/Tool/more"), QByteArray(100000, 'y'));
        QCOMPARE(sizeOf(calculator, path("Caches/Tool")), first);
        // A missing path measures 0, and that 0 stays cached after the file appears.
        QCOMPARE(sizeOf(calculator, path("missing")), 0);
        testsupport::writeFile(path("missing"), QByteArray(10000, 'z'));
        QCOMPARE(sizeOf(calculator, path("missing")), 0);

        // startRound empties the cache; computeSize reads the disk directly, and 90000 leaves
        // margin below the 100000 bytes added.
        calculator.startRound();
        const qint64 grown = SizeCalculator::computeSize(path("Caches/Tool"));
        QVERIFY(grown > first + 90000);
        // A trailing slash keys the same entry as the path without it.
        QCOMPARE(sizeOf(calculator, path("Caches/Tool/")), grown);
        QCOMPARE(sizeOf(calculator, path("missing")), allocated(path("missing")));

        // A fresh measurement is remembered for the rest of the round.
        QVERIFY(QDir(path("Caches/Tool")).removeRecursively());
        QCOMPARE(sizeOf(calculator, path("Caches/Tool")), grown);
        // measure reads the disk again, finds the folder gone and replaces the cached value.
        QCOMPARE(calculator.measure(QUrl::fromLocalFile(path("Caches/Tool"))).result(), 0);
        QCOMPARE(sizeOf(calculator, path("Caches/Tool")), 0);
    }

    // As "du -x": a volume mounted inside the item is not counted, although a bind mount of a folder of
    // the same volume has the item's device.
    void mountedVolumesAreNotCounted() {
        const QString item = path("volume/Tool.app");
        // The callback measures the item while a volume is mounted inside it and returns that size
        // next to the sum of the item's own three files.
        const auto run = testsupport::actOnItemHoldingAMount(
            path("volume"), item, item + "/Contents/Mounted", [&]() -> QByteArray {
                const qint64 own = allocated(item + "/Contents/Info.plist") +
                                   allocated(item + "/Contents/MacOS/Tool") + allocated(item + "/z-last");
                return QByteArray::number(SizeCalculator::computeSize(item)) + ' ' + QByteArray::number(own);
            });
        if (!run.available)
            QSKIP("no private mount namespace here");
        QVERIFY(run.output);
        const QList<QByteArray> lines = run.output->split('\n');
        // The first line must hold two equal, positive sizes: nothing from the mount was counted.
        QCOMPARE(lines.size(), 3);
        const QList<QByteArray> sizes = lines[0].split(' ');
        QCOMPARE(sizes.size(), 2);
        QVERIFY(sizes[1].toLongLong() > 0);
        QCOMPARE(sizes[0], sizes[1]);
        QCOMPARE(lines[1], QByteArray("5")); // the mounted files were there to be counted
    }

    void deepTreeIsWalked() {
        QString deep = path("deep");
        // Sixty nested folders, with the only file at the bottom.
        for (int i = 0; i < 60; ++i)
            deep += "/level";
        testsupport::writeFile(deep + "/leaf", QByteArray(100, 'x'));
        SizeCalculator calculator;
        QCOMPARE(sizeOf(calculator, path("deep")), allocated(deep + "/leaf"));
    }

    // Each level once kept a descriptor open: a tree deeper than the open-file limit was under-counted.
    void depthIsNotBoundByTheOpenFileLimit() {
        const QString root = path("deeper");
        testsupport::makeFolder(root);
        // Its paths are too long for the temporary folder's own removal.
        const auto removal = qScopeGuard([&] { QProcess::execute("rm", {"-rf", root}); });
        // 3000 levels with a 40-level branch from level 1500; each of the 3000 level files takes
        // at least one 512-byte block, hence the lower bound.
        const qint64 expected = makeDeepTree(root, 3000, 1500);
        QVERIFY(expected > 3000 * 512);

        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        // With 64 descriptors the walk cannot hold one per level of a 3000-level tree.
        low.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const qint64 measured = SizeCalculator::computeSize(root);
        // The limit is restored before the comparison, since a failing QCOMPARE returns at once.
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QCOMPARE(measured, expected);
    }

    // More branches than walkers can take at once, each deeper than the walk may hold descriptors, with
    // a file linked into all of them: every link counts, and the walk stays within its descriptors.
    void parallelWalkIsExactWithinItsDescriptors() {
        const QString root = path("parallel");
        testsupport::writeFile(root + "/shared", QByteArray(30000, 's'));
        qint64 expected = allocated(root + "/shared");
        // Each of 40 branches goes openFolderBound + 12 levels deep. File sizes cycle with (branch
        // * 7 + level) % 9, so branch 1 at level 3 gets 1001 bytes. Hidden files are written but
        // not expected.
        for (int branch = 0; branch < 40; ++branch) {
            QString folder = root + QString("/b%1").arg(branch);
            for (int level = 0; level < SizeCalculator::openFolderBound + 12; ++level) {
                folder += "/d";
                testsupport::writeFile(folder + "/f", QByteArray((branch * 7 + level) % 9 * 1000 + 1, 'x'));
                testsupport::writeFile(folder + "/.hidden", QByteArray(5000, 'h'));
                expected += allocated(folder + "/f");
                // Levels 10, 30, 50 and so on get a hard link to shared, and each link adds the
                // full allocation again, so links are not merged by inode.
                if (level % 20 == 10) {
                    QVERIFY(::link(QFile::encodeName(root + "/shared").constData(),
                                   QFile::encodeName(folder + "/link").constData()) == 0);
                    expected += allocated(folder + "/link");
                }
                if (level == 30) {
                    testsupport::writeFile(folder + "/side/g", QByteArray(2000, 'g'));
                    expected += allocated(folder + "/side/g");
                }
            }
        }

        // The first walk also starts the pool's threads, which hold descriptors of their own.
        QCOMPARE(SizeCalculator::computeSize(root), expected);
        // Counts open descriptors below 4096 by asking each for its flags.
        int open = 0;
        for (int fd = 0; fd < 4096; ++fd)
            open += ::fcntl(fd, F_GETFD) != -1;
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        // The new limit leaves room for openFolderBound folders of the walk and two descriptors
        // more than are open now.
        low.rlim_cur = rlim_t(open + SizeCalculator::openFolderBound + 2);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const qint64 measured = SizeCalculator::computeSize(root);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QCOMPARE(measured, expected);
    }

    // "a\xff" is no UTF-8: decoded it reads "a\uFFFD", which is the name of its sibling.
    void namesThatDoNotSurviveDecodingAreNotCounted() {
        const QString folder = path("names");
        testsupport::writeFile(folder + "/plain", QByteArray(3000, 'p'));
        testsupport::writeFile(folder + "/a\uFFFD", QByteArray(9000, 'r'));
        const QByteArray native = QFile::encodeName(folder);
        // Writes through a raw byte path so the name is never decoded; the QFile takes over the
        // descriptor and closes it.
        const auto write = [](const QByteArray& file, qsizetype bytes) {
            QFile out;
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QVERIFY(out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(out.write(QByteArray(bytes, 'i')), bytes);
        };
        // Neither this undecodable file nor anything in the undecodable folder below may be
        // counted; only plain and the real replacement-named sibling are.
        write(native + "/a\xff", 50000);
        QCOMPARE(::mkdir(QByteArray(native + "/sub\xfe").constData(), 0755), 0);
        write(native + "/sub\xfe/inside", 70000);

        SizeCalculator calculator;
        const qint64 replacementSized = allocated(folder + "/a\uFFFD");
        QCOMPARE(sizeOf(calculator, folder), allocated(folder + "/plain") + replacementSized);
        // Asking for the decoded name of the bad file reaches its sibling, so it measures as that
        // sibling.
        QCOMPARE(sizeOf(calculator, QFile::decodeName(native + "/a\xff")), replacementSized);
    }

    void allocatedSizeComesBeforeTheLength() {
        // A sparse file occupies far less than its length.
        QFile sparse(path("sparse"));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing data.
        QVERIFY(sparse.resize(64 * 1024 * 1024));
        sparse.close();
        SizeCalculator calculator;
        QVERIFY(allocated(path("sparse")) < 64 * 1024 * 1024);
        QCOMPARE(sizeOf(calculator, path("sparse")), allocated(path("sparse")));
    }

    void largeFoldersAreListedToTheEnd() {
        // Listings far longer than one read of the folder, with sub-folders in between, at several depths.
        qint64 expected = 0;
        // Long names make each listing span many reads; in all 6000 + 4 × 2500 = 16000 one-byte
        // files of at least 512 bytes each.
        const auto fill = [&](const QString& folder, int files) {
            testsupport::makeFolder(folder);
            for (int i = 0; i < files; ++i) {
                const QString file = folder + QString("/entry-with-a-longish-name-%1").arg(i);
                testsupport::writeFile(file, "x");
                expected += allocated(file);
            }
        };
        fill(path("large"), 6000);
        for (const char* sub : {"large/a", "large/b", "large/b/c", "large/d"})
            fill(path(sub), 2500);
        SizeCalculator calculator;
        QVERIFY(expected >= 16000 * 512);
        QCOMPARE(sizeOf(calculator, path("large")), expected);
    }

    void requestsFromManyThreadsAgree() {
        testsupport::writeFile(path("shared/file"), QByteArray(20000, 'x'));
        SizeCalculator calculator;
        QList<QFuture<qint64>> futures;
        // Fifty tasks ask the same calculator for the same folder at once, and each must get the
        // file's allocation. The calculator outlives them because every result is awaited before
        // the slot returns.
        for (int i = 0; i < 50; ++i)
            futures.append(QtConcurrent::run([&] { return sizeOf(calculator, path("shared")); }));
        for (auto& future : futures)
            QCOMPARE(future.result(), allocated(path("shared/file")));
    }
};

BV_TEST_MAIN(SizeCalculatorTest)
#include "tst_SizeCalculator.moc"
