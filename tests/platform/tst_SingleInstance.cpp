#include "TestSupport.h"

#include "platform/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>

// A private session bus, so that nothing of the machine's own session is touched.
class SingleInstanceTest : public QObject {
    Q_OBJECT
    QProcess m_daemon;
    QString m_address;
    static constexpr auto name = "com.brivane.Virur";

    QDBusConnection bus(const QString& connectionName) const {
        return QDBusConnection::connectToBus(m_address, connectionName);
    }

private Q_SLOTS:
    void initTestCase() {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            QSKIP("dbus-daemon cannot be started here");
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }
    void cleanupTestCase() {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    void firstOwnsTheNameAndALaterOneDefers() {
        SingleInstance first(name, bus("first"));
        QCOMPARE(first.role(), SingleInstance::Role::primary);
        QCOMPARE(bus("probe").interface()->serviceOwner(name).value(),
                 bus("first").baseService());
        {
            SingleInstance second(name, bus("second"));
            QCOMPARE(second.role(), SingleInstance::Role::secondary);
        }
        // The later one gave up nothing of the first's.
        QVERIFY(bus("probe").interface()->isServiceRegistered(name).value());
        QCOMPARE(SingleInstance::objectPath(name), QString("/com/brivane/Virur"));
    }

    void withoutABusEachLaunchRunsAlone() {
        SingleInstance lone(name, QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"));
        QCOMPARE(lone.role(), SingleInstance::Role::alone);
    }

    void aSecondLaunchActivatesTheRunningOneAndEnds() {
        SingleInstance running(name, bus("running"));
        QCOMPARE(running.role(), SingleInstance::Role::primary);
        QSignalSpy activated(&running, &SingleInstance::activated);

        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(environment);
        second.start(BV_APPLICATION_PATH, {});
        QVERIFY(second.waitForStarted());
        // The call reaches this process's event loop, which must run while the launch waits for it.
        QVERIFY(activated.wait(10000));
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(activated.count(), 1);
    }
};

BV_TEST_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
