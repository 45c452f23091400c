#include "TestSupport.h"

#include "platform/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A private session bus, so that nothing of the machine's own session is touched.
class SingleInstanceTest : public QObject {
    Q_OBJECT
    QProcess m_daemon;
    QString m_address;
    static constexpr auto name = "com.brivane.Virur";

    QDBusConnection bus(const QString& connectionName) const {
        return QDBusConnection::connectToBus(m_address, connectionName);
    }

    // The application on the given bus, offscreen, its standard error kept.
    static void launch(QProcess& app, const QString& address) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(environment);
        app.start(BV_APPLICATION_PATH, {});
        QVERIFY(app.waitForStarted());
    }

    // How long it took the launch to write text to standard error; -1 when it did not within ten times
    // the single-instance budget, which only a wait without end misses.
    static qint64 timeUntilError(QProcess& app, const QString& text, QString& written) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10 * SingleInstance::budgetMilliseconds) {
            written += QString::fromUtf8(app.readAllStandardError());
            if (written.contains(text))
                return waited.elapsed();
            app.waitForReadyRead(100);
        }
        return -1;
    }

    static void end(QProcess& app) {
        app.kill();
        app.waitForFinished();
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
        QCOMPARE(bus("probe").interface()->serviceOwner(name).value(), bus("first").baseService());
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
        launch(second, m_address);
        // The call reaches this process's event loop, which must run while the launch waits for it.
        QVERIFY(activated.wait(10000));
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(activated.count(), 1);
    }

    // A bus that takes connections and never answers (here a socket that nobody accepts on): the launch
    // gives up on it within the budget, says so, and opens its window alone.
    void aBusThatDoesNotAnswerIsGivenUp() {
        QTemporaryDir dir;
        const QByteArray socketPath = QFile::encodeName(dir.filePath("silent-bus"));
        const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
        QCOMPARE(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        QCOMPARE(::listen(silent, 16), 0);
        QVERIFY(!SingleInstance::busAnswers("unix:path=" + socketPath, 200));
        QVERIFY(SingleInstance::busAnswers(m_address.toUtf8(), 5000));

        QProcess app;
        launch(app, "unix:path=" + QString::fromUtf8(socketPath));
        QString written;
        const qint64 took = timeUntilError(app, "did not answer", written);
        QVERIFY2(took >= 0, qPrintable(written));
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        // It goes on to its window instead of ending.
        QVERIFY(!app.waitForFinished(1000));
        end(app);
        ::close(silent);
    }

    // The name held by a program that is not this one, or by a first instance that was stopped: the
    // launch opens no window and says why, on standard error (and in an alert, which keeps it open).
    void aNameHeldByWhatDoesNotAnswer_data() {
        QTest::addColumn<bool>("stoppedFirstInstance");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another program") << false << "Another program (process";
        QTest::newRow("a stopped first instance") << true << "already running in this session (process";
    }
    void aNameHeldByWhatDoesNotAnswer() {
        QFETCH(bool, stoppedFirstInstance);
        QFETCH(QString, reason);
        QDBusConnection holder = bus("holder");
        QProcess first;
        if (stoppedFirstInstance) {
            launch(first, m_address);
            QTRY_VERIFY_WITH_TIMEOUT(bus("probe").interface()->isServiceRegistered(name).value(), 20000);
            QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);
        } else {
            QVERIFY(holder.interface()->registerService(name).isValid());
        }
        QProcess second;
        launch(second, m_address);
        QString written;
        const qint64 took = timeUntilError(second, reason, written);
        QVERIFY2(took >= 0, qPrintable(written));
        QVERIFY2(took < 5000 + 1000, qPrintable(QString::number(took)));
        QVERIFY(second.state() == QProcess::Running); // the alert is up
        end(second);
        if (stoppedFirstInstance) {
            ::kill(pid_t(first.processId()), SIGCONT);
            end(first);
        } else {
            holder.interface()->unregisterService(name);
        }
        QTRY_VERIFY(!bus("probe").interface()->isServiceRegistered(name).value());
    }
};

BV_TEST_MAIN(SingleInstanceTest)
#include "tst_SingleInstance.moc"
