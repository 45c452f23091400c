/*
 * Tests ServiceManager, which turns a property-list name into a systemd socket unit and drives
 * systemctl, and pkexec for changes when not root, through coroutines that the tests await with
 * QCoro::waitFor. Instead of the real tools, each test writes small shell scripts into a temporary
 * folder. A fake systemctl appends its arguments to a "calls" file and answers is-enabled with a
 * chosen output and exit code, a pkexec simply execs its arguments, and another systemctl blocks
 * until a "go" file appears. The tests compare the returned status or PlatformError and the
 * recorded calls, which show which commands ran and in what order.
 */
#include "TestSupport.h"

#include "platform/ServiceManager.h"

#include <QCoroTask>
#include <QFile>
#include <QTimer>

#include <unistd.h>

namespace {

// Returns the path so the script can go straight into the tool list that ServiceManager is built
// with.
QString writeExecutable(const QString& path, const QByteArray& script) {
    testsupport::writeFile(path, script);
    // Owner read, write and execute only, enough for QProcess to run the script as this user.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A systemctl that records its arguments and answers is-enabled with the given output and exit code.
QString fakeSystemctl(const QString& folder, const QString& isEnabledOutput, int isEnabledExit,
                      int changeExit, const QString& changeError = {}) {
    const QString path = folder + "/systemctl";
    // .arg(folder, isEnabledOutput) fills %1 and %2, and each following .arg fills the lowest
    // marker left: %3, %4, then %5. is-enabled exits before the message and the change exit code
    // are reached, so those apply only to other commands. Example: ("not-found", 4, 1, "Unit file
    // does not exist.") makes is-enabled print not-found and exit 4, while enable would print the
    // message on standard error and exit 1.
    const QString script = QString("#!/bin/sh\n"
                                   "echo \"$@\" >> '%1/calls'\n"
                                   "if [ \"$1\" = is-enabled ]; then printf '%2\\n'; exit %3; fi\n"
                                   "[ -n '%5' ] && echo '%5' >&2\n"
                                   "exit %4\n")
                               .arg(folder, isEnabledOutput)
                               .arg(isEnabledExit)
                               .arg(changeExit)
                               .arg(changeError);
    return writeExecutable(path, script.toUtf8());
}

// A pkexec that runs its command as it is, so that the tool's own answers come through also when the
// test does not run as root.
QString passThroughPkexec(const QString& folder) {
    return writeExecutable(folder + "/pkexec", "#!/bin/sh\nexec \"$@\"\n");
}

// A systemctl that answers only once the file "go" exists in its folder (giving up after 20 s), as
// pkexec does once its password prompt is answered.
QString waitingSystemctl(const QString& folder) {
    const QString path = folder + "/systemctl";
    // is-enabled answers "enabled" once released; every other command prints nothing and exits 0.
    const QString script = QString("#!/bin/sh\n"
                                   "i=0\n"
                                   "while [ ! -e '%1/go' ]; do\n"
                                   "  i=$((i+1)); [ $i -gt 400 ] && exit 3; sleep 0.05\n"
                                   "done\n"
                                   "[ \"$1\" = is-enabled ] && echo enabled\n"
                                   "exit 0\n")
                               .arg(folder);
    return writeExecutable(path, script.toUtf8());
}

QString calls(const QString& folder) {
    QFile file(folder + "/calls");
    // An empty string means no command ran at all.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class ServiceManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The status depends on the is-enabled output: enabled, disabled, masked and not-found map to
    // their own values, and anything else is unexpected.
    void statusFromIsEnabled_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("status");
        QTest::newRow("enabled") << "enabled" << 0 << int(ServiceManager::enabled);
        QTest::newRow("disabled") << "disabled" << 1 << int(ServiceManager::notRegistered);
        QTest::newRow("masked") << "masked" << 1 << int(ServiceManager::requiresApproval);
        QTest::newRow("not found") << "not-found" << 4 << int(ServiceManager::notFound);
        QTest::newRow("bad") << "bad" << 1 << int(ServiceManager::unexpected);
    }
    void statusFromIsEnabled() {
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        QFETCH(int, status);
        QTemporaryDir dir;
        // "/bin/false" as pkexec shows that status never goes through pkexec; otherwise the
        // "enabled" row would not come back as enabled.
        ServiceManager service("com.brivane.Virur.PrivilegedHelper.plist",
                               {fakeSystemctl(dir.path(), output, exitCode, 0), "/bin/false"});
        // The ".plist" suffix is replaced by ".socket" to form the unit name.
        QCOMPARE(service.unitName(), QString("com.brivane.Virur.PrivilegedHelper.socket"));
        QCOMPARE(QCoro::waitFor(service.status()), status);
        // A status query makes exactly one is-enabled call.
        QCOMPARE(calls(dir.path()), QString("is-enabled com.brivane.Virur.PrivilegedHelper.socket\n"));
    }

    void missingToolIsUnexpected() {
        // With neither tool present, status reports unexpected and registering returns an error
        // with a description, rather than failing in some other way.
        ServiceManager service("x.plist", {"/nonexistent/systemctl", "/nonexistent/pkexec"});
        QCOMPARE(QCoro::waitFor(service.status()), int(ServiceManager::unexpected));
        const auto error = QCoro::waitFor(service.registerAndReturnError());
        QVERIFY(error);
        QVERIFY(!error->localizedDescription.isEmpty());
    }

    void registerAndUnregister() {
        QTemporaryDir dir;
        ServiceManager service("com.example.Helper.plist",
                               {fakeSystemctl(dir.path(), "enabled", 0, 0), passThroughPkexec(dir.path())});
        // Registering first asks is-enabled and then runs "enable --now"; unregistering goes
        // straight to "disable --now", as the recorded calls show.
        QVERIFY(!QCoro::waitFor(service.registerAndReturnError()));
        QVERIFY(!QCoro::waitFor(service.unregisterWithCompletionHandler()));
        QCOMPARE(calls(dir.path()), QString("is-enabled com.example.Helper.socket\n"
                                            "enable --now com.example.Helper.socket\n"
                                            "disable --now com.example.Helper.socket\n"));
    }

    // A helper that was never installed is not enabled at all; the error says how to install it.
    void registeringAMissingHelperSaysHowToInstallIt() {
        QTemporaryDir dir;
        // is-enabled answers not-found, so registering stops there. The calls hold only that one
        // query, with no enable attempted, and the error tells how to install the helper.
        ServiceManager service("com.example.Helper.plist",
                               {fakeSystemctl(dir.path(), "not-found", 4, 1, "Unit file does not exist."),
                                passThroughPkexec(dir.path())});
        const auto error = QCoro::waitFor(service.registerAndReturnError());
        QVERIFY(error);
        QVERIFY2(error->localizedDescription.contains("not installed") &&
                     error->localizedDescription.contains("cmake --install build") &&
                     error->localizedDescription.contains("scripts/sign"),
                 qPrintable(error->localizedDescription));
        QCOMPARE(calls(dir.path()), QString("is-enabled com.example.Helper.socket\n"));
    }

    void missingPkexecIsNamed() {
        // This check only holds when not root, since root does not use pkexec.
        if (geteuid() == 0)
            QSKIP("as root, systemctl runs without pkexec");
        QTemporaryDir dir;
        // is-enabled answers "disabled", so registering goes on to the change, which needs the
        // missing pkexec.
        ServiceManager service("com.example.Helper.plist",
                               {fakeSystemctl(dir.path(), "disabled", 1, 0), "/nonexistent/pkexec"});
        const auto error = QCoro::waitFor(service.registerAndReturnError());
        QVERIFY(error);
        QVERIFY2(error->localizedDescription.contains("pkexec is not installed"),
                 qPrintable(error->localizedDescription));
    }

    void failuresCarryTheToolsMessage() {
        QTemporaryDir dir;
        // Both changes exit 1 with "Access denied" on standard error. The error text is that line
        // alone, without the newline echo adds.
        ServiceManager service(
            "com.example.Helper.plist",
            {fakeSystemctl(dir.path(), "enabled", 0, 1, "Access denied"), passThroughPkexec(dir.path())});
        const auto registered = QCoro::waitFor(service.registerAndReturnError());
        QVERIFY(registered);
        QCOMPARE(registered->localizedDescription, QString("Access denied"));
        const auto unregistered = QCoro::waitFor(service.unregisterWithCompletionHandler());
        QVERIFY(unregistered);
        QCOMPARE(unregistered->localizedDescription, QString("Access denied"));
    }

    // While the tool waits (for a password, say), the caller's event loop goes on: here it is what
    // lets the tool finish.
    void toolRunsWithoutBlockingTheCaller_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("status") << "status";
        QTest::newRow("register") << "register";
        QTest::newRow("unregister") << "unregister";
    }
    void toolRunsWithoutBlockingTheCaller() {
        QFETCH(QString, operation);
        QTemporaryDir dir;
        const ServiceManager service("com.example.Helper.plist",
                                     {waitingSystemctl(dir.path()), passThroughPkexec(dir.path())});
        int ticks = 0;
        QTimer timer;
        // The timer fires every 20 ms and its third tick, about 60 ms in, creates "go". It can
        // only fire while waitFor runs the event loop; if the call blocked, "go" would never
        // appear and the script would give up after its 20 s with exit 3.
        connect(&timer, &QTimer::timeout, this, [&] {
            if (++ticks == 3)
                testsupport::writeFile(dir.path() + "/go");
        });
        timer.start(20);
        if (operation == "status") {
            QCOMPARE(QCoro::waitFor(service.status()), int(ServiceManager::enabled));
        } else {
            const auto error =
                QCoro::waitFor(operation == "register" ? service.registerAndReturnError()
                                                       : service.unregisterWithCompletionHandler());
            QVERIFY2(!error, error ? qPrintable(error->localizedDescription) : "");
        }
        // At least three ticks prove the event loop ran while the tool was waiting.
        QVERIFY(ticks >= 3);
    }

    void loginItemsOpener() {
        int opened = 0;
        // Only the call made while the counting opener is set is counted. The empty opener set
        // afterwards leaves no counting function installed for later tests.
        ServiceManager::openSystemSettingsLoginItems();
        ServiceManager::setLoginItemsOpener([&] { ++opened; });
        ServiceManager::openSystemSettingsLoginItems();
        ServiceManager::setLoginItemsOpener({});
        QCOMPARE(opened, 1);
    }
};

BV_TEST_MAIN(ServiceManagerTest)
#include "tst_ServiceManager.moc"
