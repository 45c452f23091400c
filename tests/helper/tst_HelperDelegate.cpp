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
        footprint.bundleIdentifiers = {QStringLiteral("com.example.app")};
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
