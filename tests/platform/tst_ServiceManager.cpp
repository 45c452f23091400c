#include "TestSupport.h"

#include "platform/ServiceManager.h"

#include <QCoroTask>
#include <QFile>

namespace {

// A systemctl that records its arguments and answers is-enabled with the given output and exit code.
QString fakeSystemctl(const QString& folder, const QString& isEnabledOutput, int isEnabledExit,
                      int changeExit, const QString& changeError = {}) {
    const QString path = folder + "/systemctl";
    const QString script = QString("#!/bin/sh\n"
                                   "echo \"$@\" >> '%1/calls'\n"
                                   "if [ \"$1\" = is-enabled ]; then printf '%2\\n'; exit %3; fi\n"
                                   "[ -n '%5' ] && echo '%5' >&2\n"
                                   "exit %4\n")
                               .arg(folder, isEnabledOutput)
                               .arg(isEnabledExit)
                               .arg(changeExit)
                               .arg(changeError);
    testsupport::writeFile(path, script.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString calls(const QString& folder) {
    QFile file(folder + "/calls");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class ServiceManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        ServiceManager service("com.brivane.Virur.PrivilegedHelper.plist",
                               {fakeSystemctl(dir.path(), output, exitCode, 0), "/bin/false"});
        QCOMPARE(service.unitName(), QString("com.brivane.Virur.PrivilegedHelper.socket"));
        QCOMPARE(service.status(), status);
        QCOMPARE(calls(dir.path()), QString("is-enabled com.brivane.Virur.PrivilegedHelper.socket\n"));
    }

    void missingToolIsUnexpected() {
        ServiceManager service("x.plist", {"/nonexistent/systemctl", "/bin/false"});
        QCOMPARE(service.status(), int(ServiceManager::unexpected));
        const auto error = service.registerAndReturnError();
        QVERIFY(error);
        QVERIFY(!error->localizedDescription.isEmpty());
    }

    void registerAndUnregister() {
        if (geteuid() != 0)
            QSKIP("changes go through pkexec when not root");
        QTemporaryDir dir;
        ServiceManager service("com.example.Helper.plist",
                               {fakeSystemctl(dir.path(), "enabled", 0, 0), "/bin/false"});
        QVERIFY(!service.registerAndReturnError());
        QVERIFY(!QCoro::waitFor(service.unregisterWithCompletionHandler()));
        QCOMPARE(
            calls(dir.path()),
            QString("enable --now com.example.Helper.socket\ndisable --now com.example.Helper.socket\n"));
    }

    void failuresCarryTheToolsMessage() {
        QTemporaryDir dir;
        ServiceManager service("com.example.Helper.plist",
                               {fakeSystemctl(dir.path(), "enabled", 0, 1, "Access denied"), "/bin/false"});
        const auto registered = service.registerAndReturnError();
        QVERIFY(registered);
        const auto unregistered = QCoro::waitFor(service.unregisterWithCompletionHandler());
        QVERIFY(unregistered);
        if (geteuid() == 0) {
            QCOMPARE(registered->localizedDescription, QString("Access denied"));
            QCOMPARE(unregistered->localizedDescription, QString("Access denied"));
        }
    }

    void loginItemsOpener() {
        int opened = 0;
        ServiceManager::openSystemSettingsLoginItems();
        ServiceManager::setLoginItemsOpener([&] { ++opened; });
        ServiceManager::openSystemSettingsLoginItems();
        ServiceManager::setLoginItemsOpener({});
        QCOMPARE(opened, 1);
    }
};

BV_TEST_MAIN(ServiceManagerTest)
#include "tst_ServiceManager.moc"
