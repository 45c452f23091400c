/*
 * Tests FreedesktopTrash, which moves an item into a Trash with files and info folders and writes
 * a .trashinfo record of the item's original path and deletion date. The name rows check how
 * candidateName shortens and numbers names so that a record's name stays within 255 bytes. The
 * file tests cover home-Trash moves, cleanup of orphaned records and long names. The failure and
 * other-volume tests run a closure inside private mounts of a small volume, often as the
 * unprivileged account, and get its findings back as newline-separated text that is checked line
 * by line.
 */
#include "PrivateMounts.h"
#include "TestSupport.h"

#include "platform/FreedesktopTrash.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// "uid mode" of the folder, or what it is instead.
QByteArray ownerAndMode(const QString& path) {
    struct stat st;
    // lstat, so a symbolic link reports "no folder" rather than its target's owner and mode.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "missing";
    if (!S_ISDIR(st.st_mode))
        return "no folder";
    // 07777 keeps the permission and special bits, printed in octal, so a private folder reads as
    // "uid 700" and a sticky open one as "uid 1777".
    return QByteArray::number(st.st_uid) + ' ' + QByteArray::number(st.st_mode & 07777, 8);
}

// Every entry except . and .., hidden ones included; a folder that does not exist gives an empty
// list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class FreedesktopTrashTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& relative) const { return m_dir.path() + '/' + relative; }

