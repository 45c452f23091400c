/*
 * Tests Bookmark against a temporary directory. A bookmark made from a folder URL resolves back to
 * its clean path. It is marked stale when another folder takes the original's place. Malformed
 * data or a missing item fails with an error code and a description. Security-scoped access opens
 * only on readable folders, including when asked from an unprivileged run. init empties and
 * recreates the directory before each test, so no test sees another's files.
 */
#include "TestSupport.h"

#include "platform/Bookmark.h"
#include "platform/PropertyList.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QUrl file(const QString& path) {
    return QUrl::fromLocalFile(path);
}

} // namespace

class BookmarkTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Joins a relative path under the temporary directory.
    QString path(const QString& relative) const { return m_dir.path() + '/' + relative; }

private Q_SLOTS:
    void init() { QVERIFY(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path())); }

    void resolvesToTheFolderItWasMadeOf() {
        testsupport::makeFolder(path("Library"));
        // The "x/../" detour and the trailing slash must disappear in the resolved URL.
        const Bookmark::Creation creation = Bookmark::create(file(path("x/../Library/")));
        QVERIFY(!creation.error);
        const Bookmark::Resolution resolution = Bookmark::resolve(creation.data);
        QVERIFY(!resolution.error);
        QCOMPARE(resolution.url, file(path("Library")));
        QVERIFY(!resolution.isStale);
    }

    void staleWhenAnotherFolderTookThePlace() {
        testsupport::makeFolder(path("Library"));
        const QByteArray data = Bookmark::create(file(path("Library"))).data;
        // The renamed folder keeps its identity under "Old". The new "Library" is a different item
        // at the old path, which is what makes the bookmark stale.
        QVERIFY(QDir().rename(path("Library"), path("Old")));
        testsupport::makeFolder(path("Library"));
        const Bookmark::Resolution resolution = Bookmark::resolve(data);
        QVERIFY(!resolution.error);
        QVERIFY(resolution.isStale);
        QCOMPARE(resolution.url, file(path("Library")));
        // Making a fresh bookmark from the resolved URL clears the staleness.
        QVERIFY(!Bookmark::resolve(Bookmark::create(resolution.url).data).isStale);
    }

    void brokenBookmarksFail_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("code");
        // Builds a binary property list with path, device and inode keys. The rows below break one
        // field at a time.
        const auto fields = [](const QVariant& path, const QVariant& inode) {
            return PropertyList::writeBinary(
                QVariantMap{{"path", path}, {"device", qint64(1)}, {"inode", inode}});
        };
        QTest::newRow("empty") << QByteArray() << Bookmark::corruptDataCode;
        QTest::newRow("garbage") << QByteArray("\x01\x02garbage") << Bookmark::corruptDataCode;
        QTest::newRow("not a dictionary")
            << PropertyList::writeBinary(QVariantList{}) << Bookmark::corruptDataCode;
        QTest::newRow("relative path") << fields(QString("Library"), qint64(1)) << Bookmark::corruptDataCode;
        QTest::newRow("inode as text") << fields(QString("/"), QString("1")) << Bookmark::corruptDataCode;
        // Well-formed fields for a path that does not exist give an error code other than
        // corruptDataCode.
        QTest::newRow("vanished item") << fields(QString("/no/such/Library"), qint64(1)) << qint64(4);
    }
    void brokenBookmarksFail() {
        QFETCH(QByteArray, data);
        QFETCH(qint64, code);
        const Bookmark::Resolution resolution = Bookmark::resolve(data);
        QVERIFY(resolution.error);
        QCOMPARE(resolution.error->code, code);
        // A failed resolution leaves the URL empty.
        QCOMPARE(resolution.url, QUrl());
        QVERIFY(!resolution.error->localizedDescription.isEmpty());
    }

    void creationOfAMissingItemFails() {
        const Bookmark::Creation creation = Bookmark::create(file(path("missing")));
        QVERIFY(creation.data.isEmpty());
        QVERIFY(creation.error);
        QCOMPARE(creation.error->code, qint64(PlatformError::fileNoSuchFile));
        QVERIFY(creation.error->localizedDescription.contains("missing"));
    }

    void accessOpensOnReadableFoldersOnly() {
        testsupport::makeFolder(path("open/Library"));
        testsupport::makeFolder(path("locked/Library"));
        testsupport::writeFile(path("open/file"));
        testsupport::openToEveryone(path("open/Library"));
        testsupport::openToEveryone(path("open/file"));
        testsupport::openToEveryone(path("locked"));
        // Mode 0700 lets only the owner enter locked/Library, while its parent stays open to
        // everyone.
        QVERIFY(::chmod(QFile::encodeName(path("locked/Library")).constData(), 0700) == 0);

        QVERIFY(Bookmark::startAccessingSecurityScopedResource(file(path("open/Library"))));
        // A plain file and a missing path are refused even though the file is open to everyone.
        QVERIFY(!Bookmark::startAccessingSecurityScopedResource(file(path("open/file"))));
        QVERIFY(!Bookmark::startAccessingSecurityScopedResource(file(path("missing"))));
        // Balances the one start call that succeeded.
        Bookmark::stopAccessingSecurityScopedResource(file(path("open/Library")));

        const auto answers = testsupport::runUnprivileged([&]() -> QByteArray {
            // Each result is written as 1 or 0, so "10" means the open folder was granted and the
            // locked one refused.
            return QByteArray::number(
                       Bookmark::startAccessingSecurityScopedResource(file(path("open/Library")))) +
                   QByteArray::number(
                       Bookmark::startAccessingSecurityScopedResource(file(path("locked/Library"))));
        });
        // An empty result means the unprivileged run produced no answer.
        QVERIFY(answers);
        QCOMPARE(*answers, QByteArray("10"));
    }
};

BV_TEST_MAIN(BookmarkTest)
#include "tst_Bookmark.moc"
