/*
 * Tests the privileged item remover by building a fixture home inside a fresh temporary directory
 * and driving requests through it. A remover is bound to a fixed console user and to tools that
 * only record their calls. Most tests pass requests through removeItem, which chains check,
 * application, planCleanup and remove as the helper does. The tests then compare the reply text,
 * what remains on disk, the Trash layout and the tool log. Several tests run the remover in a
 * child as an unprivileged account, in a jail or in a private mount namespace, and get the results
 * back as newline-separated bytes.
 */
#include "HelperFixture.h"
#include "PrivateMounts.h"

#include "helper/HelperError.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "helper/PrivilegedItemRemover.h"
#include "model/AppRemovalFootprint.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Protocol = PrivilegedFileRemovalXPCProtocol;

namespace {

// Builds the exact refusal text for a path outside the allowed folders; replies are compared
// against it verbatim, so the helper's wording and this text must change together.
QString outsideText(const QString& path) {
    return QStringLiteral(
               "“%1” is outside /Applications and the signed-in user’s home folder, so Admin Helper "
               "did not remove it.")
        .arg(path);
}

// A request that needs no approval, taken through every step of the remover.
HelperReply removeItem(const PrivilegedItemRemover& remover, const QString& path, const QString& mode,
                       const std::optional<QByteArray>& footprintData) {
    // check runs first; a HelperReply alternative means the request was settled or refused before
    // any footprint is read or any cleanup is planned, and that reply is returned as it stands.
    const std::variant<HelperReply, PrivilegedItemRemover::Removal> checked = remover.check(path, mode);
    if (const HelperReply* reply = std::get_if<HelperReply>(&checked))
        return *reply;
    // application yields nothing when no bytes are given or they do not name a readable bundle;
    // cleanup is then skipped and remove gets a null plan.
    const std::optional<PrivilegedItemRemover::Application> app = remover.application(footprintData);
    const std::optional<CleanupPlan> cleanup = app ? std::optional(remover.planCleanup(*app)) : std::nullopt;
    // Undecodable bytes count as no footprint here, which is why the rows with footprint 0 and 2
    // expect the same failure message for a busy app container.
    const bool footprintGiven = footprintData && AppRemovalFootprint::fromPropertyList(*footprintData);
    // The get cannot throw, because the reply alternative was already returned above.
    return remover.remove(std::get<PrivilegedItemRemover::Removal>(checked), cleanup ? &*cleanup : nullptr,
                          footprintGiven);
}

// Every entry below folder with its size, so that a test can see that nothing changed.
QStringList inventory(const QString& folder) {
    QStringList entries;
    // Hidden and System are needed so that dot-files and dangling links are listed too; without
    // them a change to such an entry would go unseen.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The size is part of each entry, so a file rewritten to a different length shows up as a
        // change, while a same-size overwrite does not.
        entries << it.filePath() + ' ' + QString::number(it.fileInfo().size());
    }
    // Sorting removes any dependence on directory iteration order, so two inventories can be
    // compared with QCOMPARE.
    entries.sort();
    return entries;
}

// The footprint of an application whose bundle lies in home, where the helper reads it.
QByteArray fixtureFootprint(const QString& home) {
    const QString bundle = home + QStringLiteral("/Applications/Fixture.app");
    // The bundle's name and identifier match the footprint fields below, so the helper's reading
    // of the bundle confirms every claim the footprint makes.
    testsupport::makeBundle(bundle, {{"CFBundleName", "Fixture"}, {"CFBundleIdentifier", "com.example.fixture"}});
    // The helper reads it as the console user, who may read an installed application.
    testsupport::openToEveryone(bundle + QStringLiteral("/Contents/Info.plist"));
    AppRemovalFootprint footprint;
    footprint.appBundlePath = bundle;
    footprint.knownNames = {QStringLiteral("Fixture")};
    // This identifier is also the app container name in makeItem and appears in the launchctl
    // lines expected by cleanupPrecedesRemoval.
    footprint.bundleIdentifiers = {QStringLiteral("com.example.fixture")};
    footprint.matchTokens = {QStringLiteral("fixture")};
    return footprint.toPropertyList();
}

} // namespace

// Each test function, and each data row, starts from the state made in init, so no files or log
// lines carry over between them.
class PrivilegedItemRemoverTest : public QObject {
    Q_OBJECT
private:
    // Recreated in init; when it is destroyed, the previous test's whole tree is removed with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
    // Shared log of the recording tools; a non-empty log means a cleanup plan ran tools.
    QString m_log;
    HelperToolPaths m_tools;

    QString root() const { return m_dir->path(); }
    // With no argument the console user has uid 0; tests that need the user to own their folders
    // pass an unprivileged uid.
    ConsoleUser consoleUser(quint32 uid = 0) const { return {QStringLiteral("fixture"), uid, m_home}; }
    // The desktop Trash of the fixture home; the tests expect items in files/ and a matching
    // .trashinfo in info/.
    QString trashFolder() const { return m_home + QStringLiteral("/.local/share/Trash"); }
    PrivilegedItemRemover remover(quint32 uid = 0) const {
        return PrivilegedItemRemover(helperfixture::fixedConsoleUser(consoleUser(uid)), m_tools);
    }

    // Lays out Library/<containers>/<container>/Data/file.db and returns the file; the metadata
    // file is what marks the folder as a container, so without it the item is handled like any
    // other file.
    QString makeContainerItem(const QString& containers, const QString& container, bool metadata) {
        const QString folder =
            m_home + QStringLiteral("/Library/") + containers + QLatin1Char('/') + container;
        if (metadata)
            testsupport::writeFile(folder + QLatin1Char('/') +
                                   PrivilegedItemRemover::containerMetadataFileName);
        const QString item = folder + QStringLiteral("/Data/file.db");
        testsupport::writeFile(item, "data");
        return item;
    }

