#include "TestSupport.h"

#include "model/SizeCalculator.h"

#include <QDir>

#include <QtConcurrent>

#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 allocated(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

qint64 sizeOf(SizeCalculator& calculator, const QString& path) {
    return calculator.size(QUrl::fromLocalFile(path)).result();
}

} // namespace

class SizeCalculatorTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& relative) const { return m_dir.path() + '/' + relative; }

private Q_SLOTS:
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
        QVERIFY(QFile::setPermissions(path("mixed/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (geteuid() == 0)
            QVERIFY(::chown(QFile::encodeName(path("mixed/locked")).constData(), 0, 0) == 0);

        const auto measured = testsupport::runUnprivileged(
            [&] { return QByteArray::number(SizeCalculator::computeSize(path("mixed"))); });
        QVERIFY(measured);
        QCOMPARE(measured->toLongLong(),
                 allocated(path("mixed/readable/file")) + allocated(path("mixed/after")));
    }

    void cacheKeysOnStandardizedPathAndNeverForgets() {
        testsupport::writeFile(path("Caches/Tool/data"), QByteArray(10000, 'x'));
        SizeCalculator calculator;
        const qint64 first = sizeOf(calculator, path("Caches/Tool/../Tool"));
        QVERIFY(first > 0);
        testsupport::writeFile(path("Caches/Tool/more"), QByteArray(100000, 'y'));
        QCOMPARE(sizeOf(calculator, path("Caches/Tool")), first);

        QVERIFY(QDir(path("Caches/Tool")).removeRecursively());
        QCOMPARE(sizeOf(calculator, path("Caches/Tool")), first);

        QCOMPARE(sizeOf(calculator, path("missing")), 0);
        testsupport::writeFile(path("missing"), QByteArray(10000, 'z'));
        QCOMPARE(sizeOf(calculator, path("missing")), 0);
    }

    void deepTreeIsWalked() {
        QString deep = path("deep");
        for (int i = 0; i < 60; ++i)
            deep += "/level";
        testsupport::writeFile(deep + "/leaf", QByteArray(100, 'x'));
        SizeCalculator calculator;
        QCOMPARE(sizeOf(calculator, path("deep")), allocated(deep + "/leaf"));
    }

    void allocatedSizeComesBeforeTheLength() {
        // A sparse file occupies far less than its length.
        QFile sparse(path("sparse"));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(64 * 1024 * 1024));
        sparse.close();
        SizeCalculator calculator;
        QVERIFY(allocated(path("sparse")) < 64 * 1024 * 1024);
        QCOMPARE(sizeOf(calculator, path("sparse")), allocated(path("sparse")));
    }

    void largeFoldersAreListedToTheEnd() {
        // Listings far longer than one read of the folder, with sub-folders in between, at several depths.
        qint64 expected = 0;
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
        for (int i = 0; i < 50; ++i)
            futures.append(QtConcurrent::run([&] { return sizeOf(calculator, path("shared")); }));
        for (auto& future : futures)
            QCOMPARE(future.result(), allocated(path("shared/file")));
    }
};

BV_TEST_MAIN(SizeCalculatorTest)
#include "tst_SizeCalculator.moc"
