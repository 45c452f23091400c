/*
 * Exercises SafePath's guarded deletion. refusal decides which paths may never be removed, and
 * localPath turns file URLs into local paths. openParent walks to an item's parent folder while
 * refusing or following links, and removeItem deletes trees without following the links inside
 * them. Each test gets a freshly emptied temporary folder from init and builds a fixture under it
 * from files, links, FIFOs, deep trees or mounts. It then checks both the returned PlatformError
 * (code, domain, text) and what is left on disk. Some cases run as an unprivileged account or
 * inside a private mount namespace through testsupport helpers, and skip where the environment
 * cannot provide that.
 */
#include "PrivateMounts.h"
#include "TestSupport.h"

#include "platform/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns an optional error into one comparable line: "ok" when there is none, otherwise the numeric
// code, a space and the UTF-8 description. Tests that run in a child process hand this text back,
// so the code can be split off again with section(' ', 1).
QByteArray describe(const std::optional<PlatformError>& error) {
    if (!error)
        return "ok";
    return QByteArray::number(error->code) + ' ' + error->localizedDescription.toUtf8();
}

// Every removal in these tests passes Links::refuse, the mode whose link handling
// linksAboveTheItem checks through openParent.
std::optional<PlatformError> removeAt(const QString& path) {
    return SafePath::removeItem(path, SafePath::Links::refuse);
}

} // namespace

class SafePathTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Joins with '/' and does no normalisation, so relative may hold several components such as
    // "base/real/target.txt".
    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

