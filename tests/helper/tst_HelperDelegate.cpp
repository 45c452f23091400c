#include "HelperFixture.h"

#include "helper/HelperDelegate.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"

#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

using Protocol = PrivilegedFileRemovalXPCProtocol;

class HelperDelegateTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_log;
    QList<int> m_exits;

    std::shared_ptr<HelperDelegate> makeDelegate() {
        m_log = m_dir.filePath(QStringLiteral("tools.log"));
        QFile::remove(m_log);
        testsupport::makeFolder(m_dir.filePath(QStringLiteral("tools")));
        HelperDelegate::Environment environment;
        environment.consoleUser = helperfixture::fixedConsoleUser({"fixture", 501, m_dir.filePath("home")});
        environment.tools = helperfixture::recordingTools(m_dir.filePath(QStringLiteral("tools")), m_log);
        environment.exitProcess = [this](int status) { m_exits.append(status); };
        return std::make_shared<HelperDelegate>(environment);
    }

private Q_SLOTS:
    void initTestCase() {
        if (!testsupport::mayRemoveAsRoot())
            QSKIP(
                "Root removes things here only inside the read-only mount namespace, which cannot be made.");
    }

    void requestsAreCheckedAgainstTheInterface_data() {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<bool>("served");
        QTest::addColumn<QVariantMap>("reply");
        const passwd* account = ::getpwuid(::geteuid());
        // Inside the console user's home: the helper acts nowhere else.
        const QString missing = m_dir.filePath(QStringLiteral("home/nonexistent/item"));
        const QVariantMap alreadyRemoved = {{"success", true}, {"message", "File already removed."}};
        QTest::newRow("check") << Protocol::validateConnectionSelector << QVariantMap() << true
                               << QVariantMap{{"userName", QString::fromUtf8(account->pw_name)}};
        QTest::newRow("removal") << Protocol::removeItemSelector
                                 << QVariantMap{{"path", missing}, {"deletionModeRawValue", "moveToTrash"}}
                                 << true << alreadyRemoved;
        QTest::newRow("removal with footprint data") << Protocol::removeItemSelector
                                                     << QVariantMap{{"path", missing},
                                                                    {"deletionModeRawValue", ""},
                                                                    {"footprintData", QByteArray("x")}}
                                                     << true << alreadyRemoved;
        QTest::newRow("unknown selector")
            << "removeEverythingWithReply:" << QVariantMap() << false << QVariantMap();
        QTest::newRow("selector without its colon")
            << "validateConnectionWithReply" << QVariantMap() << false << QVariantMap();
        QTest::newRow("path not a string")
            << Protocol::removeItemSelector
            << QVariantMap{{"path", 1}, {"deletionModeRawValue", "moveToTrash"}} << false << QVariantMap();
        QTest::newRow("no mode") << Protocol::removeItemSelector << QVariantMap{{"path", missing}} << false
                                 << QVariantMap();
        QTest::newRow("footprint not data") << Protocol::removeItemSelector
                                            << QVariantMap{{"path", missing},
                                                           {"deletionModeRawValue", "moveToTrash"},
                                                           {"footprintData", "text"}}
                                            << false << QVariantMap();
    }
    void requestsAreCheckedAgainstTheInterface() {
        QFETCH(QString, selector);
        QFETCH(QVariantMap, arguments);
        QFETCH(bool, served);
        QFETCH(QVariantMap, reply);
        const auto delegate = makeDelegate();
        QList<QVariantMap> replies;
        QCOMPARE(delegate->handleRequest(selector, arguments,
                                         [&](const QVariantMap& values) { replies.append(values); }),
                 served);
        QCOMPARE(replies, served ? QList<QVariantMap>{reply} : QList<QVariantMap>());
    }

    void absentFootprintStaysAbsent() {
        const auto delegate = makeDelegate();
        AppRemovalFootprint footprint;
        footprint.appBundlePath = m_dir.filePath(QStringLiteral("home/Applications/App.app"));
        footprint.bundleIdentifiers = {QStringLiteral("com.example.app")};
        testsupport::makeBundle(footprint.appBundlePath, {{"CFBundleIdentifier", "com.example.app"}});
        const QString item = m_dir.filePath(QStringLiteral("home/item"));
        const auto remove = [&](const QVariantMap& extra) {
            testsupport::writeFile(item);
            QVariantMap arguments = {{"path", item}, {"deletionModeRawValue", "deleteImmediately"}};
            arguments.insert(extra);
            QVariantMap reply;
            QVERIFY(delegate->handleRequest(Protocol::removeItemSelector, arguments,
                                            [&](const QVariantMap& values) { reply = values; }));
            QCOMPARE(reply.value("message").toString(), QStringLiteral("Removed permanently."));
        };
        remove({});
        QVERIFY(helperfixture::readLog(m_log).isEmpty());
        remove({{"footprintData", footprint.toPropertyList()}});
        QCOMPARE(helperfixture::readLog(m_log).size(), 2);
    }

    // An approval covers the items it named, each once, in its mode and with its footprint, for a bounded
    // time; its cleanup comes with the first of them only; a new approval replaces it.
    void approvalCoversEachNamedItemOnce() {
        using Clock = ApprovedRemovals::Clock;
        const Clock::time_point start = Clock::now();
        const std::optional<QByteArray> footprint = QByteArray("footprint");
        CleanupPlan cleanup;
        cleanup.steps.append({.tool = {}, .arguments = {}, .path = QStringLiteral("/home/u/Library/x")});
        ApprovedRemovals approved;
        std::optional<CleanupPlan> given;
        QVERIFY(!approved.take("/a", DeletionMode::moveToTrash, footprint, &given, start));
        approved.grant({"/a", "/b", "/c"}, DeletionMode::moveToTrash, footprint, cleanup, start);
        QVERIFY(!approved.take("/d", DeletionMode::moveToTrash, footprint, &given, start));
        QVERIFY(!approved.take("/a", DeletionMode::deleteImmediately, footprint, &given, start));
        QVERIFY(!approved.take("/a", DeletionMode::moveToTrash, std::nullopt, &given, start));
        QVERIFY(!approved.take("/a", DeletionMode::moveToTrash, QByteArray("other"), &given, start));
        QVERIFY(!given);
        QVERIFY(approved.take("/a", DeletionMode::moveToTrash, footprint, &given, start));
        QCOMPARE(given ? given->files() : QStringList(), QStringList{"/home/u/Library/x"});
        QVERIFY(!approved.take("/a", DeletionMode::moveToTrash, footprint, &given, start));
        QVERIFY(approved.take("/b", DeletionMode::moveToTrash, footprint, &given, start));
        QVERIFY(!given);
        QVERIFY(!approved.take("/c", DeletionMode::moveToTrash, footprint, &given, start + ApprovedRemovals::lifetime));
        approved.grant({"/x"}, DeletionMode::deleteImmediately, std::nullopt, std::nullopt, start);
        approved.grant({"/y"}, DeletionMode::deleteImmediately, std::nullopt, std::nullopt, start);
        QVERIFY(!approved.take("/x", DeletionMode::deleteImmediately, std::nullopt, &given, start));
        QVERIFY(approved.take("/y", DeletionMode::deleteImmediately, std::nullopt, &given, start));
    }

    // The texts an administrator reads: for one item, for an uninstall of several, and with the files of
    // the cleanup; the commands are among the details.
    void approvalTexts_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("withApplication");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("message");
        const QString one = QStringLiteral("It is protected: it belongs to the system or to another user, or it is a "
                                           "protected app or group container (which may be the user’s own).");
        const QString each = QStringLiteral("Each is protected: it belongs to the system or to another user, or it is "
                                            "a protected app or group container (which may be the user’s own).");
        QTest::newRow("one item") << QStringList{"/home/u/Library/Caches/x"} << false << QStringList()
                                  << "Authentication is required to remove “/home/u/Library/Caches/x”. " + one;
        QTest::newRow("one item of an application")
            << QStringList{"/Applications/Victim.app"} << true << QStringList()
            << "Authentication is required to remove “/Applications/Victim.app” while uninstalling “Victim” "
               "(/Applications/Victim.app). " + one;
        QTest::newRow("an uninstall of several")
            << QStringList{"/Applications/Victim.app", "/home/u/Library/Containers/com.victim"} << true
            << QStringList{"/home/u/Library/LaunchAgents/com.victim.agent.plist",
                           "/home/u/Library/Application Scripts/com.victim"}
            << "Authentication is required to remove these 2 items while uninstalling “Victim” "
               "(/Applications/Victim.app):\n“/Applications/Victim.app”\n“/home/u/Library/Containers/com.victim”\n" +
                   each +
                   "\nRemoving them also removes these 2 files that “Victim” registered:\n"
                   "“/home/u/Library/LaunchAgents/com.victim.agent.plist”\n“/home/u/Library/Application Scripts/com.victim”";
        QTest::newRow("a cleanup file")
            << QStringList{"/home/u/Library/Caches/com.victim"} << true
            << QStringList{"/home/u/Library/LaunchAgents/com.victim.agent.plist"}
            << "Authentication is required to remove “/home/u/Library/Caches/com.victim” while uninstalling "
               "“Victim” (/Applications/Victim.app). " + one +
                   "\nRemoving it also removes this file that “Victim” registered:\n"
                   "“/home/u/Library/LaunchAgents/com.victim.agent.plist”";
    }
    void approvalTexts() {
        QFETCH(QStringList, items);
        QFETCH(bool, withApplication);
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        RemovalApproval approval{items, {}, {}, {}};
        if (withApplication) {
            approval.applicationName = QStringLiteral("Victim");
            approval.bundlePath = QStringLiteral("/Applications/Victim.app");
        }
        for (const QString& file : files)
            approval.cleanup.steps.append({.tool = {}, .arguments = {}, .path = file});
        approval.cleanup.steps.append({.tool = "/bin/launchctl", .arguments = {"remove", "com.victim"}});
        QCOMPARE(approval.message(), message);
        const QMap<QString, QString> details = approval.details();
        QCOMPARE(details.value("polkit.message"), message);
        QCOMPARE(details.value(items.size() == 1 ? "item" : "items"), items.join('\n'));
        QCOMPARE(details.value("count"), items.size() == 1 ? QString() : QString::number(items.size()));
        QCOMPARE(details.value("application"), withApplication ? QStringLiteral("Victim") : QString());
        QCOMPARE(details.value("cleanup"), files.join('\n'));
        QCOMPARE(details.value("commands"), QStringLiteral("/bin/launchctl remove com.victim"));
    }

    void onlyAcceptedConnectionsAreCounted() {
        m_exits.clear();
        const auto delegate = makeDelegate();
        const auto stranger = std::make_shared<XpcConnection>(m_dir.filePath(QStringLiteral("none.sock")));
        delegate->handleConnectionInvalidated(stranger);
        QVERIFY(m_exits.isEmpty());
        QCOMPARE(delegate->activeConnectionCount(), 0);
    }

    void unsignedHelperTrustsNobody() {
        // This test program has no signature, so it stands for an unsigned helper here.
        const auto delegate = makeDelegate();
        const CodeSigningResult<HelperDelegate::Caller> checked =
            delegate->checkCaller(::getpid(), ::geteuid());
        QVERIFY(!checked.value);
        QVERIFY(!checked.errorMessage.isEmpty());
        QCOMPARE(checked.errorMessage, QStringLiteral("The helper is not signed."));
    }
};

BV_READ_ONLY_MACHINE_TEST_MAIN(HelperDelegateTest)
#include "tst_HelperDelegate.moc"
