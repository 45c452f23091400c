/*
 * Checks that AppUpdater reads its feed URL from bundle info and builds an updater controller only
 * when that URL is usable. It also checks that AppUpdater copies the controller's updater state
 * into its own properties. Each test builds an AppUpdater from a Bundle whose SUFeedURL points at
 * the local FeedServer, with a configuration whose defaults live in a per-test plist under a
 * temporary directory. The copied values start false and only catch up on a later event-loop turn,
 * so the tests poll with QTRY macros instead of reading them right after construction.
 */
#include "TestSupport.h"
#include "UpdateFeedServer.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/updates/StandardUpdaterController.h"
#include "platform/updates/UpdateWindow.h"
#include "state/AppUpdater.h"

#include <QSignalSpy>

using namespace updatetest;

class AppUpdaterTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    FeedServer m_server;

    // Each caller passes its own name, so each data row gets a fresh defaults file and no stored
    // setting leaks from one row into the next. The hour-long launch delay keeps a scheduled check
    // from reaching the server while a test runs.
    Updater::Configuration configuration(const QString& name) const {
        Updater::Configuration configuration;
        configuration.hostName = "Brivane Virur";
        configuration.hostVersion = "1.0";
        configuration.hostDisplayVersion = "1.0";
        configuration.defaults = std::make_shared<UserDefaults>("test", m_dir.path() + "/" + name + ".plist");
        configuration.downloadFolder = m_dir.path() + "/Downloads";
        configuration.launchDelay = std::chrono::hours(1);
        return configuration;
    }

    Bundle bundleWithFeed(const QString& path) const {
        return Bundle(QVariantMap{{"SUFeedURL", m_server.url(path).toString()}});
    }

private Q_SLOTS:
    // Four kinds of unusable feed value: absent, empty, of the wrong type, and a string that does
    // not parse as a URL. Each must leave updates off.
    void updatesOffWithoutAFeed_data() {
        QTest::addColumn<QVariantMap>("info");
        QTest::newRow("no key") << QVariantMap{{"CFBundleName", "Brivane Virur"}};
        QTest::newRow("empty string") << QVariantMap{{"SUFeedURL", ""}};
        QTest::newRow("a number") << QVariantMap{{"SUFeedURL", qint64(42)}};
        QTest::newRow("not a URL") << QVariantMap{{"SUFeedURL", "http://[broken"}};
    }
    void updatesOffWithoutAFeed() {
        QFETCH(QVariantMap, info);
        AppUpdater updater(Bundle(info), configuration(QTest::currentDataTag()));
        QSignalSpy changes(&updater, &AppUpdater::canCheckForUpdatesChanged);
        QVERIFY(!updater.feedURL());
        QVERIFY(!updater.updaterController());
        // Gives queued work a chance to run, so a late canCheckForUpdatesChanged emission would
        // show up in the spy.
        QTest::qWait(20);
        QCOMPARE(changes.size(), 0);
        QVERIFY(!updater.canCheckForUpdates());
        QVERIFY(!updater.automaticallyChecksForUpdates());
        // With no feed, a check request does nothing: the server must record no request at all.
        updater.checkForUpdates();
        QCOMPARE(m_server.requests(), QStringList());
    }

    void mirrorsArriveOnALaterTurn_data() {
        QTest::addColumn<QVariant>("storedAutomatic");
        QTest::addColumn<bool>("automatic");
        // An absent stored value yields automatic checks on; a stored false is honoured once the
        // copied value arrives.
        QTest::newRow("default") << QVariant() << true;
        QTest::newRow("turned off") << QVariant(false) << false;
    }
    void mirrorsArriveOnALaterTurn() {
        QFETCH(QVariant, storedAutomatic);
        QFETCH(bool, automatic);
        Updater::Configuration stored = configuration(QTest::currentDataTag());
        stored.defaults->setValue(Updater::automaticChecksKey, storedAutomatic);
        AppUpdater updater(bundleWithFeed("/appcast.xml"), stored);
        QCOMPARE(updater.feedURL(), m_server.url("/appcast.xml"));
        QVERIFY(updater.updaterController());
        // Right after construction the copied values still read false, even though a controller
        // already exists.
        QVERIFY(!updater.canCheckForUpdates());
        QVERIFY(!updater.automaticallyChecksForUpdates());
        QTRY_VERIFY(updater.canCheckForUpdates());
        QCOMPARE(updater.automaticallyChecksForUpdates(), automatic);
    }

    void followsTheUpdater() {
        m_server.route("/follow.xml", {200, appcast({{"2.0", "/a.zip"}}, m_server)});
        AppUpdater updater(bundleWithFeed("/follow.xml"), configuration("follow"));
        QTRY_VERIFY(updater.canCheckForUpdates());
        StandardUpdaterController& controller = *updater.updaterController();

        // An open session marks the updater busy, so the copy turns false and a check request
        // opens no window. Releasing the session makes checks possible again.
        auto session = controller.updater().beginSession();
        QTRY_VERIFY(!updater.canCheckForUpdates());
        updater.checkForUpdates();
        QVERIFY(!controller.window());
        session.reset();
        QTRY_VERIFY(updater.canCheckForUpdates());

        updater.checkForUpdates();
        QVERIFY(controller.window());
        // The window's check keeps the updater busy, the resulting offer keeps it busy, and the
        // feed is fetched exactly once.
        QTRY_VERIFY(!updater.canCheckForUpdates());
        QTRY_COMPARE(controller.window()->state(), UpdateWindow::State::offer);
        QCOMPARE(m_server.requests().count("/follow.xml"), 1);

        // A change made directly on the underlying updater also reaches AppUpdater's copy. Closing
        // the offer window ends its session, so checks become possible again.
        controller.updater().setAutomaticallyChecksForUpdates(false);
        QTRY_VERIFY(!updater.automaticallyChecksForUpdates());
        controller.window()->close();
        QTRY_VERIFY(updater.canCheckForUpdates());
    }
};

BV_TEST_MAIN(AppUpdaterTest)
#include "tst_AppUpdater.moc"
