#include "HelperFixture.h"

#include "helper/HelperError.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "helper/PrivilegedItemRemover.h"
#include "model/AppRemovalFootprint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using Protocol = PrivilegedFileRemovalXPCProtocol;

namespace {

QByteArray fixtureFootprint() {
    AppRemovalFootprint footprint;
    footprint.appBundlePath = QStringLiteral("/Applications/Fixture.app");
    footprint.knownNames = {QStringLiteral("Fixture")};
    footprint.bundleIdentifiers = {QStringLiteral("com.example.fixture")};
    footprint.matchTokens = {QStringLiteral("fixture")};
    return footprint.toPropertyList();
}

} // namespace

class PrivilegedItemRemoverTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
    QString m_log;
    HelperToolPaths m_tools;

    QString root() const { return m_dir->path(); }
    ConsoleUser consoleUser(quint32 uid = 0) const { return {QStringLiteral("fixture"), uid, m_home}; }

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
        if (setup == QLatin1String("missing"))
            return root() + QStringLiteral("/outside/missing.txt");
        if (setup == QLatin1String("plain")) {
            testsupport::writeFile(root() + QStringLiteral("/outside/Item.txt"), "x");
            return root() + QStringLiteral("/outside/Item.txt");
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
        if (setup == QLatin1String("trashLocked")) {
            const QString item = root() + QStringLiteral("/open/Item.txt");
            testsupport::writeFile(item, "x");
            testsupport::makeFolder(m_home + QStringLiteral("/.Trash"));
            testsupport::openToEveryone(item);
            testsupport::openToEveryone(m_home + QStringLiteral("/.Trash"));
            ::chmod(QFile::encodeName(root() + QStringLiteral("/open")).constData(), 0777);
            return item;
        }
        qFatal("unknown fixture %s", qPrintable(setup));
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_home = root() + QStringLiteral("/home");
        testsupport::makeFolder(m_home + QStringLiteral("/Library"));
        m_log = root() + QStringLiteral("/tools.log");
        testsupport::writeFile(m_log);
        ::chmod(QFile::encodeName(m_log).constData(), 0666);
        testsupport::makeFolder(root() + QStringLiteral("/tools"));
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
        QTest::addColumn<QString>("outcome"); // gone, trash or kept
        QTest::addColumn<bool>("cleaned");
        QTest::addColumn<int>("minimumWaitMs");

        const QString trash = QStringLiteral("moveToTrash");
        const QString erase = QStringLiteral("deleteImmediately");
        const QString missingUser = localizedDescription(HelperError::missingConsoleUser);
        // clang-format off
        QTest::newRow("missing item, unknown mode") << "missing" << "bogus" << 1 << true << false << true << "File already removed." << "gone" << false << 0;
        QTest::newRow("missing item, empty mode") << "missing" << "" << 0 << true << false << true << "File already removed." << "gone" << false << 0;
        QTest::newRow("mode with a capital") << "plain" << "MoveToTrash" << 1 << true << false << false << "Unsupported deletion mode." << "kept" << false << 0;
        QTest::newRow("delete outside containers") << "plain" << erase << 1 << true << false << true << "Removed permanently." << "gone" << true << 0;
        QTest::newRow("trash outside containers") << "plain" << trash << 0 << true << false << true << "Moved to Trash." << "trash" << false << 0;
        QTest::newRow("trash in an app container") << "appContainer" << trash << 1 << true << false << true << "Removed protected container directly." << "gone" << true << 0;
        QTest::newRow("delete in a group container") << "groupContainer" << erase << 0 << true << false << true << "Removed permanently." << "gone" << false << 0;
        QTest::newRow("folder without metadata is no container") << "noMetadata" << trash << 0 << true << false << true << "Moved to Trash." << "trash" << false << 0;
        QTest::newRow("app container busy") << "appContainer" << erase << 1 << true << true << false << Protocol::protectedAppContainerBusy << "kept" << true << 600;
        QTest::newRow("app container, no footprint") << "appContainer" << trash << 0 << true << true << false << Protocol::protectedAppContainerRemovalFailed << "kept" << false << 600;
        QTest::newRow("app container, undecodable footprint") << "appContainer" << trash << 2 << true << true << false << Protocol::protectedAppContainerRemovalFailed << "kept" << false << 600;
        QTest::newRow("group container busy") << "groupContainer" << trash << 1 << true << true << false << Protocol::protectedGroupContainerBusy << "kept" << true << 600;
        QTest::newRow("group container, no footprint") << "groupContainer" << erase << 0 << true << true << false << Protocol::protectedGroupContainerRemovalFailed << "kept" << false << 600;
        QTest::newRow("trash unavailable") << "trashLocked" << trash << 0 << true << true << false << Protocol::trashUnavailable << "kept" << false << 0;
        QTest::newRow("other failure keeps its description") << "plain" << erase << 0 << true << true << false << "permission" << "kept" << false << 0;
        QTest::newRow("nobody signed in") << "plain" << trash << 1 << false << false << false << missingUser << "kept" << false << 0;
        QTest::newRow("nobody signed in, container item") << "appContainer" << trash << 0 << false << false << false << missingUser << "kept" << false << 0;
        QTest::newRow("nobody signed in, container item deleted plainly") << "appContainer" << erase << 0 << false << false << true << "Removed permanently." << "gone" << false << 0;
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
        if (unprivileged)
            testsupport::openToEveryone(item); // readable and traversable, yet its folder stays root's
        std::optional<QByteArray> data;
        if (footprint == 1)
            data = fixtureFootprint();
        else if (footprint == 2)
            data = QByteArray("bplist00 truncated");
        const PrivilegedItemRemover remover(signedIn ? helperfixture::fixedConsoleUser(consoleUser())
                                                     : helperfixture::nobodySignedIn(),
                                            m_tools);

        HelperReply reply;
        qint64 elapsed = 0;
        if (unprivileged) {
            const std::optional<QByteArray> result = testsupport::runUnprivileged([&]() -> QByteArray {
                QElapsedTimer timer;
                timer.start();
                const HelperReply answer = remover.removeItem(item, mode, data);
                return QByteArray::number(timer.elapsed()) + '\n' + (answer.success ? "1" : "0") + '\n' +
                       answer.message.toUtf8();
            });
            QVERIFY(result);
            const QList<QByteArray> parts = result->split('\n');
            QCOMPARE(parts.size(), 3);
            elapsed = parts[0].toLongLong();
            reply = {parts[1] == "1", QString::fromUtf8(parts[2])};
        } else {
            QElapsedTimer timer;
            timer.start();
            reply = remover.removeItem(item, mode, data);
            elapsed = timer.elapsed();
        }

        QCOMPARE(reply.success, success);
        if (message == QLatin1String("permission"))
            QCOMPARE(reply.message,
                     PlatformError::fromFileErrno(EACCES, item, PlatformError::FileOperation::write)
                         .localizedDescription);
        else
            QCOMPARE(reply.message, message);
        const QString inTrash = m_home + QStringLiteral("/.Trash/") + QFileInfo(item).fileName();
        QCOMPARE(QFileInfo::exists(item), outcome == QLatin1String("kept"));
        QCOMPARE(QFileInfo::exists(inTrash), outcome == QLatin1String("trash"));
        QCOMPARE(!helperfixture::readLog(m_log).isEmpty(), cleaned);
        QVERIFY2(elapsed >= minimumWaitMs, qPrintable(QString::number(elapsed)));
    }

    void cleanupPrecedesRemoval() {
        const QString item = makeItem(QStringLiteral("plain"));
        const PrivilegedItemRemover remover(helperfixture::fixedConsoleUser(consoleUser(501)), m_tools);
        QCOMPARE(remover.removeItem(item, QStringLiteral("deleteImmediately"), fixtureFootprint()).message,
                 QStringLiteral("Removed permanently."));
        QCOMPARE(helperfixture::readLog(m_log),
                 QStringList({"launchctl [disable] [gui/501/com.example.fixture]",
                              "launchctl [remove] [com.example.fixture]"}));
    }

    void missingTrashIsMadeForTheConsoleUser() {
        const uid_t uid = testsupport::unprivilegedUid();
        const QString item = makeItem(QStringLiteral("plain"));
        const PrivilegedItemRemover remover(helperfixture::fixedConsoleUser(consoleUser(uid)), m_tools);
        QCOMPARE(remover.removeItem(item, QStringLiteral("moveToTrash"), std::nullopt),
                 (HelperReply{true, QStringLiteral("Moved to Trash.")}));
        struct stat trash;
        QCOMPARE(::stat(QFile::encodeName(m_home + QStringLiteral("/.Trash")).constData(), &trash), 0);
        QCOMPARE(trash.st_uid, uid);
        QCOMPARE(trash.st_mode & 07777, mode_t(0700));
        QVERIFY(QFileInfo::exists(m_home + QStringLiteral("/.Trash/Item.txt")));
    }

    void uniqueTrashDestination_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free name") << QStringList() << "Foo.app"
                                   << "Foo.app";
        QTest::newRow("taken twice") << QStringList{"Foo.app", "Foo 1.app"} << "Foo.app"
                                     << "Foo 2.app";
        QTest::newRow("no extension") << QStringList{"notes"} << "notes"
                                      << "notes 1";
        QTest::newRow("last extension only") << QStringList{"a.tar.gz"} << "a.tar.gz"
                                             << "a.tar 1.gz";
        QTest::newRow("leading point is no extension") << QStringList{".hidden"} << ".hidden"
                                                       << ".hidden 1";
        QTest::newRow("dangling link is taken") << QStringList{"link"} << "link"
                                                << "link 1";
    }
    void uniqueTrashDestination() {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString trash = root() + QStringLiteral("/Trash");
        testsupport::makeFolder(trash);
        for (const QString& entry : existing) {
            if (entry == QLatin1String("link"))
                QVERIFY(QFile::link(root() + QStringLiteral("/nowhere"), trash + QStringLiteral("/link")));
            else
                testsupport::writeFile(trash + QLatin1Char('/') + entry);
        }
        QCOMPARE(PrivilegedItemRemover::uniqueTrashDestination(name, trash),
                 trash + QLatin1Char('/') + expected);
    }

    void containerRoot_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("deep item") << "/h/Library/Containers/x/Data/a/b"
                                   << "/h/Library/Containers/x";
        QTest::newRow("the container itself") << "/h/Library/Containers/x"
                                              << "/h/Library/Containers/x";
        QTest::newRow("the containers folder") << "/h/Library/Containers"
                                               << "";
        QTest::newRow("sibling with the same prefix") << "/h/Library/ContainersX/x"
                                                      << "";
        QTest::newRow("dot-dot out of it") << "/h/Library/Containers/x/../../Caches"
                                           << "";
        QTest::newRow("other case") << "/h/Library/containers/x"
                                    << "";
    }
    void containerRoot() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const std::optional<QString> found =
            PrivilegedItemRemover::containerRoot(path, QStringLiteral("/h/Library/Containers"));
        QCOMPARE(found.value_or(QString()), expected);
    }
};

BV_TEST_MAIN(PrivilegedItemRemoverTest)
#include "tst_PrivilegedItemRemover.moc"
