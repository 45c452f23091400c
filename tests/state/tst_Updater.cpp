/*
 * Tests the updater stack: version comparison, appcast parsing, feed checks and signed downloads
 * against a local FeedServer, scheduled checks driven by stored defaults, and the
 * StandardUpdaterController window flow. The server, the signing key and the FixedFeed delegate
 * live as long as the test object. Before each test, init empties the download folder and points
 * the delegate back at /appcast.xml. An Updater accepts checks only after start, and a running
 * check, download or open session keeps it busy until that work ends. The host version is 1.2.0,
 * so feed versions are judged against it.
 */
#include "TestSupport.h"
#include "UpdateFeedServer.h"

#include "platform/UserDefaults.h"
#include "platform/updates/StandardUpdaterController.h"
#include "platform/updates/UpdateSignature.h"
#include "platform/updates/UpdateVersion.h"
#include "platform/updates/UpdateWindow.h"
#include "platform/updates/UpdaterDelegate.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace updatetest;
using Status = UpdateCheckResult::Status;
using DownloadStatus = UpdateDownloadResult::Status;

namespace {

// Delegate whose feed URL is whatever string the test last stored in feed.
class FixedFeed : public UpdaterDelegate {
public:
    QString feed;
    QString feedURLString() const override { return feed; }
};

// 26 bytes repeated 2000 times give a 52000-byte archive body, which tests sign with m_key or with
// a stranger's key.
const QByteArray payload = QByteArray("Brivane Virur 2.0 archive ").repeated(2000);

} // namespace

class UpdaterTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Its public key goes into every configuration, so only signatures made with this key count as
    // valid.
    SigningKey m_key;
    // Routes and the request log persist across test functions and data rows, so counts are taken
    // per path or relative to a starting value.
    FeedServer m_server;
    FixedFeed m_delegate;

    QString downloads() const { return m_dir.path() + "/Downloads"; }

    // Automatic checks default to off, so an Updater only contacts the server when a test asks it
    // to. The defaults file name can vary so data rows do not share stored settings.
    Updater::Configuration configuration(const QString& defaultsName = "updater") const {
        Updater::Configuration configuration;
        configuration.hostName = "Brivane Virur";
        configuration.hostVersion = "1.2.0";
        configuration.hostDisplayVersion = "1.2";
        configuration.publicKey = m_key.publicKeyBase64();
        configuration.defaults =
            std::make_shared<UserDefaults>("test", m_dir.path() + "/" + defaultsName + ".plist");
        configuration.downloadFolder = downloads();
        configuration.automaticChecksByDefault = false;
        return configuration;
    }

    QStringList downloadFolderEntries() const {
        // Hidden entries are listed too, so a hidden leftover file would also make the folder
        // non-empty.
        return QDir(downloads()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void init() {
        // Files downloaded by one test must not appear in the next test's folder listing.
        QDir(downloads()).removeRecursively();
        // Tests repoint the delegate to other paths; this resets it for the next test.
        m_delegate.feed = m_server.url("/appcast.xml").toString();
    }

    void versionOrder_data() {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::newRow("minor") << "1.0"
                               << "1.1";
        QTest::newRow("numbers, not text") << "1.9"
                                           << "1.10";
        QTest::newRow("major over many minors") << "1.99.99"
                                                << "2.0";
        QTest::newRow("longer release") << "1.0"
                                        << "1.0.1";
        // A beta suffix sorts before the plain release of the same number, and an alpha suffix
        // sorts before a beta.
        QTest::newRow("beta before release") << "1.0b1"
                                             << "1.0";
        QTest::newRow("alpha before beta") << "1.0a2"
                                           << "1.0b1";
        QTest::newRow("beta before next patch") << "1.0.1b3"
                                                << "1.0.1";
        // Parts compare as numbers, so 09 is 9, which is less than 10.
        QTest::newRow("leading zeros") << "1.09"
                                       << "1.10";
        // Twenty-digit parts exceed the 64-bit integer range of about 9.22e18, yet they must still
        // order correctly.
        QTest::newRow("huge numbers") << "1.99999999999999999998"
                                      << "1.99999999999999999999";
    }
    void versionOrder() {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QVERIFY(UpdateVersion::compare(older, newer) < 0);
        QVERIFY(UpdateVersion::compare(newer, older) > 0);
    }

    void equalVersions() {
        // Missing trailing parts count as zero and leading zeros are ignored, so each pair
        // compares equal.
        QCOMPARE(UpdateVersion::compare("1.0", "1.0.0"), 0);
        QCOMPARE(UpdateVersion::compare("2.01", "2.1"), 0);
        QCOMPARE(UpdateVersion::compare("3", "3.0.0.0"), 0);
    }

    void appcastItems() {
        const QByteArray xml =
            "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
            "<channel>\n"
            "<item><title>Relative</title><sparkle:version>3.0</sparkle:version>\n"
            "  <sparkle:shortVersionString>3.0 (Winter)</sparkle:shortVersionString>\n"
            "  <enclosure url=\"files/v3.zip\" length=\"12\" sparkle:edSignature=\"c2ln\"/></item>\n"
            "<item><title>No download</title><sparkle:version>9.0</sparkle:version></item>\n"
            "<item><title>Not over http</title><enclosure url=\"file:///etc/passwd\" "
            "sparkle:version=\"9.1\"/></item>\n"
            "<item><title>No version</title><enclosure url=\"https://example.com/x.zip\"/></item>\n"
            "<item><title>Attribute wins</title><sparkle:version>1.0</sparkle:version>\n"
            "  <enclosure url=\"https://example.com/v2.zip\" sparkle:version=\"2.0\"/></item>\n"
            "</channel></rss>";
        // Relative enclosure URLs resolve against the feed URL, so files/v3.zip under /feed/
        // becomes /feed/files/v3.zip.
        const auto appcast = Appcast::parse(xml, QUrl("https://updates.example.com/feed/appcast.xml"));
        QVERIFY(appcast);
        // Only two of the five items remain. One has no enclosure, one enclosure is not over http,
        // and one carries no version.
        QCOMPARE(appcast->items.size(), 2);
        const AppcastItem& first = appcast->items.at(0);
        QCOMPARE(first.downloadURL, QUrl("https://updates.example.com/feed/files/v3.zip"));
        QCOMPARE(first.version, "3.0");
        QCOMPARE(first.displayVersion, "3.0 (Winter)");
        QCOMPARE(first.length, 12);
        QCOMPARE(first.edSignature, "c2ln");
        // When both forms give a version, the enclosure attribute 2.0 wins over the 1.0 element,
        // and the display version falls back to the version.
        QCOMPARE(appcast->items.at(1).version, "2.0");
        QCOMPARE(appcast->items.at(1).displayVersion, "2.0");
        QCOMPARE(appcast->newestItem()->title, "Relative");
    }

    void check_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("newestVersion");
        QTest::addColumn<QString>("messagePart");

        // Routes registered here stay on the shared server for every row of check.
        m_server.route("/older.xml", {200, appcast({{"1.1.9", "/a.zip"}, {"1.0", "/b.zip"}}, m_server)});
        m_server.route("/same.xml", {200, appcast({{"1.2", "/a.zip"}}, m_server)});
        m_server.route(
            "/newer.xml",
            {200, appcast({{"1.1", "/a.zip"}, {"1.10.0", "/c.zip"}, {"1.3", "/b.zip"}}, m_server)});
        m_server.route("/empty.xml", {200, appcast({}, m_server)});
        // Cutting off the last 20 bytes leaves XML that does not parse.
        m_server.route("/malformed.xml", {200, appcast({{"2.0", "/a.zip"}}, m_server).chopped(20)});
        m_server.route("/html.xml", {200, "<html><body>Not a feed</body></html>"});
        m_server.route("/closes.xml", {200, {}, true});

        // Against host 1.2.0, 1.1.9 is older and 1.2 is equal. Both rows are up to date but still
        // report the newest item in the feed.
        QTest::newRow("older and same items") << "/older.xml" << int(Status::upToDate) << "1.1.9"
                                              << "";
        QTest::newRow("same version") << "/same.xml" << int(Status::upToDate) << "1.2"
                                      << "";
        // The newest item is picked by version, not by feed position: 1.10.0 beats both 1.3 and
        // 1.1.
        QTest::newRow("newest of several") << "/newer.xml" << int(Status::updateAvailable) << "1.10.0"
                                           << "";
        QTest::newRow("no items") << "/empty.xml" << int(Status::upToDate) << ""
                                  << "";
        QTest::newRow("malformed feed") << "/malformed.xml" << int(Status::failed) << ""
                                        << "not a valid appcast";
        QTest::newRow("not a feed") << "/html.xml" << int(Status::failed) << ""
                                    << "not a valid appcast";
        // No route exists for this path.
        QTest::newRow("missing feed") << "/nothing.xml" << int(Status::failed) << ""
                                      << "could not be loaded";
        QTest::newRow("connection closed") << "/closes.xml" << int(Status::failed) << ""
                                           << "could not be loaded";
    }
    void check() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, newestVersion);
        QFETCH(QString, messagePart);
        m_delegate.feed = m_server.url(path).toString();
        Updater updater(configuration(), m_delegate);
        updater.start();
        // waitFor runs the event loop until the feed request and parsing finish.
        const UpdateCheckResult result = QCoro::waitFor(updater.checkForUpdateInformation());
        QCOMPARE(int(result.status), status);
        QCOMPARE(result.item ? result.item->version : QString(), newestVersion);
        // An empty messagePart always matches here, so the next line separately checks that
        // successful rows carry no message.
        QVERIFY2(result.errorMessage.contains(messagePart), qPrintable(result.errorMessage));
        QCOMPARE(result.errorMessage.isEmpty(), messagePart.isEmpty());
        // A check records its time even when it fails.
        QVERIFY(updater.lastCheckTime().isValid());
    }

    void unreachableHost() {
        // Listening and then closing at once yields a local port with nothing behind it, so the
        // connection is refused.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        m_delegate.feed = QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(port);
        Updater updater(configuration(), m_delegate);
        updater.start();
        const UpdateCheckResult result = QCoro::waitFor(updater.checkForUpdateInformation());
        QCOMPARE(result.status, Status::failed);
        QVERIFY(result.errorMessage.contains("could not be loaded"));
    }

    void canCheckOnlyWhenStartedAndIdle() {
        m_server.route("/appcast.xml", {200, appcast({}, m_server)});
        Updater updater(configuration(), m_delegate);
        // Before start no check is allowed. A check in flight and a held session each block
        // further checks until they end.
        QVERIFY(!updater.canCheckForUpdates());
        updater.start();
        QVERIFY(updater.canCheckForUpdates());
        auto check = updater.checkForUpdateInformation();
        QVERIFY(!updater.canCheckForUpdates());
        QCoro::waitFor(std::move(check));
        QVERIFY(updater.canCheckForUpdates());
        {
            const auto session = updater.beginSession();
            QVERIFY(!updater.canCheckForUpdates());
        }
        QVERIFY(updater.canCheckForUpdates());
    }

    void download_data() {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("status");

        const SigningKey stranger;
        QByteArray tampered = payload;
        // One changed byte keeps the length the same but breaks the signature.
        tampered[100] = 'X';
        QTest::newRow("good signature") << payload << m_key.signBase64(payload) << qint64(payload.size())
                                        << false << int(DownloadStatus::downloaded);
        QTest::newRow("good signature, no length")
            << payload << m_key.signBase64(payload) << qint64(-1) << false << int(DownloadStatus::downloaded);
        QTest::newRow("tampered bytes") << tampered << m_key.signBase64(payload) << qint64(payload.size())
                                        << false << int(DownloadStatus::signatureRejected);
        QTest::newRow("someone else's key")
            << payload << stranger.signBase64(payload) << qint64(payload.size()) << false
            << int(DownloadStatus::signatureRejected);
        // Extra bytes beyond the announced length reject the download as a signature failure, even
        // though the first 52000 bytes carry a good signature.
        QTest::newRow("more than announced")
            << payload + "extra" << m_key.signBase64(payload) << qint64(payload.size()) << false
            << int(DownloadStatus::signatureRejected);
        // Only 1000 of the 52000 bytes are sent before the connection ends, so the download fails
        // rather than being rejected.
        QTest::newRow("connection closed early") << payload.left(1000) << m_key.signBase64(payload)
                                                 << qint64(-1) << true << int(DownloadStatus::failed);
        QTest::newRow("no signature") << payload << QByteArray() << qint64(payload.size()) << false
                                      << int(DownloadStatus::signatureRejected);
    }
    void download() {
        QFETCH(QByteArray, served);
        QFETCH(QByteArray, signature);
        QFETCH(qint64, announced);
        QFETCH(bool, closes);
        QFETCH(int, status);
        FeedServer::Response response{200, served};
        // Announcing the full length makes the client expect more bytes than the truncated body
        // delivers.
        if (closes)
            response.announcedLength = payload.size();
        m_server.route("/files/BrivaneVirur-2.0.zip", response);
        Updater updater(configuration(), m_delegate);
        updater.start();
        // The item is built by hand, so download handling is tested without going through a feed.
        AppcastItem item;
        item.version = "2.0";
        item.downloadURL = m_server.url("/files/BrivaneVirur-2.0.zip");
        item.length = announced;
        item.edSignature = signature;
        qint64 lastReceived = 0;
        const UpdateDownloadResult result = QCoro::waitFor(
            updater.downloadUpdate(item, [&](qint64 received, qint64) { lastReceived = received; }));
        QCOMPARE(int(result.status), status);
        // Every outcome, success or not, leaves the updater free for another check.
        QCOMPARE(updater.canCheckForUpdates(), true);
        if (result.status == DownloadStatus::downloaded) {
            QCOMPARE(result.filePath, downloads() + "/BrivaneVirur-2.0.zip");
            QFile file(result.filePath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), payload);
            QCOMPARE(lastReceived, payload.size());
            QCOMPARE(downloadFolderEntries(), QStringList{"BrivaneVirur-2.0.zip"});
        } else {
            QVERIFY(!result.errorMessage.isEmpty());
            QCOMPARE(result.filePath, QString());
            // A failed or rejected download leaves nothing behind in the download folder.
            QCOMPARE(downloadFolderEntries(), QStringList());
        }
    }

    void downloadKeepsEarlierFiles() {
        m_server.route("/files/Update.zip", {200, payload});
        testsupport::writeFile(downloads() + "/Update.zip", "an earlier file");
        Updater updater(configuration(), m_delegate);
        updater.start();
        AppcastItem item{
            "", "2.0", "2.0", "", m_server.url("/files/Update.zip"), -1, m_key.signBase64(payload)};
        const UpdateDownloadResult result = QCoro::waitFor(updater.downloadUpdate(item));
        QCOMPARE(result.status, DownloadStatus::downloaded);
        // The existing file of the same name is kept, and the new download gets " (2)" before its
        // extension.
        QCOMPARE(result.filePath, downloads() + "/Update (2).zip");
        QFile earlier(downloads() + "/Update.zip");
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), "an earlier file");
    }

    void buildWithoutKeyTrustsNothing() {
        m_server.route("/files/Unkeyed.zip", {200, payload});
        Updater::Configuration unkeyed = configuration();
        // With the public key cleared, no signature can verify, so the download is rejected and no
        // request for the file reaches the server.
        unkeyed.publicKey.clear();
        Updater updater(unkeyed, m_delegate);
        updater.start();
        AppcastItem item{
            "", "2.0", "2.0", "", m_server.url("/files/Unkeyed.zip"), -1, m_key.signBase64(payload)};
        const UpdateDownloadResult result = QCoro::waitFor(updater.downloadUpdate(item));
        QCOMPARE(result.status, DownloadStatus::signatureRejected);
        QCOMPARE(downloadFolderEntries(), QStringList());
        QVERIFY(!m_server.requests().contains("/files/Unkeyed.zip"));
    }

    void signatureOfFiles_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<int>("check");
        QTest::newRow("valid") << m_key.publicKeyBase64() << m_key.signBase64(payload)
                               << int(UpdateSignature::Check::valid);
        // A four-character key is too short to be a public key and is reported as missing.
        QTest::newRow("short key") << QByteArray("AAAA") << m_key.signBase64(payload)
                                   << int(UpdateSignature::Check::noPublicKey);
        // Text that does not decode as base64 counts as no signature at all.
        QTest::newRow("not base64") << m_key.publicKeyBase64() << QByteArray("!!not base64!!")
                                    << int(UpdateSignature::Check::noSignature);
        QTest::newRow("other bytes") << m_key.publicKeyBase64() << m_key.signBase64("other")
                                     << int(UpdateSignature::Check::mismatch);
    }
    void signatureOfFiles() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, signature);
        QFETCH(int, check);
        testsupport::writeFile(m_dir.path() + "/signed.zip", payload);
        // verifyFile reads the file back from disk and checks it against the given base64
        // signature and key.
        QCOMPARE(int(UpdateSignature::verifyFile(m_dir.path() + "/signed.zip", signature, key)), check);
    }

    void scheduledCheck_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<bool>("offered");
        QTest::newRow("automatic, new version") << true << "" << true;
        QTest::newRow("automatic, version skipped") << true << "2.0" << false;
        QTest::newRow("automatic checks off") << false << "" << false;
    }
    void scheduledCheck() {
        QFETCH(bool, automatic);
        QFETCH(QString, skipped);
        QFETCH(bool, offered);
        m_server.route("/scheduled.xml", {200, appcast({{"2.0", "/a.zip"}}, m_server)});
        m_delegate.feed = m_server.url("/scheduled.xml").toString();
        // Each row uses a defaults file named after its tag, so one row's skipped version and
        // automatic flag do not carry into the next.
        Updater::Configuration quick = configuration(QTest::currentDataTag());
        quick.launchDelay = std::chrono::milliseconds(10);
        Updater updater(quick, m_delegate);
        updater.setAutomaticallyChecksForUpdates(automatic);
        updater.setSkippedVersion(skipped);
        QSignalSpy found(&updater, &Updater::scheduledCheckFoundUpdate);
        // Requests are counted relative to this value because earlier rows already fetched the
        // same path from the shared server.
        const qsizetype before = m_server.requests().count("/scheduled.xml");
        updater.start();
        // 300 ms is well past the 10 ms launch delay, giving the scheduled check time to finish.
        QTest::qWait(300);
        // With automatic checks on, the feed is fetched exactly once. The found-update signal
        // fires only when 2.0 is not the skipped version.
        QCOMPARE(found.size(), offered ? 1 : 0);
        QCOMPARE(m_server.requests().count("/scheduled.xml") - before, automatic ? 1 : 0);
        if (automatic)
            QVERIFY(updater.lastCheckTime().isValid());
    }

    void recentCheckWaitsForItsDay() {
        m_server.route("/recent.xml", {200, appcast({{"2.0", "/a.zip"}}, m_server)});
        m_delegate.feed = m_server.url("/recent.xml").toString();
        Updater::Configuration quick = configuration("recent");
        quick.launchDelay = std::chrono::milliseconds(10);
        // A stored last check one hour ago is recent enough that no scheduled check runs within
        // the 200 ms wait.
        quick.defaults->setValue(Updater::lastCheckTimeKey, QDateTime::currentDateTimeUtc().addSecs(-3600));
        Updater updater(quick, m_delegate);
        updater.setAutomaticallyChecksForUpdates(true);
        updater.start();
        QTest::qWait(200);
        QVERIFY(!m_server.requests().contains("/recent.xml"));
    }

    void windowShowsWhatTheCheckFound_data() {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("title");
        m_server.route("/a.zip", {200, payload});
        // This feed lists only 1.2, which equals the host's 1.2.0.
        QTest::newRow("up to date") << appcast({{"1.2", "/a.zip"}}, m_server) << "You’re up to date!";
        // Unclosed rss and channel elements make the feed invalid.
        QTest::newRow("broken feed") << QByteArray("<rss><channel>") << "Update Error!";
        QTest::newRow("new version") << appcast({{"2.0", "/a.zip", {}, -1, "<p>Faster scans</p>"}}, m_server)
                                     << "A new version of Brivane Virur is available!";
    }
    void windowShowsWhatTheCheckFound() {
        QFETCH(QByteArray, feed);
        QFETCH(QString, title);
        m_server.route("/window.xml", {200, feed});
        m_delegate.feed = m_server.url("/window.xml").toString();
        StandardUpdaterController controller(configuration(), m_delegate);
        // Before startUpdater, a check request is ignored and opens no window.
        controller.checkForUpdates();
        QVERIFY(!controller.window());
        controller.startUpdater();
        controller.checkForUpdates();
        QVERIFY(controller.window());
        // The window opens at once in the checking state, and the updater stays busy until the
        // result arrives.
        QCOMPARE(controller.window()->state(), UpdateWindow::State::checking);
        QVERIFY(!controller.updater().canCheckForUpdates());
        QTRY_VERIFY(controller.window()->state() != UpdateWindow::State::checking);
        QCOMPARE(controller.window()->findChild<QLabel*>("updateTitle")->text(), title);
        // An offer holds the session until the window closes; a result does not.
        const bool offering = controller.window()->state() == UpdateWindow::State::offer;
        QCOMPARE(controller.updater().canCheckForUpdates(), !offering);
        controller.window()->close();
        // Closing the window destroys it, and any session it held is released.
        QTRY_VERIFY(!controller.window());
        QVERIFY(controller.updater().canCheckForUpdates());
    }

    void windowDownloadsAndReveals_data() {
        QTest::addColumn<bool>("signedWell");
        QTest::newRow("good signature") << true;
        QTest::newRow("bad signature") << false;
    }
    void windowDownloadsAndReveals() {
        QFETCH(bool, signedWell);
        const SigningKey stranger;
        m_server.route("/files/BrivaneVirur-2.0.zip", {200, payload});
        const QByteArray signature = signedWell ? m_key.signBase64(payload) : stranger.signBase64(payload);
        m_server.route(
            "/offer.xml",
            {200, appcast({{"2.0", "/files/BrivaneVirur-2.0.zip", signature, payload.size()}}, m_server)});
        m_delegate.feed = m_server.url("/offer.xml").toString();
        QStringList revealed;
        StandardUpdaterController controller(configuration(), m_delegate,
                                             {[&](const QString& path) { revealed.append(path); }});
        controller.startUpdater();
        controller.checkForUpdates();
        QTRY_COMPARE(controller.window()->state(), UpdateWindow::State::offer);
        // Clicking the download button moves the window into downloading; the next line waits
        // until it leaves that state.
        controller.window()->findChild<QPushButton*>("downloadUpdate")->click();
        QTRY_VERIFY(controller.window()->state() != UpdateWindow::State::downloading);
        const QString title = controller.window()->findChild<QLabel*>("updateTitle")->text();
        if (signedWell) {
            QCOMPARE(controller.window()->state(), UpdateWindow::State::downloaded);
            QCOMPARE(title, "The update is ready.");
            QCOMPARE(revealed, QStringList{downloads() + "/BrivaneVirur-2.0.zip"});
            QCOMPARE(downloadFolderEntries(), QStringList{"BrivaneVirur-2.0.zip"});
        } else {
            QCOMPARE(controller.window()->state(), UpdateWindow::State::failed);
            QCOMPARE(title, "Update Error!");
            // A stranger's signature ends in the failed state with a message about the signature,
            // and no file is revealed or kept.
            QVERIFY(controller.window()->findChild<QLabel*>("updateMessage")->text().contains("signature"));
            QCOMPARE(revealed, QStringList());
            QCOMPARE(downloadFolderEntries(), QStringList());
        }
        // The updater is free again whether the download succeeded or was rejected.
        QVERIFY(controller.updater().canCheckForUpdates());
    }

    void skipThisVersion() {
        m_server.route("/skip.xml", {200, appcast({{"2.0", "/a.zip"}}, m_server)});
        m_delegate.feed = m_server.url("/skip.xml").toString();
        StandardUpdaterController controller(configuration("skip"), m_delegate);
        controller.startUpdater();
        controller.checkForUpdates();
        QTRY_COMPARE(controller.window()->state(), UpdateWindow::State::offer);
        controller.window()->findChild<QPushButton*>("skipVersion")->click();
        // The skip button stores 2.0 immediately, and the window closes afterwards.
        QCOMPARE(controller.updater().skippedVersion(), "2.0");
        QTRY_VERIFY(!controller.window());
    }
};

BV_TEST_MAIN(UpdaterTest)
#include "tst_Updater.moc"
