/*
 * Checks the installed application, run as root after it is copied and made set-group-id, on a
 * headless Xvfb display with two private dbus-daemon buses: one serves as the session bus, the
 * other as the accessibility bus. initTestCase must start both buses and the display before the
 * test runs. The test owns org.a11y.Bus on the session bus, so the application asks it for the
 * accessibility bus address. It then waits for the application's well-known name and for its
 * connection to the accessibility bus. Last, it reads the group ids of the application and of its
 * child named bv-connector from /proc.
 */
#include "TestSigning.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>

#include <sys/prctl.h>

namespace {

// The accessibility service of a desktop session: org.a11y.Bus on the session bus names the bus.
class AccessibilityService : public QDBusVirtualObject {
public:
    explicit AccessibilityService(QString address)
        : m_address(std::move(address)) {}
    // Only the member name is checked, so GetAddress on any interface or path under this object is
    // answered, with the accessibility bus address as the single reply argument. Returning false
    // hands every other call back to Qt DBus as unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("GetAddress"))
            return false;
        connection.send(message.createReply(m_address));
        return true;
    }
    // Returns no introspection data, so the object is reachable only by callers that already know
    // the method.
    QString introspect(const QString&) const override { return {}; }

private:
    QString m_address;
};

// A bus of its own, gone with the test.
bool startBus(QProcess& daemon, QString* address) {
    // The modifier runs in the child before exec, so the kernel sends SIGKILL to the daemon once
    // its parent dies, and a crashed test leaves no bus behind.
    daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // --print-address=1 writes the bus address to descriptor 1, which is QProcess's standard
    // output. --nofork keeps the daemon as the very process QProcess watches.
    daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead(10000))
        return false;
    *address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Fails when the first output line is blank after trimming.
    return !address->isEmpty();
}

// The pids of the connections of a bus.
QList<quint32> connectedProcesses(const QDBusConnection& bus) {
    QList<quint32> pids;
    // Unique names begin with ':' and each connection has exactly one, so well-known names are
    // skipped and each connected process is counted once. A failed servicePid lookup adds 0.
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char(':')))
            pids.append(bus.interface()->servicePid(name).value());
    }
    return pids;
}

// The four groups of a process (real, effective, saved, file system), from its status.
QStringList groupsOf(qint64 pid) {
    // The Gid line holds four tab-separated numbers; simplified() turns the separators into single
    // spaces before the split. An unreadable file, or a file with no Gid line, gives an empty
    // list.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Gid:"))
            return QString::fromLatin1(line.mid(4)).simplified().split(QLatin1Char(' '));
    }
    return {};
}

// Scans every numeric /proc entry and keeps those whose PPid equals pid. Non-numeric entries are
// skipped before any open, because of the short-circuit. A process that exits during the scan
// fails to open and is skipped.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!number || !status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:") && line.mid(5).trimmed().toLongLong() == pid)
                children.append(candidate);
        }
    }
    return children;
}

} // namespace

// The real application, installed set-group-id as the install does, on a virtual X server with a private
// session bus and accessibility bus: the process that runs Qt has dropped the group, which only its
// connector keeps, and so reaches both buses.
class InstalledApplicationTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_display;
    QProcess m_sessionDaemon;
    QProcess m_accessibilityDaemon;
    // Address of the private session bus, as printed by its daemon.
    QString m_session;
    QString m_accessibility;
    // The X display name, a colon followed by the number Xvfb picked, such as ":99".
    QString m_displayName;