    // The item of a fixture; for the locked ones, what "nobody" may not change.
    QString makeItem(const QString& setup) {
        // Never created, so requests for it exercise the already-removed path.
        if (setup == QLatin1String("missing"))
            return m_home + QStringLiteral("/Documents/missing.txt");
        if (setup == QLatin1String("plain")) {
            testsupport::writeFile(m_home + QStringLiteral("/Documents/Item.txt"), "x");
            return m_home + QStringLiteral("/Documents/Item.txt");
        }
        if (setup == QLatin1String("appContainer"))
            return makeContainerItem(QStringLiteral("Containers"), QStringLiteral("com.example.fixture"),
                                     true);
        if (setup == QLatin1String("groupContainer"))
            return makeContainerItem(QStringLiteral("Group Containers"), QStringLiteral("group.example"),
                                     true);
        if (setup == QLatin1String("noMetadata"))
            return makeContainerItem(QStringLiteral("Containers"), QStringLiteral("com.example.other"),
                                     false);
        // The item's own folder is made writable by everyone, while files/ and info/ are only
        // opened to everyone; an unprivileged run can therefore move the item but not write into
        // the Trash, and the failure is reported as trashUnavailable rather than as a permission
        // error on the item.
        if (setup == QLatin1String("trashLocked")) {
            const QString item = m_home + QStringLiteral("/open/Item.txt");
            testsupport::writeFile(item, "x");
            testsupport::makeFolder(trashFolder() + QStringLiteral("/files"));
            testsupport::makeFolder(trashFolder() + QStringLiteral("/info"));
            testsupport::openToEveryone(item);
            testsupport::openToEveryone(trashFolder() + QStringLiteral("/files"));
            testsupport::openToEveryone(trashFolder() + QStringLiteral("/info"));
            ::chmod(QFile::encodeName(m_home + QStringLiteral("/open")).constData(), 0777);
            return item;
        }
        // An unknown name stops the run, so a mistyped setup in a data row cannot pass by testing
        // nothing.
        qFatal("unknown fixture %s", qPrintable(setup));
    }

private Q_SLOTS:
    void initTestCase() {
        // The whole class is skipped when root may not remove things here.
        if (!testsupport::mayRemoveAsRoot())
            QSKIP(
                "Root removes things here only inside the read-only mount namespace, which cannot be made.");
    }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_home = root() + QStringLiteral("/home");
        testsupport::makeFolder(m_home + QStringLiteral("/Library"));
        m_log = root() + QStringLiteral("/tools.log");
        testsupport::writeFile(m_log);
        ::chmod(QFile::encodeName(m_log).constData(), 0666);
        testsupport::makeFolder(root() + QStringLiteral("/tools"));
        // The recording tools write each call to m_log instead of acting, which lets tests read
        // back what cleanup ran and in what order.
        m_tools = helperfixture::recordingTools(root() + QStringLiteral("/tools"), m_log);
    }

    void replies_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("footprint"); // 0 absent, 1 the application's, 2 bytes that do not decode
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("unprivileged");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        // Exactly one of three outcomes is expected: the item is kept, it is in the Trash with its
        // information file, or it is gone from both.
        QTest::addColumn<QString>("outcome"); // gone, trash or kept
        QTest::addColumn<bool>("cleaned");
        // A lower bound on the time the reply took; the busy and failed container rows expect at
        // least 600 ms, the rest 0.
        QTest::addColumn<int>("minimumWaitMs");

        const QString trash = QStringLiteral("moveToTrash");
        const QString erase = QStringLiteral("deleteImmediately");
        // clang-format off
        QTest::newRow("missing item, unknown mode") << "missing" << "bogus" << 1 << true << false << true << "File already removed." << "gone" << false << 0;
        QTest::newRow("missing item, empty mode") << "missing" << "" << 0 << true << false << true << "File already removed." << "gone" << false << 0;
        // Modes are matched with their exact case: "MoveToTrash" is refused and the item stays.
        QTest::newRow("mode with a capital") << "plain" << "MoveToTrash" << 1 << true << false << false << "Unsupported deletion mode." << "kept" << false << 0;
        // cleaned follows the footprint column: rows with the application's footprint (1) run the
        // cleanup tools, the others leave the log empty.
        QTest::newRow("delete outside containers") << "plain" << erase << 1 << true << false << true << "Removed permanently." << "gone" << true << 0;
        QTest::newRow("trash outside containers") << "plain" << trash << 0 << true << false << true << "Moved to Trash." << "trash" << false << 0;
        // Inside an app container, a request for the Trash still removes the item directly, with
        // its own message.
        QTest::newRow("trash in an app container") << "appContainer" << trash << 1 << true << false << true << "Removed protected container directly." << "gone" << true << 0;
        QTest::newRow("delete in a group container") << "groupContainer" << erase << 0 << true << false << true << "Removed permanently." << "gone" << false << 0;
        // Without the metadata file, the same layout under Containers is an ordinary item and goes
        // to the Trash.
        QTest::newRow("folder without metadata is no container") << "noMetadata" << trash << 0 << true << false << true << "Moved to Trash." << "trash" << false << 0;
        // In unprivileged rows the item's folder stays root's, so removal fails; with a decodable
        // footprint the reply is the busy message, without one the removal-failed message.
        QTest::newRow("app container busy") << "appContainer" << erase << 1 << true << true << false << Protocol::protectedAppContainerBusy << "kept" << true << 600;
        QTest::newRow("app container, no footprint") << "appContainer" << trash << 0 << true << true << false << Protocol::protectedAppContainerRemovalFailed << "kept" << false << 600;
        QTest::newRow("app container, undecodable footprint") << "appContainer" << trash << 2 << true << true << false << Protocol::protectedAppContainerRemovalFailed << "kept" << false << 600;
        QTest::newRow("group container busy") << "groupContainer" << trash << 1 << true << true << false << Protocol::protectedGroupContainerBusy << "kept" << true << 600;
        QTest::newRow("group container, no footprint") << "groupContainer" << erase << 0 << true << true << false << Protocol::protectedGroupContainerRemovalFailed << "kept" << false << 600;
        QTest::newRow("trash unavailable") << "trashLocked" << trash << 0 << true << true << false << Protocol::trashUnavailable << "kept" << false << 0;
        // "permission" stands for the platform text of EACCES on a write to this item, built in
        // replies.
        QTest::newRow("other failure keeps its description") << "plain" << erase << 0 << true << true << false << "permission" << "kept" << false << 0;
        // With nobody signed in there is no home folder to act in: only /Applications is left.
        QTest::newRow("nobody signed in") << "plain" << trash << 1 << false << false << false << "outside" << "kept" << false << 0;
        QTest::newRow("nobody signed in, container item") << "appContainer" << erase << 0 << false << false << false << "outside" << "kept" << false << 0;
        // clang-format on
    }
    void replies() {
        QFETCH(QString, setup);
        QFETCH(QString, mode);
        QFETCH(int, footprint);
        QFETCH(bool, signedIn);
        QFETCH(bool, unprivileged);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QString, outcome);
        QFETCH(bool, cleaned);
        QFETCH(int, minimumWaitMs);

        const QString item = makeItem(setup);
        // Only the item is opened; its folder stays root's, which is what makes removal fail for
        // the unprivileged rows.
        if (unprivileged)
            testsupport::openToEveryone(item); // readable and traversable, yet its folder stays root's
        std::optional<QByteArray> data;
        if (footprint == 1)
            data = fixtureFootprint(m_home);
        else if (footprint == 2)
            data = QByteArray("bplist00 truncated");
        const PrivilegedItemRemover remover(signedIn ? helperfixture::fixedConsoleUser(consoleUser())
                                                     : helperfixture::nobodySignedIn(),
                                            m_tools);

        HelperReply reply;
        qint64 elapsed = 0;
        if (unprivileged) {
            // The result comes back as bytes: elapsed milliseconds, the success flag and the
            // message, each on its own line. The timer starts inside, so setting up the
            // unprivileged run is not counted.
            const std::optional<QByteArray> result = testsupport::runUnprivileged([&]() -> QByteArray {
                QElapsedTimer timer;
                timer.start();
                const HelperReply answer = removeItem(remover, item, mode, data);
                return QByteArray::number(timer.elapsed()) + '\n' + (answer.success ? "1" : "0") + '\n' +
                       answer.message.toUtf8();
            });
            QVERIFY(result);
            const QList<QByteArray> parts = result->split('\n');
            // A message holding a newline would split into more than three parts and fail here.
            QCOMPARE(parts.size(), 3);
            elapsed = parts[0].toLongLong();
            reply = {parts[1] == "1", QString::fromUtf8(parts[2])};
        } else {
            QElapsedTimer timer;
            timer.start();
            reply = removeItem(remover, item, mode, data);
            elapsed = timer.elapsed();
        }

        QCOMPARE(reply.success, success);
        // "permission" and "outside" stand for texts that depend on the item path, so they are
        // built here instead of in the data.
        if (message == QLatin1String("permission"))
            QCOMPARE(reply.message,
                     PlatformError::fromFileErrno(EACCES, item, PlatformError::FileOperation::write)
                         .localizedDescription);
        else if (message == QLatin1String("outside"))
            QCOMPARE(reply.message, outsideText(item));
        else
            QCOMPARE(reply.message, message);
        const QString name = QFileInfo(item).fileName();
        QCOMPARE(QFileInfo::exists(item), outcome == QLatin1String("kept"));
        // A successful move leaves both the item in files/ and its .trashinfo in info/; a failed
        // move must leave neither.
        QCOMPARE(QFileInfo::exists(trashFolder() + "/files/" + name), outcome == QLatin1String("trash"));
        QCOMPARE(QFileInfo::exists(trashFolder() + "/info/" + name + ".trashinfo"),
                 outcome == QLatin1String("trash"));
        QCOMPARE(!helperfixture::readLog(m_log).isEmpty(), cleaned);
        // The actual elapsed time is printed when the lower bound is not met.
        QVERIFY2(elapsed >= minimumWaitMs, qPrintable(QString::number(elapsed)));
    }

    void cleanupPrecedesRemoval() {
        const QString item = makeItem(QStringLiteral("plain"));
        // uid 501 makes the launchctl domain in the log read gui/501, so the expected lines show
        // that the console user's uid reaches the cleanup commands.
        const PrivilegedItemRemover remover(helperfixture::fixedConsoleUser(consoleUser(501)), m_tools);
        QCOMPARE(removeItem(remover, item, QStringLiteral("deleteImmediately"), fixtureFootprint(m_home)).message,
                 QStringLiteral("Removed permanently."));
        // The log lists the commands in the order they were recorded: disable in the user's GUI
        // domain, then remove.
        QCOMPARE(helperfixture::readLog(m_log),
                 QStringList({"launchctl [disable] [gui/501/com.example.fixture]",
                              "launchctl [remove] [com.example.fixture]"}));
    }

    // Every missing level of ~/.local/share/Trash is made as the user (their home is theirs), private; the item lands in files/
    // with its information file in info/, as the desktop's Trash expects.
    void trashIsTheUsersFreedesktopTrash() {
        // The home is given to an unprivileged account so that folders the helper makes as the
        // user can be checked for that owner.
        const uid_t uid = testsupport::unprivilegedUid();
        testsupport::chownTree(m_home, uid);
        // A file at ~/.Trash shows that the old location is neither used nor in the way.
        testsupport::writeFile(m_home + QStringLiteral("/.Trash"), "an old Trash file, never used");
        // The space and the percent sign exercise percent-encoding: they must appear as %20 and
        // %25 in the Path line.
        const QString item = m_home + QStringLiteral("/Documents/Report 100%.txt");
        testsupport::writeFile(item, "x");
        QCOMPARE(removeItem(remover(uid), item, QStringLiteral("moveToTrash"), std::nullopt),
                 (HelperReply{true, QStringLiteral("Moved to Trash.")}));
        // Each level is checked with lstat, so a link would not pass; each must be a folder owned
        // by the user with mode exactly 0700.
        for (const char* level : {".local", ".local/share", ".local/share/Trash", ".local/share/Trash/files",
                                  ".local/share/Trash/info"}) {
            struct stat st;
            QCOMPARE(::lstat(QFile::encodeName(m_home + '/' + level).constData(), &st), 0);
            QVERIFY2(S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 07777) == 0700, level);
        }
        QVERIFY(!QFileInfo::exists(item));
        QVERIFY(QFileInfo(trashFolder() + "/files/Report 100%.txt").isFile());
        QFile info(trashFolder() + "/info/Report 100%.txt.trashinfo");
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = info.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
        // "/" is excluded from encoding so path separators stay literal, as the Trash information
        // format expects.
        QCOMPARE(lines.value(1), "Path=" + QUrl::toPercentEncoding(QFile::encodeName(item), "/"));
        QVERIFY(lines.value(1).endsWith("/Report%20100%25.txt"));
        // mid(13) skips the 13 characters of "DeletionDate="; the date is read as local time
        // without a zone.
        const QDateTime deleted = QDateTime::fromString(QString::fromUtf8(lines.value(2).mid(13)),
                                                        QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        QVERIFY(lines.value(2).startsWith("DeletionDate=") && deleted.isValid());
        // Allows up to a minute between writing the file and this check.
        QVERIFY(qAbs(deleted.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(QFileInfo(info).ownerId(), uid);
    }

    void uniqueTrashNames_data() {
        QTest::addColumn<QStringList>("existing"); // in files/, or info/ for names ending in .trashinfo
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Names are numbered from 1 and the number goes before the last extension: with Foo.app
        // and Foo 1.app taken, the new item becomes Foo 2.app.
        QTest::newRow("free name") << QStringList() << "Foo.app"
                                   << "Foo.app";
        QTest::newRow("taken twice") << QStringList{"Foo.app", "Foo 1.app"} << "Foo.app"
                                     << "Foo 2.app";
        QTest::newRow("no extension") << QStringList{"notes"} << "notes"
                                      << "notes 1";
        // Only the last extension counts: a.tar.gz becomes a.tar 1.gz.
        QTest::newRow("last extension only") << QStringList{"a.tar.gz"} << "a.tar.gz"
                                             << "a.tar 1.gz";
        // A leading point starts no extension, so .hidden becomes .hidden 1.
        QTest::newRow("leading point is no extension") << QStringList{".hidden"} << ".hidden"
                                                       << ".hidden 1";
        // A dangling link in files/ takes its name, so the check for a free name does not follow
        // links.
        QTest::newRow("dangling link is taken") << QStringList{"link"} << "link"
                                                << "link 1";
        // An information file alone is enough to take a name, even though files/ has no entry.
        QTest::newRow("information file alone takes the name") << QStringList{"notes.trashinfo"} << "notes"
                                                               << "notes 1";
    }
    void uniqueTrashNames() {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const QString& entry : existing) {
            // "link" is made as a dangling link in files/, a .trashinfo name as an information
            // file alone, and any other name as both an entry and its information file.
            if (entry == QLatin1String("link")) {
                testsupport::makeFolder(trashFolder() + "/files");
                QVERIFY(QFile::link(root() + "/nowhere", trashFolder() + "/files/link"));
            } else if (entry.endsWith(QLatin1String(".trashinfo"))) {
                testsupport::writeFile(trashFolder() + "/info/" + entry);
            } else {
                testsupport::writeFile(trashFolder() + "/files/" + entry);
                testsupport::writeFile(trashFolder() + "/info/" + entry + ".trashinfo");
            }
        }
        const QString item = m_home + "/Documents/" + name;
        testsupport::writeFile(item, "new");
        QCOMPARE(removeItem(remover(), item, QStringLiteral("moveToTrash"), std::nullopt).message,
                 QStringLiteral("Moved to Trash."));
        QFile landed(trashFolder() + "/files/" + expected);
        QVERIFY(landed.open(QIODevice::ReadOnly));
        // Reading back "new" proves the landed file is the new item, not one of the empty files
        // made above.
        QCOMPARE(landed.readAll(), QByteArray("new"));
        QVERIFY(QFileInfo::exists(trashFolder() + "/info/" + expected + ".trashinfo"));
    }

    // A level of the Trash that is a link, no folder or someone else's is refused, never followed.
    void trashLevelsAreNeverFollowed_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("kind"); // link, file or foreign
        QTest::newRow("Trash a link") << ".local/share/Trash"
                                      << "link";
        QTest::newRow("share a link") << ".local/share"
                                      << "link";
        QTest::newRow("files a link") << ".local/share/Trash/files"
                                      << "link";
        QTest::newRow("info a link") << ".local/share/Trash/info"
                                     << "link";
        QTest::newRow("Trash a file") << ".local/share/Trash"
                                      << "file";
        QTest::newRow("Trash of another account") << ".local/share/Trash"
                                                  << "foreign";
    }
    void trashLevelsAreNeverFollowed() {
        QFETCH(QString, level);
        QFETCH(QString, kind);
        const QString elsewhere = root() + QStringLiteral("/elsewhere");
        testsupport::makeFolder(elsewhere + "/files");
        testsupport::makeFolder(elsewhere + "/info");
        const QString levelPath = m_home + '/' + level;
        // Only the parent is made, so the level itself can be made as a link, a file or a folder.
        testsupport::makeFolder(QFileInfo(levelPath).path());
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, levelPath));
        else if (kind == QLatin1String("file"))
            testsupport::writeFile(levelPath, "x");
        else
            testsupport::makeFolder(levelPath);
        const QString item = m_home + QStringLiteral("/Documents/Item.txt");
        testsupport::writeFile(item, "x");
        // The console user owns their folders; the foreign Trash stays root's.
        const uid_t uid = testsupport::unprivilegedUid();
        testsupport::chownTree(m_home + QStringLiteral("/.local"), uid);
        // chownTree has just given the tree to the user, so the foreign level is handed back to
        // root afterwards.
        if (kind == QLatin1String("foreign"))
            QCOMPARE(::lchown(QFile::encodeName(levelPath).constData(), 0, 0), 0);

        // Every kind of bad level gives the same reply, and the item stays in place.
        QCOMPARE(removeItem(remover(uid), item, QStringLiteral("moveToTrash"), std::nullopt),
                 (HelperReply{false, Protocol::trashUnavailable}));
        QVERIFY(QFileInfo::exists(item));
        // elsewhere still holds only its two empty folders, so nothing was written through a link.
        QVERIFY(QDir(elsewhere + "/files").isEmpty() && QDir(elsewhere + "/info").isEmpty());
        QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList({"files", "info"}));
    }

    // An item on a volume of its own goes to that volume's Trash of the console user, never into a
    // folder that someone else made there. Root acts in a namespace where the machine is read-only.
    // The Trash folder is made as the user, so only where the user may make it: on a volume whose top
    // folder is theirs (as a desktop mounts a user's disk), not in one only root may change.
    void otherVolumeTrash_data() {
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<bool>("usersTop");
        QTest::newRow("the user's Trash is made") << false << true;
        QTest::newRow("a foreign .Trash-uid is not used") << true << true;
        QTest::newRow("a top folder only root may change") << false << false;
    }
    void otherVolumeTrash() {
        QFETCH(bool, foreign);
        QFETCH(bool, usersTop);
        // Worked through the rows: (false, true) gives a usable Trash; a foreign .Trash-uid, or a
        // top folder left to root, makes the Trash unavailable.
        const bool unavailable = foreign || !usersTop;
        const uid_t uid = testsupport::unprivilegedUid();
        const QString volume = m_home + QStringLiteral("/Volume");
        testsupport::makeFolder(volume);
        // The lambda runs with a fresh mount over volume, so the item lies on a volume other than
        // the home's and root sees the rest of the machine read-only.
        const auto run = testsupport::runInPrivateMounts({volume}, "size=1m", [&]() -> QByteArray {
            const QString item = volume + QStringLiteral("/Documents/Item.txt");
            // The per-user Trash at the top of the volume, named .Trash- followed by the uid.
            const QString own = volume + QStringLiteral("/.Trash-") + QString::number(uid);
            testsupport::writeFile(item, "x");
            // Giving the volume's top folder to the user is what lets the helper, acting as the
            // user, make the Trash there.
            if (usersTop && ::chown(QFile::encodeName(volume).constData(), uid, uid) != 0)
                return "no chown";
            if (foreign) {
                // Made by root and opened to everyone: it has the right name and is writable, but
                // it is not the user's.
                testsupport::makeFolder(own);
                ::chmod(QFile::encodeName(own).constData(), 0777);
            }
            const HelperReply reply =
                removeItem(remover(uid), item, QStringLiteral("moveToTrash"), std::nullopt);
            struct stat st;
            // Counts as landed only if the item is in files/ and the Trash folder is the user's
            // with mode 0700.
            const bool landed = ::lstat(QFile::encodeName(own + "/files/Item.txt").constData(), &st) == 0 &&
                                ::lstat(QFile::encodeName(own).constData(), &st) == 0 && st.st_uid == uid &&
                                (st.st_mode & 07777) == 0700;
            // Four lines back: the reply message, whether the item is still there, whether it
            // landed, and what the Trash folder holds.
            return reply.message.toUtf8() + '\n' + QByteArray::number(QFileInfo::exists(item)) + '\n' +
                   QByteArray::number(landed) + '\n' + inventory(own).join(',').toUtf8();
        });
        if (!run.available)
            QSKIP("no private mount namespace here");
        QVERIFY(run.output);
        const QList<QByteArray> lines = run.output->split('\n');
        QCOMPARE(lines.value(0),
                 unavailable ? Protocol::trashUnavailable.toUtf8() : QByteArray("Moved to Trash."));
        QCOMPARE(lines.value(1), unavailable ? QByteArray("1") : QByteArray("0"));
        QCOMPARE(lines.value(2), unavailable ? QByteArray("0") : QByteArray("1"));
        if (unavailable)
            QCOMPARE(lines.value(3), QByteArray());
        // No fallback to the home Trash on any row.
        QVERIFY(!QFileInfo::exists(trashFolder()));
    }

    // Root deleting an item that holds another volume's mount: the request fails before anything is
    // removed, with a reply naming the mounted folder, in a container too; every file is still there.
    void deletionStaysOnTheItemsOwnVolume_data() {
        QTest::addColumn<QString>("volume"); // inside the home; the item is made there
        QTest::addColumn<QString>("mode");
        QTest::newRow("plain folder, deleted")
            << QStringLiteral("Volume") << QStringLiteral("deleteImmediately");
        QTest::newRow("in an app container, to the Trash")
            << QStringLiteral("Library/Containers/com.example.fixture/Data") << QStringLiteral("moveToTrash");
    }
    void deletionStaysOnTheItemsOwnVolume() {
        QFETCH(QString, volume);
        QFETCH(QString, mode);
        // The metadata file marks com.example.fixture as a container, so the second row removes
        // from inside a protected container.
        testsupport::writeFile(m_home + QStringLiteral("/Library/Containers/com.example.fixture/") +
                               PrivilegedItemRemover::containerMetadataFileName);
        const QString folder = m_home + QLatin1Char('/') + volume;
        const QString item = folder + QStringLiteral("/Tool.app");
        // The other volume is mounted here, two levels inside the item.
        const QString mounted = item + QStringLiteral("/Contents/Shared Disk");
        const QByteArray footprint = fixtureFootprint(m_home);
        // The lambda returns one line; the two further lines of output come from
        // actOnItemHoldingAMount and are compared with fixed values below.
        const auto run = testsupport::actOnItemHoldingAMount(folder, item, mounted, [&]() -> QByteArray {
            const HelperReply reply = removeItem(remover(), item, mode, footprint);
            // The success flag is written as 0 or 1 in front of the message.
            return QByteArray::number(reply.success) + ' ' + reply.message.toUtf8();
        });
        if (!run.available)
            QSKIP("no private mount namespace here");
        QVERIFY(run.output);
        const QList<QByteArray> lines = run.output->split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(QString::fromUtf8(lines[0]),
                 "0 “" + item + "” holds “" + mounted +
                     "”, where another volume is mounted, so nothing was removed.");
        QCOMPARE(lines[1], QByteArray("5"));
        QCOMPARE(lines[2], QByteArray("2"));
    }

    // ~/.Trash is no Trash of this system: a link there leads nowhere.
    void oldTrashLinkIsIgnored() {
        const QString elsewhere = root() + QStringLiteral("/elsewhere");
        testsupport::makeFolder(elsewhere);
        // Any write through this link would show up in elsewhere.
        QVERIFY(QFile::link(elsewhere, m_home + QStringLiteral("/.Trash")));
        const QString item = m_home + QStringLiteral("/Documents/Item.txt");
        testsupport::writeFile(item, "x");
        QCOMPARE(removeItem(remover(), item, QStringLiteral("moveToTrash"), std::nullopt).message,
                 QStringLiteral("Moved to Trash."));
        QVERIFY(QDir(elsewhere).isEmpty());
        QVERIFY(QFileInfo::exists(trashFolder() + "/files/Item.txt"));
    }

    // Sent to the remover running as "nobody" in a jail whose files all belong to "nobody": "/" and
    // "/etc" there are the jail's own, "." is the jail itself. A request that got through would remove
    // them; each one is refused and the jail stays as it was.
    void refusedPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        const QString system = QStringLiteral("“%1” is a system folder and is never removed.");
        const QString relative = QStringLiteral("“%1” is not an absolute path, so nothing was removed.");
        // Both modes must give the same refusal for every path.
        QTest::newRow("empty") << ""
                               << "No path was given, so nothing was removed.";
        QTest::newRow("dot") << "." << relative.arg(".");
        QTest::newRow("relative") << "etc" << relative.arg("etc");
        QTest::newRow("root") << "/" << system.arg("/");
        // The trailing slash is dropped in the reply: "/etc/" is reported as "/etc".
        QTest::newRow("etc") << "/etc/" << system.arg("/etc");
        // Dot-dot is resolved before judging, so "/home/../tmp" is refused as the system folder
        // /tmp.
        QTest::newRow("tmp by dot-dot") << "/home/../tmp" << system.arg("/tmp");
        QTest::newRow("Applications") << "/Applications" << system.arg("/Applications");
        QTest::newRow("the home folder") << "/home/console"
                                         << "“/home/console” is a home folder and is never removed.";
        QTest::newRow("its Library")
            << "/home/console/Library"
            << "“/home/console/Library” is the Library folder of a home folder and is "
               "never removed.";
        QTest::newRow("outside the allowed folders") << "/srv/data/file" << outsideText("/srv/data/file");
        QTest::newRow("out of the home by dot-dot")
            << "/home/console/../../srv/data" << outsideText("/srv/data");
    }
    void refusedPaths() {
        QFETCH(QString, path);
        QFETCH(QString, message);
        // Building and entering the jail needs root; elsewhere the test is skipped.
        if (::geteuid() != 0)
            QSKIP("the jail needs root");
        const QString jail = root() + QStringLiteral("/jail");
        // The jail holds a file below each place a request names, so a wrongly accepted request
        // would change the inventory.
        for (const char* file :
             {"keep", "etc/hosts", "tmp/x", "Applications/Tool.app/Contents/Info.plist",
              "home/console/Documents/x", "home/console/Library/Caches/x", "srv/data/file"})
            testsupport::writeFile(jail + '/' + file, "x");
        // Everything is given to the unprivileged account, so inside the jail the remover would
        // have the rights to remove any of it.
        testsupport::chownTree(jail, testsupport::unprivilegedUid());
        const QStringList before = inventory(jail);

        const std::optional<QByteArray> answer = testsupport::runJailed(jail, [&] {
            const PrivilegedItemRemover jailed(
                helperfixture::fixedConsoleUser({"console", 0, QStringLiteral("/home/console")}));
            QByteArray replies;
            for (const char* mode : {"deleteImmediately", "moveToTrash"}) {
                const HelperReply reply = removeItem(jailed, path, QLatin1String(mode), std::nullopt);
                replies += (reply.success ? "1 " : "0 ") + reply.message.toUtf8() + '\n';
            }
            return replies;
        });
        QVERIFY(answer);
        const QByteArray expected = "0 " + message.toUtf8() + '\n';
        // The expected line twice, once for each mode, in the order of the loop.
        QCOMPARE(*answer, expected + expected);
        // The jail inventory is unchanged, including sizes.
        QCOMPARE(inventory(jail), before);
    }

    // A link anywhere above the item, as a user can make in their own Library, stops the request: the
    // link's target, owned by root, stays whole.
    void linksAndStrangersAreRefused_data() {
        QTest::addColumn<QString>("link");    // made a link to the victim folder, below the home
        QTest::addColumn<QString>("request"); // below the home, or the victim itself
        QTest::addColumn<QString>("message"); // link, outside
        QTest::newRow("Library/Logs a link") << "Library/Logs"
                                             << "Library/Logs/Tool"
                                             << "link";
        QTest::newRow("a container a link") << "Library/Containers/com.example.fixture"
                                            << "Library/Containers/com.example.fixture/Data/file.db"
                                            << "link";
        QTest::newRow("Library a link") << "Library"
                                        << "Library/Logs/Tool/log.txt"
                                        << "link";
        QTest::newRow("outside the allowed folders") << ""
                                                     << "victim/Logs/Tool"
                                                     << "outside";
    }
    void linksAndStrangersAreRefused() {
        QFETCH(QString, link);
        QFETCH(QString, request);
        QFETCH(QString, message);
        const QString victim = root() + QStringLiteral("/victim");
        testsupport::writeFile(victim + "/Logs/Tool/log.txt", "root's");
        testsupport::writeFile(victim + "/Tool/log.txt", "root's");
        // The metadata file makes the victim look like a container too, so the container row
        // reaches it as one.
        testsupport::writeFile(victim + '/' + PrivilegedItemRemover::containerMetadataFileName);
        testsupport::writeFile(victim + "/Data/file.db", "root's");
        if (!link.isEmpty()) {
            testsupport::makeFolder(QFileInfo(m_home + '/' + link).path());
            // init already made Library, so whatever is there is removed before the link can take
            // its place.
            QDir(m_home + '/' + link).removeRecursively();
            QVERIFY(QFile::link(victim, m_home + '/' + link));
        }
        // The outside row requests the victim directly from under root(); the others go through
        // the link in the home.
        const QString item = (message == QLatin1String("outside") ? root() : m_home) + '/' + request;
        QVERIFY(QFileInfo::exists(item));
        const QStringList before = inventory(victim);

        for (const char* mode : {"deleteImmediately", "moveToTrash"}) {
            // The application's footprint is given so that an accepted request would run cleanup;
            // the empty log at the end shows none ran.
            const HelperReply reply = removeItem(remover(), item, QLatin1String(mode), fixtureFootprint(m_home));
            QVERIFY(!reply.success);
            if (message == QLatin1String("link"))
                QCOMPARE(reply.message, QStringLiteral("“%1” is reached through the symbolic link “%2”, so "
                                                       "nothing was removed.")
                                            .arg(item, m_home + '/' + link));
            else
                QCOMPARE(reply.message, outsideText(item));
        }
        QCOMPARE(inventory(victim), before);
        QVERIFY(helperfixture::readLog(m_log).isEmpty());
        QVERIFY(!QFileInfo::exists(trashFolder()));
    }

    // A request is checked whole before anything is asked: refused paths and modes come back at once, and
    // what passes is named by the path that will be removed. An item is absent only when nothing, not
    // even a link, is at its path.
    void checkNamesTheCanonicalItem() {
        const PrivilegedItemRemover helper = remover();
        const QString item = makeItem(QStringLiteral("plain"));
        // The path goes into Library and back out with "..", and contains "./"; check must name
        // the resolved item.
        const auto checked = helper.check(m_home + QStringLiteral("/Library/../Documents/./Item.txt"),
                                          QStringLiteral("moveToTrash"));
        QVERIFY(std::holds_alternative<PrivilegedItemRemover::Removal>(checked));
        QCOMPARE(std::get<PrivilegedItemRemover::Removal>(checked).item, item);
        // Dot-dot past the top stops at "/", so the request resolves to /etc/shadow and is refused
        // as outside.
        QCOMPARE(std::get<HelperReply>(helper.check(m_home + QStringLiteral("/../../../../../../../../../../etc/shadow"),
                                                    "moveToTrash")),
                 (HelperReply{false, outsideText(QStringLiteral("/etc/shadow"))}));
        // "trash" is no mode; only moveToTrash and deleteImmediately are accepted.
        QCOMPARE(std::get<HelperReply>(helper.check(item, QStringLiteral("trash"))),
                 (HelperReply{false, QStringLiteral("Unsupported deletion mode.")}));
        const QString dangling = m_home + QStringLiteral("/Documents/dangling");
        QVERIFY(QFile::link(root() + QStringLiteral("/nowhere"), dangling));
        // A dangling link is something at the path, so it is not reported as absent.
        QVERIFY(std::holds_alternative<PrivilegedItemRemover::Removal>(helper.check(dangling, "deleteImmediately")));
        QCOMPARE(removeItem(helper, dangling, QStringLiteral("deleteImmediately"), std::nullopt),
                 (HelperReply{true, QStringLiteral("Removed permanently.")}));
        // The link itself is gone; the second request then finds nothing and reports the item as
        // already removed.
        QVERIFY(!QFileInfo(dangling).isSymLink());
        QCOMPARE(removeItem(helper, dangling, QStringLiteral("deleteImmediately"), std::nullopt),
                 (HelperReply{true, QStringLiteral("File already removed.")}));
    }

    // The application is the helper's reading of the bundle on disk; the request's footprint only
    // narrows what the bundle gives.
    void applicationIsReadFromTheBundle() {
        const PrivilegedItemRemover helper = remover();
        const QString bundle = m_home + QStringLiteral("/Applications/Victim.app");
        // The bundle gives its name only through CFBundleDisplayName.
        testsupport::makeBundle(bundle, {{"CFBundleDisplayName", "Victim"}, {"CFBundleIdentifier", "com.victim"}});
        AppRemovalFootprint requested;
        requested.appBundlePath = m_home + QStringLiteral("/Applications/./Victim.app");
        // The request claims an extra name and an extra identifier that the bundle does not have.
        requested.knownNames = {QStringLiteral("System Update"), QStringLiteral("Victim")};
        requested.bundleIdentifiers = {QStringLiteral("com.victim"), QStringLiteral("com.admin.policy")};
        const std::optional<PrivilegedItemRemover::Application> read = helper.application(requested.toPropertyList());
        QVERIFY(read);
        QCOMPARE(read->name, QStringLiteral("Victim"));
        // The "./" in the requested path is resolved, and the read application uses the bundle's
        // real path.
        QCOMPARE(read->bundlePath, bundle);
        QCOMPARE(read->footprint.appBundlePath, bundle);
        // Only claims the bundle confirms are kept: the extra identifier and name are dropped.
        QCOMPARE(read->footprint.bundleIdentifiers, QStringList{QStringLiteral("com.victim")});
        QCOMPARE(read->footprint.knownNames, QStringList{QStringLiteral("Victim")});

        // No bundle the helper may read: none.
        const QString linked = m_home + QStringLiteral("/Applications/Linked.app");
        QVERIFY(QFile::link(bundle, linked));
        // A link to a real bundle, a missing bundle, a system folder and the Library folder all
        // give no application.
        for (const QString& path : QStringList{linked, m_home + QStringLiteral("/Applications/Missing.app"),
                                               QStringLiteral("/etc"), m_home + QStringLiteral("/Library")}) {
            requested.appBundlePath = path;
            QVERIFY2(!helper.application(requested.toPropertyList()), qPrintable(path));
        }
        // Bytes that are no property list, and no bytes at all, give none either.
        QVERIFY(!helper.application(QByteArray("not a property list")));
        QVERIFY(!helper.application(std::nullopt));
    }

    // A user who swaps a folder of root's in place of the Trash folder that the helper has just made never
    // gets it: the helper makes the folder as the user and uses only a folder that is the user's.
    void trashRaceIsLostByTheSwapper() {
        const uid_t user = testsupport::unprivilegedUid();
        const QString share = m_home + QStringLiteral("/.local/share");
        testsupport::makeFolder(share);
        testsupport::chownTree(m_home, user);
        const PrivilegedItemRemover helper = remover(user);
        int swaps = 0;
        // 200 attempts, each racing a swapper against the helper making the Trash folder.
        for (int attempt = 0; attempt < 200; ++attempt) {
            QDir(share).removeRecursively();
            testsupport::makeFolder(share + QStringLiteral("/bait"));
            testsupport::writeFile(share + QStringLiteral("/bait/marker"), "root's");
            testsupport::chownTree(m_home, user);
            // Each attempt rebuilds share as the user's, then hands the bait back to root with its
            // marker inside.
            testsupport::chownTree(share + QStringLiteral("/bait"), 0);
            struct stat bait;
            // The bait's inode is kept so it can be found again under either name after a swap.
            QCOMPARE(::stat(QFile::encodeName(share + QStringLiteral("/bait")).constData(), &bait), 0);
            const QString item = m_home + QStringLiteral("/Documents/item%1").arg(attempt);
            testsupport::writeFile(item, "x");

            // The swapper: as the user, exchanges the bait with the Trash folder as soon as it exists.
            const int folder = ::open(QFile::encodeName(share).constData(), O_RDONLY | O_DIRECTORY);
            QVERIFY(folder >= 0);
            int ready[2];
            QCOMPARE(::pipe(ready), 0);
            // Called before fork, ahead of the child that follows.
            testsupport::forgetBackgroundThreads();
            const pid_t swapper = ::fork();
            if (swapper == 0) {
                // Groups and gid are dropped before uid, because after setuid the others could no
                // longer be changed.
                if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                    ::_exit(2);
                (void)!::write(ready[1], "r", 1);
                for (;;) {
                    // RENAME_EXCHANGE fails until a Trash exists beside the bait; the first
                    // success swaps the two names at once and exits with 0.
                    if (::renameat2(folder, "bait", folder, "Trash", RENAME_EXCHANGE) == 0)
                        ::_exit(0);
                }
            }
            ::close(folder);
            char byte;
            QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
            ::close(ready[0]);
            ::close(ready[1]);
            const std::optional<PlatformError> error = helper.moveToConsoleUserTrash(item);
            ::kill(swapper, SIGKILL);
            int status = 0;
            ::waitpid(swapper, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                ++swaps;

            // Wherever the bait is now, it is root's still and holds only its marker.
            bool found = false;
            // The bait is looked up by inode under both names, since a swap moves it to "Trash".
            for (const char* name : {"bait", "Trash"}) {
                struct stat st;
                const QString path = share + QLatin1Char('/') + QLatin1String(name);
                if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_ino != bait.st_ino)
                    continue;
                found = true;
                // Wherever it ended up, the bait is still root's and holds only its marker, so the
                // helper put nothing into it.
                QCOMPARE(st.st_uid, uid_t(0));
                QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                         QStringList{QStringLiteral("marker")});
            }
            QVERIFY(found);
            // The item is in the user's own Trash, or where it was.
            QVERIFY(error || !QFileInfo::exists(item));
        }
        // The count is only reported; the test passes with any number of swaps.
        qInfo("the folder was swapped in %d of 200 attempts, each time in vain", swaps);
    }

    // A link that is the requested item goes as a link; what it points to stays.
    void linkItemIsRemovedAsALink() {
        const QString victim = root() + QStringLiteral("/victim");
        testsupport::writeFile(victim + "/file", "root's");
        const QString item = m_home + QStringLiteral("/Documents/shortcut");
        testsupport::makeFolder(m_home + QStringLiteral("/Documents"));
        QVERIFY(QFile::link(victim, item));
        QCOMPARE(removeItem(remover(), item, QStringLiteral("deleteImmediately"), std::nullopt),
                 (HelperReply{true, QStringLiteral("Removed permanently.")}));
        // The link is gone while the file it pointed to remains.
        QVERIFY(!QFileInfo(item).isSymLink());
        QVERIFY(QFileInfo::exists(victim + "/file"));
    }

    // Run as "nobody" in a folder of theirs, with 64 descriptors for a tree 3,000 folders deep.
    void deepTreeUnderALowDescriptorLimit() {
        const uid_t nobody = testsupport::unprivilegedUid();
        const QString caches = m_home + QStringLiteral("/Library/Caches");
        // 3,000 levels owned by the unprivileged account, far more than the 64 descriptors allowed
        // below.
        testsupport::makeDeepTree(caches + QStringLiteral("/deep"), 3000, nobody);
        // Caches is given to the same account so that it may remove the deep folder from it.
        QCOMPARE(::lchown(QFile::encodeName(caches).constData(), nobody, nobody), 0);
        testsupport::openToEveryone(caches);
        const std::optional<QByteArray> answer = testsupport::runUnprivileged([&]() -> QByteArray {
            const rlimit limit{64, 64};
            // The limit is set inside the child only; if it cannot be set, "no limit" comes back
            // and fails the comparison below.
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return "no limit";
            return removeItem(remover(), caches + QStringLiteral("/deep"), QStringLiteral("deleteImmediately"),
                              std::nullopt)
                .message.toUtf8();
        });
        QVERIFY(answer);
        // Success under 64 descriptors shows that removal does not keep one open descriptor for
        // every level.
        QCOMPARE(*answer, QByteArray("Removed permanently."));
        QVERIFY(!QFileInfo::exists(caches + QStringLiteral("/deep")));
    }

    void containerRoot_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The root is the folder one level below the containers folder, whatever depth the item
        // is.
        QTest::newRow("deep item") << "/h/Library/Containers/x/Data/a/b"
                                   << "/h/Library/Containers/x";
        QTest::newRow("the container itself") << "/h/Library/Containers/x"
                                              << "/h/Library/Containers/x";
        // The containers folder itself belongs to no container.
        QTest::newRow("the containers folder") << "/h/Library/Containers"
                                               << "";
        // Matching is by whole path component, so ContainersX is not under Containers.
        QTest::newRow("sibling with the same prefix") << "/h/Library/ContainersX/x"
                                                      << "";
        // Dot-dot is resolved first: this path ends in Library/Caches, outside the containers
        // folder.
        QTest::newRow("dot-dot out of it") << "/h/Library/Containers/x/../../Caches"
                                           << "";
        // The comparison is case-sensitive.
        QTest::newRow("other case") << "/h/Library/containers/x"
                                    << "";
    }
    void containerRoot() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const std::optional<QString> found =
            PrivilegedItemRemover::containerRoot(path, QStringLiteral("/h/Library/Containers"));
        // value_or maps "no container" to an empty string, which the data rows use for that case.
        QCOMPARE(found.value_or(QString()), expected);
    }
};

// Provides main for this test class.
BV_READ_ONLY_MACHINE_TEST_MAIN(PrivilegedItemRemoverTest)
#include "tst_PrivilegedItemRemover.moc"