private Q_SLOTS:
    // Runs before every row, so each row starts with an empty folder; it is opened to everyone so
    // that the unprivileged account can reach what is made inside it.
    void init() {
        QVERIFY(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path()));
        testsupport::openToEveryone(m_dir.path());
    }

    // n is the number added to a name that is taken; 0 keeps the name as it is.
    void candidateNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray longStem(250, 'x');
        const QByteArray cjk = QString(82, QChar(0x6F22)).toUtf8(); // 246 bytes
        QTest::newRow("free name") << QByteArray("Foo.app") << 0 << QByteArray("Foo.app");
        QTest::newRow("numbered") << QByteArray("Foo.app") << 2 << QByteArray("Foo 2.app");
        QTest::newRow("no extension") << QByteArray("notes") << 1 << QByteArray("notes 1");
        // Only the text after the last point counts as the extension, so the number goes before
        // .gz.
        QTest::newRow("last extension only") << QByteArray("a.tar.gz") << 1 << QByteArray("a.tar 1.gz");
        // A name whose only point is its first character has no extension, and neither does one
        // that ends in a point.
        QTest::newRow("leading point") << QByteArray(".hidden") << 1 << QByteArray(".hidden 1");
        QTest::newRow("trailing point") << QByteArray("a.") << 1 << QByteArray("a. 1");
        // 245 bytes leave room for ".trashinfo" in a name of at most 255.
        QTest::newRow("long name keeps its extension")
            << longStem + ".txt" << 0 << QByteArray(241, 'x') + ".txt";
        // The 2 bytes of " 3" also come out of the stem, leaving 239 x.
        QTest::newRow("long name, numbered") << longStem + ".txt" << 3 << QByteArray(239, 'x') + " 3.txt";
        QTest::newRow("fits exactly") << QByteArray(245, 'y') << 0 << QByteArray(245, 'y');
        // Each of these characters is 3 UTF-8 bytes: 82 of them make 246, one byte too many, and
        // the cut drops a whole character, to 243 bytes, rather than split one.
        QTest::newRow("cut between characters") << cjk << 0 << QString(81, QChar(0x6F22)).toUtf8();
        // An extension of 251 bytes cannot be kept whole, so it is cut like a stem: 2 + 241 + the
        // 2 bytes of " 1" make 245.
        QTest::newRow("long extension goes with the stem")
            << "a." + QByteArray(250, 'e') << 1 << "a." + QByteArray(241, 'e') + " 1";
    }
    void candidateNames() {
        QFETCH(QByteArray, name);
        QFETCH(int, n);
        QFETCH(QByteArray, expected);
        const QByteArray candidate = FreedesktopTrash::candidateName(name, n);
        QCOMPARE(candidate, expected);
        // 10 is the length of ".trashinfo", and every candidate must leave room for it within 255
        // bytes.
        QVERIFY(candidate.size() + 10 <= 255);
    }

    // The information file names the item's old place, percent-encoded; the folders made are private.
    void homeTrashKeepsTheOriginalPlace() {
        // Only data exists at first; moveToTrash must make Trash, files and info itself, each
        // private to the owner.
        testsupport::makeFolder(path("data"));
        const QString item = path("Documents/Report 100% \u00fc.txt");
        testsupport::writeFile(item, "x");
        const FreedesktopTrash trash(QStringLiteral("me"), ::geteuid(), path("data"), {"Trash"},
                                     SafePath::Links::follow);
        QCOMPARE(trash.moveToTrash(item, SafePath::Links::refuse), std::nullopt);
        QVERIFY(!QFileInfo::exists(item));
        QCOMPARE(readAll(path("data/Trash/files/Report 100% \u00fc.txt")), QByteArray("x"));
        const QList<QByteArray> lines =
            readAll(path("data/Trash/info/Report 100% \u00fc.txt.trashinfo")).split('\n');
        QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
        // The folder part is encoded with / kept, and the name shows the rules: a space as %20, %
        // as %25 and ü as its two UTF-8 bytes %C3%BC.
        QCOMPARE(lines.value(1),
                 "Path=" + QUrl::toPercentEncoding(QFile::encodeName(path("Documents")), "/") +
                     "/Report%20100%25%20%C3%BC.txt");
        QVERIFY(lines.value(2).startsWith("DeletionDate="));
        for (const char* folder : {"data/Trash", "data/Trash/files", "data/Trash/info"})
            QCOMPARE(ownerAndMode(path(folder)), QByteArray::number(::geteuid()) + " 700");
    }

    // A move cut off between its information file and the move of its item leaves the information file
    // alone; the next move removes it, but not the information of an item that is there, nor a young
    // one whose move may be under way in another program.
    void informationWithoutItsItemGoesAtTheNextMove() {
        testsupport::makeFolder(path("data/Trash/files"));
        testsupport::makeFolder(path("data/Trash/info"));
        // Sets both access and modification time the given number of seconds back, which makes a
        // record look old.
        const auto age = [&](const QString& relative, qint64 seconds) {
            const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path(relative)).constData(), times, 0), 0);
        };
        // One record serves all three files; only each file's name and age matter to the cleanup.
        const QByteArray record = FreedesktopTrash::info("/elsewhere/x", QDateTime::currentDateTime());
        testsupport::writeFile(path("data/Trash/info/Killed.txt.trashinfo"), record);
        age("data/Trash/info/Killed.txt.trashinfo", 3600);
        // Moving.txt.trashinfo keeps its fresh time and stands for a move still under way
        // elsewhere.
        testsupport::writeFile(path("data/Trash/info/Moving.txt.trashinfo"), record);
        testsupport::writeFile(path("data/Trash/files/Kept.txt"), "k");
        testsupport::writeFile(path("data/Trash/info/Kept.txt.trashinfo"), record);
        age("data/Trash/info/Kept.txt.trashinfo", 3600);

        const QString item = path("Documents/Killed.txt");
        testsupport::writeFile(item, "x");
        const FreedesktopTrash trash(QStringLiteral("me"), ::geteuid(), path("data"), {"Trash"},
                                     SafePath::Links::follow);
        QCOMPARE(trash.moveToTrash(item, SafePath::Links::refuse), std::nullopt);
        // The old information file went first, so the item takes its own name.
        QCOMPARE(readAll(path("data/Trash/files/Killed.txt")), QByteArray("x"));
        QVERIFY(readAll(path("data/Trash/info/Killed.txt.trashinfo")).contains("Documents/Killed.txt"));
        QVERIFY(QFileInfo::exists(path("data/Trash/info/Moving.txt.trashinfo")));
        QVERIFY(QFileInfo::exists(path("data/Trash/info/Kept.txt.trashinfo")));
        // Killed's new record plus Moving's and Kept's make three, so nothing else was removed or
        // added.
        QCOMPARE(QDir(path("data/Trash/info")).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // A name too long for its information file lands shortened, each under a name of its own, and the
    // information file still names the whole original.
    void longNamesAreShortenedAndStayUnique() {
        testsupport::makeFolder(path("data"));
        const FreedesktopTrash trash(QStringLiteral("me"), ::geteuid(), path("data"), {"Trash"},
                                     SafePath::Links::follow);
        const QString stem = QString(80, QChar(0x6F22)); // 240 bytes
        QStringList originals;
        // The two names differ only in their last characters, so a shortening that lost the end
        // would make them collide.
        for (const char* tail : {"A.txt", "B.txt"}) {
            originals << path("Documents/") + stem + QLatin1String(tail);
            testsupport::writeFile(originals.last(), tail);
            QCOMPARE(trash.moveToTrash(originals.last(), SafePath::Links::refuse), std::nullopt);
        }
        const QStringList files = entries(path("data/Trash/files"));
        QCOMPARE(files.size(), 2);
        QStringList named;
        for (const QString& info : entries(path("data/Trash/info"))) {
            // Each record name fits in 255 bytes and, without its 10 bytes of .trashinfo, names an
            // item in files.
            QVERIFY(QFile::encodeName(info).size() <= 255);
            QVERIFY(files.contains(info.chopped(10)));
            const QByteArray record = readAll(path("data/Trash/info/") + info).split('\n').value(1).mid(5);
            named << QFile::decodeName(QByteArray::fromPercentEncoding(record));
        }
        // Records come in file-name order, so named is sorted to match originals, which are in A,
        // B order already.
        named.sort();
        QCOMPARE(named, originals);
    }

    // Whatever stops the Trash fails the item at once, with the Trash named; the item and the Trash
    // are as they were, and no information file is left. Run as "nobody" on a small volume of its own.
    void failuresLeaveEverythingInPlace_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("reason"); // in the text; "item" for the item's own error
        QTest::newRow("info is a file") << "info file" << QByteArray("size=1m") << "is not a folder of";
        // A %1 in a reason is replaced by the Trash folder path before the check.
        QTest::newRow("files read-only")
            << "files locked" << QByteArray("size=1m") << "permission to change the Trash folder “%1/files”";
        QTest::newRow("info read-only")
            << "info locked" << QByteArray("size=1m") << "permission to change the Trash folder “%1/info”";
        // The options are the private volume's mount options, which make the space and inode rows'
        // volume small enough to exhaust.
        QTest::newRow("full volume") << "full" << QByteArray("size=256k") << "no room left";
        QTest::newRow("no free inodes") << "inodes" << QByteArray("size=1m,nr_inodes=64") << "no room left";
        QTest::newRow("item's folder locked") << "item locked" << QByteArray("size=1m") << "item";
    }
    void failuresLeaveEverythingInPlace() {
        QFETCH(QString, fault);
        QFETCH(QByteArray, options);
        QFETCH(QString, reason);
        const QString volume = path("volume");
        testsupport::makeFolder(volume);
        // The closure's findings come back as text in run.output, and run.available says whether
        // private mounts could be made at all.
        const auto run = testsupport::runInPrivateMounts({volume}, options, [&]() -> QByteArray {
            const QString trashFolder = volume + "/data/Trash";
            const QString item = volume + "/Documents/item.plist";
            testsupport::writeFile(item, "kept");
            testsupport::makeFolder(trashFolder + "/files");
            if (fault == "info file")
                testsupport::writeFile(trashFolder + "/info", "x");
            else
                testsupport::makeFolder(trashFolder + "/info");
            // The whole volume goes to the unprivileged user before the locks below, so those
            // locks are the only obstacles.
            testsupport::chownTree(volume, testsupport::unprivilegedUid());
            if (fault == "files locked" || fault == "info locked")
                ::chmod(QFile::encodeName(trashFolder + (fault == "files locked" ? "/files" : "/info"))
                            .constData(),
                        0500);
            // A Documents folder owned by root stops the user from taking the item out, which
            // gives the item's own error rather than a Trash one.
            if (fault == "item locked")
                ::lchown(QFile::encodeName(volume + "/Documents").constData(), 0, 0);
            // From here on the closure acts as the unprivileged user, as the move itself would.
            if (!testsupport::becomeUnprivileged())
                return "no account";
            // An early return of a single word gives fewer than five lines, which fails the count
            // check below while showing what went wrong.
            if (fault == "full" && !testsupport::fillVolume(volume))
                return "not filled";
            if (fault == "inodes")
                testsupport::useUpInodes(volume);
            const FreedesktopTrash trash(QStringLiteral("nobody"), ::geteuid(), volume + "/data", {"Trash"},
                                         SafePath::Links::follow);
            const std::optional<PlatformError> error = trash.moveToTrash(item, SafePath::Links::refuse);
            if (!error)
                return "moved";
            // Five lines: the error domain, its description, what the item still holds, the files
            // folder's entries, and the info folder's entries, or - when info is not a folder.
            return error->domain.toUtf8() + '\n' + error->localizedDescription.toUtf8() + '\n' +
                   readAll(item) + '\n' + entries(trashFolder + "/files").join(',').toUtf8() + '\n' +
                   (QFileInfo(trashFolder + "/info").isDir()
                        ? entries(trashFolder + "/info").join(',').toUtf8()
                        : QByteArray("-"));
        });
        if (!run.available)
            QSKIP("no private mount namespace here");
        QVERIFY(run.output);
        const QList<QByteArray> lines = run.output->split('\n');
        QCOMPARE(lines.size(), 5);
        if (reason == QLatin1String("item")) {
            // The item's permission message comes in the Cocoa domain, since nothing failed in the
            // Trash.
            QCOMPARE(lines[0], PlatformError::cocoaDomain.toUtf8());
            QCOMPARE(QString::fromUtf8(lines[1]), "You don’t have permission to change “item.plist”.");
        } else {
            QCOMPARE(lines[0], FreedesktopTrash::errorDomain.toUtf8());
            const QString trashFolder = volume + "/data/Trash";
            QVERIFY2(QString::fromUtf8(lines[1]).contains(reason.contains("%1") ? reason.arg(trashFolder)
                                                                                : reason),
                     lines[1].constData());
            // Every Trash error must also name the Trash folder.
            QVERIFY2(QString::fromUtf8(lines[1]).contains(trashFolder), lines[1].constData());
        }
        QCOMPARE(lines[2], QByteArray("kept"));
        QCOMPARE(lines[3], QByteArray());
        // No record is left behind: info is empty, or - when info is a file.
        QVERIFY2(lines[4] == "" || lines[4] == "-", lines[4].constData());
    }

    // An item on a volume of its own goes to that volume's Trash, never to a folder of someone else
    // or one open to others. Run as root for "nobody", as the helper does, and as "nobody" itself.
    void otherVolumes_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<QString>("expected"); // the Trash folder used, or "refused"
        // own is the per-user .Trash-uid folder at the volume's top; shared is the uid subfolder
        // of a common .Trash.
        const QString own = QStringLiteral(".Trash-%1").arg(testsupport::unprivilegedUid());
        const QString shared = QStringLiteral(".Trash/%1").arg(testsupport::unprivilegedUid());
        QTest::newRow("nothing there, for the user") << "none" << true << own;
        QTest::newRow("nothing there, as the user") << "none" << false << own;
        QTest::newRow("sticky shared Trash") << "sticky" << true << shared;
        QTest::newRow("sticky shared Trash, as the user") << "sticky" << false << shared;
        QTest::newRow("shared Trash without the sticky bit") << "not sticky" << true << own;
        QTest::newRow("shared Trash a link") << "shared link" << true << own;
        QTest::newRow("uid folder of someone else") << "foreign uid" << true << own;
        // A uid folder that is the user's but open to others is passed over for the user's own
        // folder.
        QTest::newRow("uid folder open to others") << "open uid" << false << own;
        // An existing .Trash-uid that fails the checks is not replaced, and the move is refused.
        QTest::newRow("foreign .Trash-uid") << "foreign own" << true << "refused";
        QTest::newRow("foreign .Trash-uid, as the user") << "foreign own" << false << "refused";
        QTest::newRow("own .Trash-uid open to others") << "open own" << false << "refused";
        QTest::newRow(".Trash-uid a link") << "own link" << true << "refused";
    }
    void otherVolumes() {
        QFETCH(QString, setup);
        QFETCH(bool, asRoot);
        QFETCH(QString, expected);
        const uid_t nobody = testsupport::unprivilegedUid();
        const QString volume = path("volume");
        const QString home = path("home");
        testsupport::makeFolder(volume);
        testsupport::makeFolder(home);
        // The home belongs to the user; the test later checks that no .local folder was made in it
        // for this item.
        QCOMPARE(::chown(QFile::encodeName(home).constData(), nobody, nobody), 0);
        const auto run = testsupport::runInPrivateMounts({volume}, "size=1m", [&]() -> QByteArray {
            const QString own = volume + "/.Trash-" + QString::number(nobody);
            const QString item = volume + "/Documents/Report A.txt";
            testsupport::writeFile(item, "mine");
            // The volume is the user's, as a disk they plugged in would be.
            testsupport::chownTree(volume, nobody);
            // Makes a folder and sets its owner, user and group alike, and its mode, without
            // checking the results.
            const auto folder = [](const QString& at, uid_t owner, mode_t mode) {
                QDir().mkpath(at);
                ::chown(QFile::encodeName(at).constData(), owner, owner);
                ::chmod(QFile::encodeName(at).constData(), mode);
            };
            if (setup == "sticky" || setup == "foreign uid" || setup == "open uid")
                folder(volume + "/.Trash", 0, 01777);
            if (setup == "not sticky")
                folder(volume + "/.Trash", 0, 0777);
            // The shared .Trash is a link to a sticky folder; the report later shows whether
            // anything entered that folder.
            if (setup == "shared link") {
                folder(volume + "/elsewhere", 0, 01777);
                QFile::link(volume + "/elsewhere", volume + "/.Trash");
            }
            if (setup == "foreign uid")
                folder(volume + "/.Trash/" + QString::number(nobody), 0, 0700);
            if (setup == "open uid")
                folder(volume + "/.Trash/" + QString::number(nobody), nobody, 0755);
            if (setup == "foreign own")
                folder(own, 0, 0777);
            if (setup == "open own")
                folder(own, nobody, 0777);
            if (setup == "own link") {
                folder(volume + "/elsewhere", nobody, 0700);
                QFile::link(volume + "/elsewhere", own);
            }
            // Root runs stand for the helper acting for nobody; the other rows first drop to that
            // account.
            if (!asRoot && !testsupport::becomeUnprivileged())
                return "no account";
            // Built for the home folder while the item lies on the private volume, so the move
            // must go to that volume's Trash.
            const FreedesktopTrash trash = FreedesktopTrash::inHome(QStringLiteral("nobody"), nobody, home);
            const std::optional<PlatformError> error = trash.moveToTrash(item, SafePath::Links::refuse);
            QByteArray report;
            if (error) {
                // The refusal report holds the marker, the domain and the item's content, then the
                // entries of own and of elsewhere, both of which must be empty.
                report = "refused\n" + error->domain.toUtf8() + '\n' + readAll(item);
                for (const QString& folderName : QStringList{own, volume + "/elsewhere"})
                    report += '\n' + entries(folderName).join(',').toUtf8();
                return report;
            }
            // Reports whichever candidate received the file: its name relative to the volume, its
            // owner and mode, the Path line, the files folder's owner and mode, whether the item
            // is still in place, what entered elsewhere, and whether home/.local exists.
            for (const QString& candidate : QStringList{own, volume + "/.Trash/" + QString::number(nobody)}) {
                if (!QFileInfo::exists(candidate + "/files/Report A.txt"))
                    continue;
                report = candidate.mid(volume.size() + 1).toUtf8() + '\n' + ownerAndMode(candidate) + '\n' +
                         readAll(candidate + "/info/Report A.txt.trashinfo").split('\n').value(1) + '\n' +
                         ownerAndMode(candidate + "/files") + '\n' +
                         QByteArray::number(QFileInfo::exists(item)) + '\n' +
                         entries(volume + "/elsewhere").join(',').toUtf8() + '\n' +
                         QByteArray::number(QFileInfo::exists(home + "/.local"));
            }
            // No error came, yet neither Trash holds the file, so the closure reports it as lost.
            return report.isEmpty() ? QByteArray("lost") : report;
        });
        if (!run.available)
            QSKIP("no private mount namespace here");
        QVERIFY(run.output);
        const QList<QByteArray> lines = run.output->split('\n');
        if (expected == QLatin1String("refused")) {
            QCOMPARE(lines.value(0), QByteArray("refused"));
            QCOMPARE(lines.value(1), FreedesktopTrash::errorDomain.toUtf8());
            QCOMPARE(lines.value(2), QByteArray("mine"));
            QCOMPARE(lines.value(3), QByteArray()); // nothing entered the foreign folder
            QCOMPARE(lines.value(4), QByteArray());
            return;
        }
        // Both the Trash folder used and its files folder must belong to the user with mode 700.
        const QByteArray owner = QByteArray::number(nobody) + " 700";
        QCOMPARE(QString::fromUtf8(lines.value(0)), expected);
        QCOMPARE(lines.value(1), owner);
        // Relative to the volume's top folder, as the Trash of a volume keeps it.
        QCOMPARE(lines.value(2), QByteArray("Path=Documents/Report%20A.txt"));
        QCOMPARE(lines.value(3), owner);
        QCOMPARE(lines.value(4), QByteArray("0"));
        QCOMPARE(lines.value(5), QByteArray());    // a linked shared Trash is not entered
        QCOMPARE(lines.value(6), QByteArray("0")); // the home Trash is not made for it
    }
};

BV_TEST_MAIN(FreedesktopTrashTest)
#include "tst_FreedesktopTrash.moc"