private Q_SLOTS:
    void initTestCase() {
        // Only the effective uid is checked; the test needs root to give the copy a group of its
        // own.
        if (::geteuid() != 0)
            QSKIP("Only root can install a program set-group-id to a group of its own.");
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed (scripts/setup installs it).");
        QVERIFY(startBus(m_sessionDaemon, &m_session));
        QVERIFY(startBus(m_accessibilityDaemon, &m_accessibility));
        // With -displayfd, Xvfb picks a free display number and writes it to the descriptor it
        // inherits: the write end of this pipe.
        int displayPipe[2];
        QCOMPARE(::pipe(displayPipe), 0);
        m_display.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_display.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_display.start(QStringLiteral("Xvfb"),
                        {"-displayfd", QString::number(displayPipe[1]), "-nolisten", "tcp", "-screen", "0",
                         "1280x800x24"});
        QVERIFY(m_display.waitForStarted());
        ::close(displayPipe[1]);
        // The parent closed its write end after the start, so this read blocks until Xvfb writes
        // and returns 0 if Xvfb exits first. It reads at most 15 bytes into a zeroed buffer, which
        // keeps the string terminated; "99\n" becomes ":99".
        char number[16] = {};
        const ssize_t n = ::read(displayPipe[0], number, sizeof number - 1);
        ::close(displayPipe[0]);
        QVERIFY(n > 0);
        m_displayName = QStringLiteral(":") + QString::fromLatin1(number).trimmed();
    }

    void cleanupTestCase() {
        // Kills the display and both daemons, then waits for each so no process outlives the test
        // binary's normal exit.
        for (QProcess* process : {&m_display, &m_sessionDaemon, &m_accessibilityDaemon}) {
            process->kill();
            process->waitForFinished();
        }
    }

    void ownsItsSessionNameAndReachesTheAccessibilityBus() {
        const QString application = m_dir.filePath(QStringLiteral("brivane-virur"));
        // The built binary is copied into the temporary directory and given set-group-id there
        // through the testsigning helpers.
        QVERIFY(testsigning::copyExecutable(QStringLiteral(BV_APPLICATION_PATH), application));
        QVERIFY(testsigning::installSetGroupId(application));

        QDBusConnection session = QDBusConnection::connectToBus(m_session, QStringLiteral("session"));
        QVERIFY(session.isConnected());
        // Lives on the stack until the end of the test, so the GetAddress answer stays available
        // for the application's whole run.
        AccessibilityService service(m_accessibility);
        QVERIFY(session.registerService(QStringLiteral("org.a11y.Bus")));
        QVERIFY(session.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &service));
        // A second connection, on the accessibility bus, is used only to list which processes are
        // connected there.
        const QDBusConnection accessibility =
            QDBusConnection::connectToBus(m_accessibility, QStringLiteral("accessibility"));
        QVERIFY(accessibility.isConnected());

        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session);
        environment.insert(QStringLiteral("DISPLAY"), m_displayName);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Turns Qt accessibility on without a screen reader asking for it, so the application
        // opens the accessibility bus by itself.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        // With no inherited accessibility address, the application has to ask org.a11y.Bus on the
        // session bus, which this test serves.
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(application, {});
        QVERIFY(app.waitForStarted());
        const qint64 pid = app.processId();

        // Polls for up to 20 s. While the name is unowned, the failed reply yields 0, which never
        // equals the application's pid.
        const bool named = QTest::qWaitFor(
            [&] {
                return session.interface()->servicePid(QStringLiteral("com.brivane.Virur")).value() ==
                       quint32(pid);
            },
            20000);
        // The second wait runs only if the name appeared, so a start-up failure costs one timeout
        // instead of two.
        const bool reached =
            named && QTest::qWaitFor([&] { return connectedProcesses(accessibility).contains(quint32(pid)); },
                                     20000);
        // Groups are read while the application still runs; afterwards its /proc entry would be
        // gone.
        const QStringList groups = groupsOf(pid);
        QStringList connectorGroups;
        // If several children are named bv-connector, the last one found wins. If none is,
        // connectorGroups stays empty and the final compare fails.
        for (const qint64 child : childrenOf(pid)) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(child));
            if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "bv-connector")
                connectorGroups = groupsOf(child);
        }
        // The application is killed before the checks, because a failing QVERIFY returns early and
        // would leave it running.
        app.kill();
        app.waitForFinished();

        QVERIFY2(named, "the application does not own its name on the session bus");
        QVERIFY2(reached, "the application did not connect to the accessibility bus");
        // Started by root, the application must show gid 0 in all four slots: real, effective,
        // saved and file system. It has dropped the install group entirely.
        QCOMPARE(groups, QStringList({"0", "0", "0", "0"}));
        const QString installGroup = QString::number(testsigning::installGroup);
        // Effective and saved: the connector keeps the group.
        QCOMPARE(connectorGroups.mid(1, 2), QStringList({installGroup, installGroup}));
    }
};

BV_TEST_MAIN(InstalledApplicationTest)
#include "tst_InstalledApplication.moc"