private Q_SLOTS:
    // m_dir is shared by all test functions. It is removed and recreated empty before each one, so
    // fixtures never carry over, and the test fails at once if either step fails.
    void init() { QVERIFY(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path())); }

    // Rows with a non-zero code hold the SafePath error value refusal must return. Several rows
    // only match once dot-dot and repeated slashes are collapsed: "/usr/.." and "/../.." both
    // reduce to "/", and "//etc" and "/opt/../etc" both reduce to "/etc".
    void refusal_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code"); // 0: may be removed
        using namespace SafePath;
        // The running process's own home and its Library are refused whatever path the home has,
        // so those rows are built from it.
        const QString home = QDir::homePath();
        QTest::newRow("empty") << "" << int(emptyPath);
        QTest::newRow("dot") << "." << int(relativePath);
        QTest::newRow("relative") << "etc" << int(relativePath);
        QTest::newRow("relative with dot-dot") << "../x" << int(relativePath);
        QTest::newRow("root") << "/" << int(systemFolder);
        QTest::newRow("root by dot-dot") << "/usr/.." << int(systemFolder);
        QTest::newRow("above the root") << "/../.." << int(systemFolder);
        QTest::newRow("etc") << "/etc" << int(systemFolder);
        QTest::newRow("etc with a slash") << "/etc/" << int(systemFolder);
        QTest::newRow("double slash") << "//etc" << int(systemFolder);
        QTest::newRow("etc by dot-dot") << "/opt/../etc" << int(systemFolder);
        QTest::newRow("lib64") << "/lib64" << int(systemFolder);
        QTest::newRow("var") << "/var" << int(systemFolder);
        QTest::newRow("Applications") << "/Applications" << int(systemFolder);
        QTest::newRow("Users") << "/Users" << int(systemFolder);
        // Folders one level below /home or /Users are homes, while "/Users" itself is a system
        // folder and "/root" counts as a system folder rather than a home.
        QTest::newRow("a home in /home") << "/home/alice" << int(homeFolder);
        QTest::newRow("a home in /Users") << "/Users/bob/" << int(homeFolder);
        QTest::newRow("its Library") << "/Users/bob/Library" << int(libraryFolder);
        QTest::newRow("this process's home") << home << int(homeFolder);
        QTest::newRow("this process's Library") << home + "/Library" << int(libraryFolder);
        QTest::newRow("a given home") << "/srv/people/console" << int(homeFolder);
        QTest::newRow("a given home's Library") << "/srv/people/console/Library/" << int(libraryFolder);
        QTest::newRow("root's home") << "/root" << int(systemFolder);
        // Only a Library folder itself is protected, not what lies inside it, just as files inside
        // a system folder may go.
        QTest::newRow("inside a Library") << home + "/Library/Caches" << 0;
        QTest::newRow("inside a system folder") << "/etc/hosts" << 0;
        QTest::newRow("an application") << "/Applications/Tool.app" << 0;
        // A folder named Library is protected only directly inside a home. "/home/alice2/x" shows
        // that a path below a home, whose name merely starts like another home's, is allowed.
        QTest::newRow("a folder named Library elsewhere") << "/srv/Library" << 0;
        QTest::newRow("a folder beginning like a home") << "/home/alice2/x" << 0;
    }
    void refusal() {
        QFETCH(QString, path);
        QFETCH(int, code);
        // The second argument lists extra home folders, which is why "/srv/people/console" and its
        // Library are refused in the rows above.
        const std::optional<PlatformError> refused =
            SafePath::refusal(path, {QStringLiteral("/srv/people/console")});
        // Mapping "no refusal" to 0 lets one comparison cover both allowed and refused rows.
        QCOMPARE(refused ? int(refused->code) : 0, code);
        if (refused) {
            QCOMPARE(refused->domain, SafePath::errorDomain);
            QVERIFY(!refused->localizedDescription.isEmpty());
            // Refusals carry the SafePath error domain and a description, and isPermissionError
            // must not classify them as permission errors.
            QVERIFY(!isPermissionError(*refused));
        }
    }

    void localPath_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file") << QUrl::fromLocalFile("/tmp/a b") << "/tmp/a b";
        QTest::newRow("localhost") << QUrl("file://localhost/tmp/x") << "/tmp/x";
        QTest::newRow("web") << QUrl("https://example.com/etc") << "";
        QTest::newRow("other host") << QUrl("file://server/etc") << "";
        QTest::newRow("empty") << QUrl() << "";
    }
    void localPath() {
        QFETCH(QUrl, url);
        QFETCH(QString, expected);
        QCOMPARE(SafePath::localPath(url).value_or(QString()), expected);
    }

    // A link anywhere above the item stops the walk; the item itself is not followed.
    void linksAboveTheItem_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("link");
        QTest::newRow("link in the middle") << "base/link/target.txt" << true << "base/link";
        QTest::newRow("link first") << "top/real/target.txt" << true << "top";
        QTest::newRow("the item is a link") << "base/link" << false << "";
        QTest::newRow("no link") << "base/real/target.txt" << false << "";
    }
    void linksAboveTheItem() {
        QFETCH(QString, item);
        QFETCH(bool, refused);
        QFETCH(QString, link);
        // The fixture has base/real/target.txt, base/link pointing to base/real, and top pointing
        // to base. "top/real/target.txt" therefore meets a link at its very first component under
        // the temporary folder.
        testsupport::writeFile(path("base/real/target.txt"), "x");
        QVERIFY(QFile::link(path("base/real"), path("base/link")));
        QVERIFY(QFile::link(path("base"), path("top")));

        // For "base/link" the link is the last component, so openParent opens only its parent
        // "base" and the link itself is never followed.
        const SafePath::OpenedParent parent = SafePath::openParent(path(item), SafePath::Links::refuse);
        QCOMPARE(parent.error.has_value(), refused);
        if (refused) {
            QCOMPARE(parent.error->code, SafePath::symbolicLink);
            // The message names the first link met, by its full path in curly quotes, e.g.
            // path("top") for the "link first" row.
            QVERIFY2(parent.error->localizedDescription.contains("“" + path(link) + "”"),
                     qPrintable(parent.error->localizedDescription));
        } else {
            // On success name holds the encoded last component, such as "target.txt" or "link".
            QCOMPARE(parent.name, QFile::encodeName(QFileInfo(item).fileName()));
        }
        // With Links::follow every row opens, links included.
        const SafePath::OpenedParent followed = SafePath::openParent(path(item), SafePath::Links::follow);
        QVERIFY(!followed.error);
    }

    void missingComponentIsAMissingItem() {
        testsupport::writeFile(path("file"), "x");
        // One item lies below a folder that does not exist, the other below a regular file; both
        // must be reported as a missing item, not as some other failure.
        for (const QString& item : {path("none/item"), path("file/item")}) {
            const SafePath::OpenedParent parent = SafePath::openParent(item, SafePath::Links::refuse);
            QVERIFY(parent.error);
            QVERIFY2(SafePath::isMissingItem(*parent.error), qPrintable(parent.error->localizedDescription));
        }
    }

    // Links inside the tree go with it, their targets stay; a link that is the item goes as a link.
    void removesTreesWithoutFollowingLinks_data() {
        QTest::addColumn<QString>("item");
        QTest::newRow("folder") << "tree";
        QTest::newRow("link to a folder") << "tree/toOutside";
        QTest::newRow("file") << "tree/a/file";
    }
    // The tree mixes nested files, a hidden file, an empty folder, two links to "outside", a
    // dangling link and a FIFO, so removal meets every kind of entry.
    void removesTreesWithoutFollowingLinks() {
        QFETCH(QString, item);
        testsupport::writeFile(path("outside/keep.txt"), "keep");
        testsupport::writeFile(path("tree/a/file"), "x");
        testsupport::writeFile(path("tree/a/b/c/.hidden"), "x");
        testsupport::makeFolder(path("tree/empty"));
        QVERIFY(QFile::link(path("outside"), path("tree/toOutside")));
        QVERIFY(QFile::link(path("outside"), path("tree/a/b/toOutside")));
        QVERIFY(QFile::link(path("nowhere"), path("tree/a/dangling")));
        QCOMPARE(::mkfifo(QFile::encodeName(path("tree/a/fifo")).constData(), 0600), 0);

        QCOMPARE(describe(removeAt(path(item))), QByteArray("ok"));
        // exists() follows links and is false for a dangling one, so isSymLink is also checked to
        // catch a link left behind.
        QVERIFY(!QFileInfo::exists(path(item)) && !QFileInfo(path(item)).isSymLink());
        QVERIFY(QFileInfo::exists(path("outside/keep.txt")));
        // "tree" itself may survive only when the removed item lies inside it.
        QCOMPARE(QFileInfo::exists(path("tree")), item != QLatin1String("tree"));
    }

    // Deeper than the window of open folders and wide at every level, so that folders above it are
    // opened again and finished after their deeper contents.
    void removesDeepAndWideTrees() {
        QString level = path("wide");
        for (int depth = 0; depth < 30; ++depth) {
            testsupport::writeFile(level + "/c", "x");
            testsupport::writeFile(level + "/a/leaf", "x");
            testsupport::writeFile(level + "/d/e/leaf", "x");
            level += "/b";
        }
        testsupport::makeFolder(level);
        QCOMPARE(describe(removeAt(path("wide"))), QByteArray("ok"));
        QVERIFY(!QFileInfo::exists(path("wide")));
    }

    void removesAThousandsDeepTreeUnderALowDescriptorLimit() {
        // In a folder of the account that removes it, so that the folder at the top can go too.
        testsupport::makeDeepTree(path("owned/deep"), 3000, testsupport::unprivilegedUid());
        const uid_t nobody = testsupport::unprivilegedUid();
        // The top folder also goes to the unprivileged account, so that account can delete
        // "owned/deep" from it.
        QCOMPARE(::lchown(QFile::encodeName(path("owned")).constData(), nobody, nobody), 0);
        testsupport::openToEveryone(path("owned"));
        const std::optional<QByteArray> answer = testsupport::runUnprivileged([&] {
            const rlimit limit{64, 64};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return QByteArray("no limit");
            return describe(removeAt(path("owned/deep")));
        });
        QVERIFY(answer);
        QCOMPARE(*answer, QByteArray("ok"));
        QVERIFY(!QFileInfo::exists(path("owned/deep")));
    }

    // A failure deep inside stops the removal with the entry's own error; nothing is skipped silently.
    void entryThatCannotBeRemovedFails() {
        if (::geteuid() != 0)
            QSKIP("needs root to give the fixture to another account");
        testsupport::writeFile(path("tree/locked/file"), "x");
        testsupport::writeFile(path("tree/other"), "x");
        testsupport::chownTree(path("tree"), testsupport::unprivilegedUid());
        // "tree/locked" is given to root, so the unprivileged account cannot remove the file
        // inside it.
        QVERIFY(::lchown(QFile::encodeName(path("tree/locked")).constData(), 0, 0) == 0);
        testsupport::openToEveryone(path("tree/locked/file"));
        const std::optional<QByteArray> answer =
            testsupport::runUnprivileged([&] { return describe(removeAt(path("tree"))); });
        QVERIFY(answer);
        const QString expected = PlatformError::fromFileErrno(EACCES, path("tree/locked/file"),
                                                              PlatformError::FileOperation::write)
                                     .localizedDescription;
        QCOMPARE(QString::fromUtf8(*answer).section(' ', 1), expected);
        QVERIFY(QFileInfo::exists(path("tree/locked/file")));
    }

    // A volume mounted inside an item or on it: the item fails, naming the mounted folder, before
    // anything of it is removed, and every file on that volume is still there. With the mount table out
    // of sight the walk itself stops at the mount.
    void itemHoldingAMountLeavesTheVolumeWhole_data() {
        QTest::addColumn<QString>("mounted"); // inside the item; empty: on the item itself
        QTest::addColumn<bool>("tableHidden");
        QTest::addColumn<int>("itemFilesLeft"); // -1: some may be gone
        QTest::newRow("deep inside, a blank in its name") << "Contents/Mounted Volume" << false << 5;
        QTest::newRow("on the item itself") << "" << false << 2;
        QTest::newRow("deep inside, mount table hidden") << "Contents/Mounted Volume" << true << -1;
    }
    void itemHoldingAMountLeavesTheVolumeWhole() {
        QFETCH(QString, mounted);
        QFETCH(bool, tableHidden);
        QFETCH(int, itemFilesLeft);
        const QString volume = path("volume");
        const QString item = volume + "/Tool.app";
        // The mount point is the item itself when mounted is empty, and a folder inside it
        // otherwise.
        const QString target = mounted.isEmpty() ? item : item + '/' + mounted;
        const auto run = testsupport::actOnItemHoldingAMount(volume, item, target, [&]() -> QByteArray {
            if (tableHidden) {
                testsupport::writeFile(volume + "/empty");
                // Bind-mounting an empty file over this process's mountinfo hides the mount table
                // from SafePath, so the mount can only be found while walking the tree.
                const QByteArray table = "/proc/" + QByteArray::number(::getpid()) + "/mountinfo";
                if (::mount(QFile::encodeName(volume + "/empty").constData(), table.constData(), nullptr,
                            MS_BIND, nullptr) != 0)
                    return "no hiding";
            }
            return describe(removeAt(item));
        });
        if (!run.available)
            QSKIP("no private mount namespace here");
        QVERIFY(run.output);
        // The helper's output has three lines: the describe text, the number of the item's files
        // left, and the number of files on the mounted volume.
        const QList<QByteArray> lines = run.output->split('\n');
        QCOMPARE(lines.size(), 3);
        // With the table visible the item is refused before anything goes. With it hidden the walk
        // stops at the mount, so only the volume's files are promised to be kept.
        const QString outcome =
            tableHidden ? "; nothing on that volume was removed." : ", so nothing was removed.";
        const QString expected =
            "“" + item + "” holds “" + target + "”, where another volume is mounted" + outcome;
        QCOMPARE(QString::fromUtf8(lines[0]), QString::number(SafePath::mountPoint) + ' ' + expected);
        if (itemFilesLeft >= 0)
            QCOMPARE(lines[1].toInt(), itemFilesLeft);
        QVERIFY(lines[1].toInt() >= 2);
        QCOMPARE(lines[2], QByteArray("2"));
    }
};

BV_TEST_MAIN(SafePathTest)
#include "tst_SafePath.moc"
