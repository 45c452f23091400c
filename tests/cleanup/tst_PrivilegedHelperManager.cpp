/*
 * Tests PrivilegedHelperManager against a real helper executable started per test on its own
 * socket, a fake systemctl whose answers come from files in a tools folder, and a fake polkit
 * authority. initTestCase makes a signed and an unsigned copy of the helper and signs this program
 * with the same identity, so the signed copy serves this caller and the unsigned one refuses it.
 * Replies the helper cannot be made to give come from ScriptedService, which records every request
 * it receives. Each test gets a fresh temporary folder, and it waits for the constructor's refresh
 * to leave the checking state before it acts, so that refresh's systemctl calls and state changes
 * do not mix with its own.
 */
#include "FakePolkit.h"
#include "TestSigning.h"
#include "TestSupport.h"

#include "cleanup/PrivilegedHelperManager.h"
#include "helper/HelperError.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/SizeCalculator.h"
#include "model/StandardizedPath.h"
#include "platform/ConsoleUser.h"
#include "platform/PlatformError.h"
#include "platform/xpc/XpcConnection.h"
#include "platform/xpc/XpcListener.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using Protocol = PrivilegedFileRemovalXPCProtocol;

namespace {

// The unit name that every expected systemctl call line names.
const QString unitName = QStringLiteral("com.brivane.Virur.PrivilegedHelper.socket");

// Translates in the manager's context, so the "client text" row passes a string in the form the
// manager would produce.
QString managerText(const char* source) {
    return QCoreApplication::translate("PrivilegedHelperManager", source);
}

// One call of the progress callback. The defaulted equality lets QCOMPARE compare whole lists of
// them.
struct Progress {
    double fraction;
    QString name;
    friend bool operator==(const Progress&, const Progress&) = default;
};

// A service on a socket that answers removal requests from a script keyed by the item's file name and
// records what arrived; it stands in for helper replies that this machine cannot provoke.
class ScriptedService {
public:
    struct Request {
        QString selector;
        QVariantMap arguments;
    };

    // The script maps an item's file name to the success flag and message to reply with.
    // replyDelayMs holds each reply back after the request has been recorded.
    ScriptedService(const QString& socket, QHash<QString, std::pair<bool, QString>> script,
                    int replyDelayMs = 0)
        : m_script(std::move(script)) {
        QString error;
        m_listener = XpcListener::listen(socket, &error);
        // If listening fails the listener stays null: isListening reports false and no request is
        // ever recorded.
        if (!m_listener)
            return;
        // The delegate and the request handler capture this and may run on other threads, so the
        // counters and the list are guarded by m_mutex.
        m_listener->setDelegate([this, replyDelayMs](const std::shared_ptr<XpcConnection>& connection) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_connections;
            }
            connection->setRequestHandler([this, replyDelayMs](const QString& selector,
                                                               const QVariantMap& arguments,
                                                               const XpcConnection::Reply& reply) {
                // Names missing from the script get a failure with the message "unscripted".
                std::pair<bool, QString> answer{false, QStringLiteral("unscripted")};
                {
                    const std::lock_guard lock(m_mutex);
                    m_requests.append({selector, arguments});
                    // Removal replies are chosen by the file name of the path argument. Approvals
                    // use the "approval" entry, or succeed when it is absent.
                    const QString name = QFileInfo(arguments.value(Protocol::pathKey).toString()).fileName();
                    // Approvals are granted unless the script says otherwise under "approval".
                    answer = selector == Protocol::approveRemovalSelector
                                 ? m_script.value(QStringLiteral("approval"), {true, QStringLiteral("Approved.")})
                                 : m_script.value(name, answer);
                }
                // The sleep is outside the lock, so requests() can be read while a reply is held
                // back, as managerGoneWhileWaitingForTheHelper needs.
                QThread::msleep(ulong(replyDelayMs));
                reply({{Protocol::successKey, answer.first}, {Protocol::messageKey, answer.second}});
            });
            connection->resume();
            return true;
        });
        m_listener->resume();
    }
    // The listener is invalidated so that no handler runs against members that are being
    // destroyed.
    ~ScriptedService() {
        if (m_listener)
            m_listener->invalidate();
    }

    bool isListening() const { return m_listener != nullptr; }
    QList<Request> requests() const {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // The requests of one selector.
    QList<Request> requests(const QString& selector) const {
        QList<Request> chosen;
        // The list is copied under the lock by requests() and filtered outside it.
        for (const Request& request : requests()) {
            if (request.selector == selector)
                chosen.append(request);
        }
        return chosen;
    }
    int connections() const {
        const std::lock_guard lock(m_mutex);
        return m_connections;
    }

private:
    QHash<QString, std::pair<bool, QString>> m_script;
    std::unique_ptr<XpcListener> m_listener;
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
    int m_connections = 0;
};

// A file that even root cannot remove while it lives; not set where the file system has no such flag.
class ImmutableFile {
public:
    explicit ImmutableFile(const QString& path)
        : m_path(path) {
        // Whether the flag took is kept so that the destructor clears only what was set.
        m_set = change(true);
    }
    ~ImmutableFile() {
        // Clearing the flag lets the temporary folder be removed after the test.
        if (m_set)
            change(false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool isSet() const { return m_set; }

private:
    // Reads the inode flags, sets or clears FS_IMMUTABLE_FL and writes them back. It returns false
    // when the open or either ioctl fails, for example on a file system without the flag or
    // without the privilege. O_NOFOLLOW keeps a link from being followed.
    bool change(bool immutable) const {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // This runs even if reading failed, but the && on the next line then skips the write.
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    QString m_path;
    bool m_set = false;
};

// A helper process that does not outlive its test.
class HelperProcess : public QProcess {
public:
    // A helper still running is killed and waited for, so it never keeps serving a socket after
    // its test.
    ~HelperProcess() override {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished();
        }
    }
};

} // namespace

class PrivilegedHelperManagerTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_keys;
    QString m_signedHelper;
    QString m_unsignedHelper;
    // The signature file written beside this executable, removed in cleanupTestCase.
    QString m_ownSignature;
    // A pointer so init can replace the folder for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_tools;
    QString m_systemctl;
    int m_counter = 0;
    // The console user is this test's own user, who is the helper's caller.
    const quint32 consoleUid = ::geteuid();
    // The helpers' system bus, whose authority authorizes every removal.
    FakePolkit m_polkit;

    QString root() const { return m_dir->path(); }

    // For example, the first call answers root()/h1.sock; later calls never repeat a path within a
    // test.
    QString newSocket() { return root() + QStringLiteral("/h%1.sock").arg(++m_counter); }

    // The fake systemctl reads its answer for a command from the file of that name. A trailing
    // newline is added.
    void setServiceFile(const QString& name, const QString& content) {
        testsupport::writeFile(m_tools + QLatin1Char('/') + name, content.toUtf8() + '\n');
    }

    // The fake appends one line per call to "calls". No file means no calls, which gives an empty
    // string.
    QString systemctlCalls() const {
        QFile file(m_tools + QStringLiteral("/calls"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void clearSystemctlCalls() { QFile::remove(m_tools + QStringLiteral("/calls")); }

    // With consoleHome, the helper sees this test's user signed in at the console, with that home folder.
    std::unique_ptr<HelperProcess> startHelper(const QString& socket, bool signedCopy = true,
                                               const QString& consoleHome = {}) {
        QFile::remove(socket); // left by a helper that was killed; the new one binds afresh
        auto helper = std::make_unique<HelperProcess>();
        QProcessEnvironment environment = m_polkit.environment();
        // The preloaded shim and the two variables make the helper see this test's user at the
        // console with the given home.
        if (!consoleHome.isEmpty()) {
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BV_CONSOLE_USER_SHIM_PATH));
            environment.insert(QStringLiteral("BV_TEST_CONSOLE_UID"), QString::number(consoleUid));
            environment.insert(QStringLiteral("BV_TEST_CONSOLE_HOME"), consoleHome);
        }
        const QString executable = signedCopy ? m_signedHelper : m_unsignedHelper;
        testsigning::runInInstallGroup(*helper);
        // Null when the helper does not start listening; callers check it with QVERIFY.
        return testsupport::startListening(*helper, executable, socket, environment) ? std::move(helper)
                                                                                     : nullptr;
    }

    std::unique_ptr<PrivilegedHelperManager> makeManager(const QString& socket) {
        return std::make_unique<PrivilegedHelperManager>(
            std::make_shared<SizeCalculator>(),
            PrivilegedHelperManager::Options{socket, {m_systemctl, QStringLiteral("/bin/false")}});
    }

    // The constructor's refresh has run once it has left the checking state.
    static bool firstRefreshDone(const PrivilegedHelperManager& manager) {
        // Waits up to 20 seconds for the state to leave checking.
        return QTest::qWaitFor([&] { return manager.state().kind != AdminHelperState::Case::checking; },
                               20000);
    }

    // Collects every progress report into *progress and waits for the removal to end. The
    // footprint is empty unless given.
    static RemovalResult remove(PrivilegedHelperManager& manager, const QList<QUrl>& urls, DeletionMode mode,
                                QList<Progress>* progress, const AppRemovalFootprint& footprint = {}) {
        PrivilegedHelperManager::ProgressCallback report = [progress](double fraction, const QString& name) {
            progress->append({fraction, name});
        };
        auto task = manager.removeProtectedItems(urls, footprint, mode, std::move(report));
        return QCoro::waitFor(std::move(task));
    }

    static QUrl fileUrl(const QString& path) { return QUrl::fromLocalFile(path); }

private Q_SLOTS:
    void initTestCase() {
        const auto identity = testsigning::makeIdentity(m_keys.path(), QStringLiteral("Client"));
        QVERIFY(identity);
        testsupport::makeFolder(m_keys.filePath(QStringLiteral("signed")));
        testsupport::makeFolder(m_keys.filePath(QStringLiteral("unsigned")));
        // Both copies have the same file name in different folders, so only the signature sets
        // them apart.
        m_signedHelper = m_keys.filePath(QStringLiteral("signed/BrivaneDodevHelper"));
        m_unsignedHelper = m_keys.filePath(QStringLiteral("unsigned/BrivaneDodevHelper"));
        QVERIFY(testsigning::copyExecutable(QStringLiteral(BV_HELPER_PATH), m_signedHelper));
        QVERIFY(testsigning::copyExecutable(QStringLiteral(BV_HELPER_PATH), m_unsignedHelper));
        QVERIFY(testsigning::signExecutable(m_signedHelper, *identity));
        // The helper serves only callers signed like itself: this test program is the caller.
        const QString self = QCoreApplication::applicationFilePath();
        // Signing this program writes its signature next to it, as the next line records.
        QVERIFY(testsigning::signExecutable(self, *identity));
        m_ownSignature = self + QStringLiteral(".sig");
    }

    void cleanupTestCase() {
        // Removed only if initTestCase got as far as signing.
        if (!m_ownSignature.isEmpty())
            QFile::remove(m_ownSignature);
    }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_tools = root() + QStringLiteral("/tools");
        testsupport::makeFolder(m_tools);
        // Each test gets a fresh fake whose default answer to is-enabled is "disabled".
        m_systemctl = testsupport::writeFakeSystemctl(m_tools);
        setServiceFile(QStringLiteral("is-enabled"), QStringLiteral("disabled"));
        // Clears the opener, so no test runs a previous test's lambda, which captures a local that
        // no longer exists.
        ServiceManager::setLoginItemsOpener({});
    }

    void startsCheckingAndRefreshesOnce() {
        auto manager = makeManager(newSocket());
        // Before the first refresh ends, the state is checking and the manager does not report
        // itself working.
        QCOMPARE(manager->state(), AdminHelperState::checking());
        QCOMPARE(manager->state().statusText(), QStringLiteral("Checking Admin Helper..."));
        QCOMPARE(manager->detailMessage(), QStringLiteral("Checking Admin Helper..."));
        QCOMPARE(manager->isWorking(), false);
        QCOMPARE(manager->helperActionTitle(), QStringLiteral("Enable Admin Helper"));
        QVERIFY(firstRefreshDone(*manager));
        QCOMPARE(manager->state(), AdminHelperState::notRegistered());
        // The first refresh ran is-enabled exactly once.
        QCOMPARE(systemctlCalls(), QStringLiteral("is-enabled ") + unitName + QLatin1Char('\n'));
    }

    void refreshByStatus_data() {
        QTest::addColumn<QString>("isEnabled");
        QTest::addColumn<QString>("helper"); // none, signed or unsigned (which refuses this caller)
        QTest::addColumn<AdminHelperState>("state");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("detail");

        const QString unreachable =
            QStringLiteral("Admin Helper is registered, but the privileged XPC connection is unavailable.");
        const QString missing = QStringLiteral("Admin Helper could not be found in the app bundle.");
        const QString unknown = QStringLiteral("Admin Helper reported an unknown status.");
        // The row names number the statuses. An "enabled" unit counts as enabled only when a
        // signed helper answers; with no helper or an unsigned one, the state is unavailable with
        // the same text as status and detail.
        QTest::newRow("0 not registered")
            << "disabled"
            << "none" << AdminHelperState::notRegistered() << "Admin Helper is not installed."
            << "Admin Helper is not installed. Protected apps owned by root or managed by the App Store "
               "still "
               "need administrator approval.";
        QTest::newRow("1 and the helper answers root")
            << "enabled"
            << "signed" << AdminHelperState::enabled() << "Admin Helper is enabled."
            << "Admin Helper is enabled and ready to remove protected files.";
        QTest::newRow("1 and nothing listens")
            << "enabled"
            << "none" << AdminHelperState::unavailable(unreachable) << unreachable << unreachable;
        QTest::newRow("1 and the helper refuses this caller")
            << "enabled"
            << "unsigned" << AdminHelperState::unavailable(unreachable) << unreachable << unreachable;
        QTest::newRow("2 requires approval")
            << "masked"
            << "none" << AdminHelperState::requiresApproval()
            << "Admin Helper needs approval in System Settings."
            << "Admin Helper is registered. Approve it in System Settings > Login Items & Extensions before "
               "removing protected apps.";
        QTest::newRow("3 not found") << "not-found"
                                     << "none" << AdminHelperState::unavailable(missing) << missing
                                     << missing;
        QTest::newRow("other status")
            << "bad"
            << "none" << AdminHelperState::unavailable(unknown) << unknown << unknown;
    }
    void refreshByStatus() {
        QFETCH(QString, isEnabled);
        QFETCH(QString, helper);
        QFETCH(AdminHelperState, state);
        QFETCH(QString, statusText);
        QFETCH(QString, detail);

        const QString socket = newSocket();
        std::unique_ptr<HelperProcess> process;
        // The helper starts before the manager, so its first refresh already finds it.
        if (helper != QLatin1String("none")) {
            process = startHelper(socket, helper == QLatin1String("signed"));
            QVERIFY(process);
        }
        setServiceFile(QStringLiteral("is-enabled"), isEnabled);
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));

        // The same answer again, through a refresh of its own: state first, then the detail.
        QStringList order;
        connect(manager.get(), &PrivilegedHelperManager::stateChanged, this, [&] { order << "state"; });
        connect(manager.get(), &PrivilegedHelperManager::detailMessageChanged, this,
                [&] { order << "detail"; });
        QCoro::waitFor(manager->refreshStatus());
        QCOMPARE(order, QStringList({"state", "detail"}));
        QCOMPARE(manager->state(), state);
        QCOMPARE(manager->state().statusText(), statusText);
        QCOMPARE(manager->detailMessage(), detail);
        QCOMPARE(manager->helperActionTitle(), state == AdminHelperState::enabled()
                                                   ? QStringLiteral("Disable Admin Helper")
                                                   : QStringLiteral("Enable Admin Helper"));
        // Unavailable states compare their messages, not only their kind.
        QVERIFY(AdminHelperState::unavailable(QStringLiteral("a")) !=
                AdminHelperState::unavailable(QStringLiteral("b")));
    }

    void enable_data() {
        QTest::addColumn<QString>("before");      // is-enabled before the registration
        QTest::addColumn<QString>("afterEnable"); // is-enabled once registered
        QTest::addColumn<QString>("enableError"); // the tool's complaint, empty when it succeeds
        QTest::addColumn<AdminHelperState>("state");
        QTest::addColumn<QString>("detail");
        // How many times the login items opener should run; once, when registration leaves
        // approval needed.
        QTest::addColumn<int>("loginItemsOpened");
        // Whether the two is-enabled calls after the registration follow.
        QTest::addColumn<bool>("refreshed");

        QTest::newRow("registered and answering")
            << "disabled"
            << "enabled"
            << "" << AdminHelperState::enabled()
            << "Admin Helper is enabled and ready to remove protected files." << 0 << true;
        QTest::newRow("registered, needs approval")
            << "disabled"
            << "masked"
            << "" << AdminHelperState::requiresApproval()
            << "Admin Helper is registered. Approve it in System Settings > Login Items & Extensions before "
               "removing protected apps."
            << 1 << true;
        // From unavailable the switch enables too.
        QTest::newRow("from an unknown status")
            << "bad"
            << "enabled"
            << "" << AdminHelperState::enabled()
            << "Admin Helper is enabled and ready to remove protected files." << 0 << true;
        // With an enable-error file the fake fails with that text. The state becomes unavailable
        // with the text after "Failed to enable Admin Helper: ", and no refresh follows.
        QTest::newRow("registration fails")
            << "disabled"
            << "enabled"
            << "Access denied"
            << AdminHelperState::unavailable(QStringLiteral("Failed to enable Admin Helper: Access denied"))
            << "Failed to enable Admin Helper: Access denied" << 0 << false;
    }
    void enable() {
        QFETCH(QString, before);
        QFETCH(QString, afterEnable);
        QFETCH(QString, enableError);
        QFETCH(AdminHelperState, state);
        QFETCH(QString, detail);
        QFETCH(int, loginItemsOpened);
        QFETCH(bool, refreshed);

        const QString socket = newSocket();
        const auto helper = startHelper(socket);
        QVERIFY(helper);
        setServiceFile(QStringLiteral("is-enabled"), before);
        setServiceFile(QStringLiteral("after-enable"), afterEnable);
        if (!enableError.isEmpty())
            setServiceFile(QStringLiteral("enable-error"), enableError);
        int opened = 0;
        ServiceManager::setLoginItemsOpener([&] { ++opened; });
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));
        // The toggle must take the enabling branch, so the manager must not start out enabled.
        QVERIFY(manager->state() != AdminHelperState::enabled());
        // Cleared, so only the toggle's calls are compared.
        clearSystemctlCalls();

        QList<bool> working;
        // Records isWorking at each change; the toggle must go true, then false.
        connect(manager.get(), &PrivilegedHelperManager::isWorkingChanged, this,
                [&] { working << manager->isWorking(); });
        QCoro::waitFor(manager->toggleHelper());

        QCOMPARE(working, QList<bool>({true, false}));
        QCOMPARE(manager->state(), state);
        QCOMPARE(manager->detailMessage(), detail);
        QCOMPARE(opened, loginItemsOpened);
        // Whether the helper is installed at all, then the change.
        QString expectedCalls = QStringLiteral("is-enabled %1\nenable --now %1\n").arg(unitName);
        if (refreshed) // the approval check after registering, then the refresh
            expectedCalls += QStringLiteral("is-enabled %1\nis-enabled %1\n").arg(unitName);
        QCOMPARE(systemctlCalls(), expectedCalls);
    }

    void disable_data() {
        QTest::addColumn<QString>("disableError");
        QTest::addColumn<AdminHelperState>("state");
        QTest::addColumn<QString>("detail");

        QTest::newRow("unregistered")
            << "" << AdminHelperState::notRegistered()
            << "Admin Helper is not installed. Protected apps owned by root or managed "
               "by the App Store still need administrator approval.";
        QTest::newRow("unregistration fails")
            << "Access denied"
            << AdminHelperState::unavailable(QStringLiteral("Failed to disable Admin Helper: Access denied"))
            << "Failed to disable Admin Helper: Access denied";
    }
    void disable() {
        QFETCH(QString, disableError);
        QFETCH(AdminHelperState, state);
        QFETCH(QString, detail);

        const QString socket = newSocket();
        const auto helper = startHelper(socket);
        QVERIFY(helper);
        setServiceFile(QStringLiteral("is-enabled"), QStringLiteral("enabled"));
        // The answer of is-enabled once the unit is disabled.
        setServiceFile(QStringLiteral("after-disable"), QStringLiteral("disabled"));
        if (!disableError.isEmpty())
            setServiceFile(QStringLiteral("disable-error"), disableError);
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));
        QCOMPARE(manager->state(), AdminHelperState::enabled());
        // Kept to check afterwards whether the toggle invalidated it.
        const std::shared_ptr<XpcConnection> connection = manager->helperConnection();
        clearSystemctlCalls();

        QList<bool> working;
        connect(manager.get(), &PrivilegedHelperManager::isWorkingChanged, this,
                [&] { working << manager->isWorking(); });
        QCoro::waitFor(manager->toggleHelper());

        QCOMPARE(working, QList<bool>({true, false}));
        QCOMPARE(manager->state(), state);
        QCOMPARE(manager->detailMessage(), detail);
        QCOMPARE(manager->helperActionTitle(), QStringLiteral("Enable Admin Helper"));
        if (disableError.isEmpty()) {
            // The cached connection was invalidated, which was the helper's last one: it ends.
            QCOMPARE(systemctlCalls(), QStringLiteral("disable --now %1\nis-enabled %1\n").arg(unitName));
            QVERIFY(!connection->isValid());
            // It may have ended already, while the toggle's event loop ran.
            QVERIFY(helper->state() == QProcess::NotRunning || helper->waitForFinished(10000));
            // Exit code 0 shows the helper ended on its own once its last connection closed, not
            // by the kill in HelperProcess.
            QCOMPARE(helper->exitCode(), 0);
        } else {
            // No refresh, and the connection stays in use.
            QCOMPARE(systemctlCalls(), QStringLiteral("disable --now %1\n").arg(unitName));
            QVERIFY(connection->isValid());
            QCOMPARE(manager->helperConnection(), connection);
            // The kept connection still answers validation as root.
            QCOMPARE(QCoro::waitFor(manager->validateConnection()), QStringLiteral("root"));
        }
    }

    // The window goes on while the tool waits for the password; the manager stays working meanwhile.
    void enablingLetsTheEventLoopRun() {
        // "masked" after registering leads to requiresApproval and opens the login items once.
        setServiceFile(QStringLiteral("after-enable"), QStringLiteral("masked"));
        // With enable-waits present, the enable call does not finish until the test writes the go
        // file below.
        setServiceFile(QStringLiteral("enable-waits"), QString());
        int opened = 0;
        ServiceManager::setLoginItemsOpener([&] { ++opened; });
        auto manager = makeManager(newSocket());
        QVERIFY(firstRefreshDone(*manager));

        // Started but not awaited: the manager reports working at once.
        auto enabling = manager->toggleHelper();
        QVERIFY(manager->isWorking());
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(10);
        // Timer ticks prove the event loop keeps running while the enable call waits.
        QTRY_VERIFY(ticks >= 3);
        QVERIFY(manager->isWorking());
        // The state stays unchanged until the tool finishes.
        QCOMPARE(manager->state(), AdminHelperState::notRegistered());

        testsupport::writeFile(m_tools + QStringLiteral("/go"));
        QCoro::waitFor(std::move(enabling));
        QCOMPARE(manager->isWorking(), false);
        QCOMPARE(manager->state(), AdminHelperState::requiresApproval());
        QCOMPARE(opened, 1);
    }

    void openLoginItemsGoesToTheServiceManager() {
        int opened = 0;
        ServiceManager::setLoginItemsOpener([&] { ++opened; });
        auto manager = makeManager(newSocket());
        // The request is passed straight to the opener, with no waiting.
        manager->openLoginItemsSettings();
        QCOMPARE(opened, 1);
    }

    // After the helper process has gone, the next call opens a new connection instead of reusing the
    // dead one.
    void goneHelperIsReachedThroughANewConnection() {
        const QString socket = newSocket();
        auto helper = startHelper(socket);
        QVERIFY(helper);
        setServiceFile(QStringLiteral("is-enabled"), QStringLiteral("enabled"));
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));
        QCOMPARE(manager->state(), AdminHelperState::enabled());
        const std::shared_ptr<XpcConnection> first = manager->helperConnection();
        // Asking twice gives the same cached connection.
        QCOMPARE(manager->helperConnection(), first);

        // The interruption handler posts its drop to the main thread before the signal is emitted, so
        // a queued slot runs after the drop.
        int interruptions = 0;
        connect(
            first.get(), &XpcConnection::interrupted, this, [&] { ++interruptions; }, Qt::QueuedConnection);
        // Killing the helper interrupts the connection. The queued slot counts the interruption
        // only after the manager has dropped it.
        helper->kill();
        helper->waitForFinished();
        QTRY_COMPARE(interruptions, 1);
        // A new helper binds the same socket path, since startHelper removes the old file first.
        helper = startHelper(socket);
        QVERIFY(helper);
        QCoro::waitFor(manager->refreshStatus());
        QCOMPARE(manager->state(), AdminHelperState::enabled());
        const std::shared_ptr<XpcConnection> second = manager->helperConnection();
        QVERIFY(second != first);

        connect(
            second.get(), &XpcConnection::interrupted, this, [&] { ++interruptions; }, Qt::QueuedConnection);
        helper->kill();
        helper->waitForFinished();
        QTRY_COMPARE(interruptions, 2);
        // The third helper sees a console user, so a removal can be served.
        helper = startHelper(socket, true, root());
        QVERIFY(helper);
        const QString missing = root() + QStringLiteral("/never-there.txt");
        // The removal after the second interruption reaches the new helper. A path that does not
        // exist is answered as a success.
        auto request = manager->removeItem(fileUrl(missing), DeletionMode::deleteImmediately, std::nullopt);
        QCOMPARE(QCoro::waitFor(std::move(request)),
                 (std::pair<bool, QString>{true, QStringLiteral("File already removed.")}));
        QVERIFY(manager->helperConnection() != second);
    }

    void removalRunThroughTheHelper() {
        const QString run = root() + QStringLiteral("/run");
        const QString folder = run + QStringLiteral("/Folder");
        const QString notes = run + QStringLiteral("/notes.txt");
        // 20000 bytes inside the folder and 9000 in notes give a known reclaimed size.
        testsupport::writeFile(folder + QStringLiteral("/inner.bin"), QByteArray(20000, 'x'));
        testsupport::writeFile(notes, QByteArray(9000, 'n'));
        // An item the helper refuses: a file of /proc, reached through a link in the run.
        QVERIFY(QFile::link(QStringLiteral("/proc"), run + QStringLiteral("/proc")));
        const QString stuck = run + QStringLiteral("/proc/version");
        QVERIFY(QFileInfo::exists(stuck));
        // Measured before the helper removes anything.
        const qint64 expectedReclaimed =
            SizeCalculator::computeSize(folder) + SizeCalculator::computeSize(notes);
        QVERIFY(expectedReclaimed > 0);

        const QString socket = newSocket();
        const auto helper = startHelper(socket, true, root());
        QVERIFY(helper);
        setServiceFile(QStringLiteral("is-enabled"), QStringLiteral("enabled"));
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));
        QCOMPARE(manager->state(), AdminHelperState::enabled());

        QList<Progress> progress;
        // There are five URLs: the folder, a file inside it, notes, the same notes spelled with
        // "/./", and the /proc file. Planning drops the inner file and the second spelling, which
        // leaves three requests.
        const RemovalResult result =
            remove(*manager,
                   {fileUrl(folder), fileUrl(folder + QStringLiteral("/inner.bin")), fileUrl(notes),
                    fileUrl(run + QStringLiteral("/./notes.txt")), fileUrl(stuck)},
                   DeletionMode::deleteImmediately, &progress);

        // One request per planned item, longest path first.
        QCOMPARE(progress, QList<Progress>({{1.0 / 3, "version"}, {2.0 / 3, "notes.txt"}, {1.0, "Folder"}}));
        // Successes follow the plan order, and the refused item is absent.
        QCOMPARE(result.succeeded, QList<QUrl>({fileUrl(notes), fileUrl(folder)}));
        // The reclaimed size is the sum of the two removed items; the refused item adds nothing.
        QCOMPARE(result.reclaimedSize, expectedReclaimed);
        QCOMPARE(result.failed.size(), 1);
        QCOMPARE(result.failed[0].url, fileUrl(stuck));
        QCOMPARE(result.failed[0].kind, RemovalFailureKind::generic);
        // The helper's own text comes through unchanged.
        QCOMPARE(result.failed[0].reason,
                 QStringLiteral("“%1” is reached through the symbolic link “%2”, so nothing was removed.")
                     .arg(stuck, run + QStringLiteral("/proc")));
        QVERIFY(QFileInfo::exists(QStringLiteral("/proc/version")));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(notes));
    }

    void trashRunThroughTheHelperWithNobodySignedIn() {
        // Skipped when someone is signed in, because then the helper would use that person's real
        // Trash.
        if (ConsoleUser::current())
            QSKIP("someone is signed in at the console: the helper would use their real Trash");
        const QString kept = root() + QStringLiteral("/trash/a.txt");
        const QString gone = root() + QStringLiteral("/trash/missing.txt");
        testsupport::writeFile(kept, "a");
        const QString socket = newSocket();
        // Without a console home the helper sees nobody at the console.
        const auto helper = startHelper(socket);
        QVERIFY(helper);
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));

        QList<Progress> progress;
        const RemovalResult result =
            remove(*manager, {fileUrl(gone), fileUrl(kept)}, DeletionMode::moveToTrash, &progress);
        // Trash mode plans the shortest path first, and progress is still reported for each
        // planned item even though none was sent.
        QCOMPARE(progress, QList<Progress>({{0.5, "a.txt"}, {1.0, "missing.txt"}}));
        // With nobody signed in the helper serves nobody: the approval fails, and no item is sent.
        QVERIFY(result.succeeded.isEmpty());
        QCOMPARE(result.failed.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // Failures follow the plan order: a.txt, then missing.txt, both with the approval's
            // reason.
            QCOMPARE(result.failed[i].url, fileUrl(i == 0 ? kept : gone));
            QCOMPARE(result.failed[i].reason,
                     QStringLiteral("Nobody is signed in at the console, so Admin Helper removes nothing."));
            QCOMPARE(result.failed[i].kind, RemovalFailureKind::generic);
        }
        QVERIFY(QFileInfo::exists(kept));
    }

    // The real helper answers its failure codes for a signed-in console user: container items that
    // cannot be removed (immutable files, which even root cannot remove) and a Trash that is no folder.
    void helperFailureCodesThroughTheHelper() {
        const QString home = root() + QStringLiteral("/console");
        const QString appContainer = home + QStringLiteral("/Library/Containers/com.example.fixture");
        const QString groupContainer = home + QStringLiteral("/Library/Group Containers/group.example");
        const QString appItem = appContainer + QStringLiteral("/Data/version");
        const QString groupItem = groupContainer + QStringLiteral("/Data/version");
        // Each container gets a metadata plist and a Data/version file; the version files are made
        // immutable below.
        for (const QString& container : {appContainer, groupContainer}) {
            testsupport::writeFile(container +
                                   QStringLiteral("/.com.apple.containermanagerd.metadata.plist"));
            testsupport::writeFile(container + QStringLiteral("/Data/version"), "1");
        }
        const ImmutableFile lockedApp(appItem);
        const ImmutableFile lockedGroup(groupItem);
        // Skipped when the flag cannot be set, for example without root or on a file system
        // lacking it.
        if (!lockedApp.isSet() || !lockedGroup.isSet())
            QSKIP("this file system cannot make a file immutable");
        // A plain file stands where the Trash folder would be, so moving anything to the Trash
        // fails.
        testsupport::writeFile(home + QStringLiteral("/.local/share/Trash"), "not a folder");
        const QString plain = home + QStringLiteral("/Documents/item.txt");
        testsupport::writeFile(plain, "x");

        const QString socket = newSocket();
        const auto helper = startHelper(socket, true, home);
        QVERIFY(helper);
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));
        AppRemovalFootprint footprint;
        footprint.appBundlePath = QStringLiteral("/Applications/Fixture.app");
        footprint.bundleIdentifiers = {QStringLiteral("com.example.fixture")};

        QList<Progress> progress;
        const RemovalResult result = remove(*manager, {fileUrl(groupItem), fileUrl(plain), fileUrl(appItem)},
                                            DeletionMode::moveToTrash, &progress, footprint);
        // The plan in trash order is Documents first, then Containers, then Group Containers,
        // which is shortest first.
        const QList<QUrl> plan = PrivilegedHelperManager::planHelperRemovalPaths(
            {fileUrl(groupItem), fileUrl(plain), fileUrl(appItem)}, false);
        QCOMPARE(plan, QList<QUrl>({fileUrl(plain), fileUrl(appItem), fileUrl(groupItem)}));
        // Both container items are named "version", so progress names repeat.
        QCOMPARE(progress, QList<Progress>({{1.0 / 3, "item.txt"}, {2.0 / 3, "version"}, {1.0, "version"}}));
        QVERIFY(result.succeeded.isEmpty());
        QCOMPARE(result.reclaimedSize, 0);
        QCOMPARE(result.failed.size(), 3);
        QCOMPARE(result.failed[0].url, fileUrl(plain));
        QCOMPARE(result.failed[0].reason,
                 PrivilegedHelperManager::helperFailureMessage(Protocol::trashUnavailable));
        QCOMPARE(result.failed[0].kind, RemovalFailureKind::generic);
        QCOMPARE(result.failed[1].url, fileUrl(appItem));
        QCOMPARE(result.failed[1].reason,
                 PrivilegedHelperManager::helperFailureMessage(Protocol::protectedAppContainerBusy));
        // The two busy codes map to systemRetainedProtectedContainer, while trashUnavailable stays
        // generic.
        QCOMPARE(result.failed[1].kind, RemovalFailureKind::systemRetainedProtectedContainer);
        QCOMPARE(result.failed[2].url, fileUrl(groupItem));
        QCOMPARE(result.failed[2].reason,
                 PrivilegedHelperManager::helperFailureMessage(Protocol::protectedGroupContainerBusy));
        QCOMPARE(result.failed[2].kind, RemovalFailureKind::systemRetainedProtectedContainer);
        QVERIFY(QFileInfo::exists(plain));
    }

    void repliesBecomeResultsByTheirCodes() {
        const QString app =
            QStringLiteral("The protected app container is still registered with macOS. Close "
                           "related background services, login items, browser integrations, or "
                           "Finder extensions, then try again. If it persists, sign out and back in.");
        const QString group =
            QStringLiteral("The protected group container is still registered with macOS. Close "
                           "related background services, login items, browser integrations, or "
                           "Finder extensions, then try again. If it persists, sign out and back "
                           "in.");
        using Kind = RemovalFailureKind;
        // name is the item's file name and script key, and message is what the service replies.
        // reason and kind are what the result should show.
        struct Row {
            QString name;
            bool success;
            QString message;
            QString reason;
            Kind kind;
        };
        // "caseDiffers" shows codes match only in exact letter case, and "otherText" shows an
        // unknown message passes through as the reason.
        const QList<Row> rows = {
            {"done.txt", true, "Moved to Trash.", {}, Kind::generic},
            {"appBusy", false, Protocol::protectedAppContainerBusy, app,
             Kind::systemRetainedProtectedContainer},
            {"groupBusy", false, Protocol::protectedGroupContainerBusy, group,
             Kind::systemRetainedProtectedContainer},
            {"appFailed", false, Protocol::protectedAppContainerRemovalFailed,
             "Protected app container removal failed. Close the app and try again.", Kind::generic},
            {"groupFailed", false, Protocol::protectedGroupContainerRemovalFailed,
             "Protected group container removal failed. Close the app and try again.", Kind::generic},
            {"trashGone", false, Protocol::trashUnavailable,
             "Admin Helper couldn't move this item to the current user's Trash. Try Delete Immediately.",
             Kind::generic},
            {"caseDiffers", false, "brivane.helper.failure.ProtectedAppContainerBusy",
             "brivane.helper.failure.ProtectedAppContainerBusy", Kind::generic},
            {"otherText", false, "Unsupported deletion mode.", "Unsupported deletion mode.", Kind::generic},
        };
        QHash<QString, std::pair<bool, QString>> script;
        QList<QUrl> urls;
        for (const Row& row : rows) {
            script.insert(row.name, {row.success, row.message});
            const QString path = root() + QStringLiteral("/items/") + row.name;
            // 6000 bytes per item, so the reclaimed size tells one removed item from several.
            testsupport::writeFile(path, QByteArray(6000, 'i'));
            urls.append(fileUrl(path));
        }
        const QString socket = newSocket();
        ScriptedService service(socket, script);
        QVERIFY(service.isListening());
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));

        AppRemovalFootprint footprint;
        footprint.appBundlePath = QStringLiteral("/Applications/Fixture.app");
        footprint.knownNames = {QStringLiteral("Fixture")};
        footprint.bundleIdentifiers = {QStringLiteral("com.example.fixture")};
        footprint.matchTokens = {QStringLiteral("fixture")};
        QList<Progress> progress;
        const RemovalResult result = remove(*manager, urls, DeletionMode::moveToTrash, &progress, footprint);

        // Trash mode, so the expected order comes from the same planner with deepestFirst false.
        const QList<QUrl> plan = PrivilegedHelperManager::planHelperRemovalPaths(urls, false);
        // One approval of the whole plan first, then one removal per item.
        const QList<ScriptedService::Request> approvals = service.requests(Protocol::approveRemovalSelector);
        QCOMPARE(approvals.size(), 1);
        QVariantList paths;
        for (const QUrl& url : plan)
            paths.append(url.toLocalFile());
        QCOMPARE(approvals[0].arguments.value(Protocol::pathsKey).toList(), paths);
        QCOMPARE(approvals[0].arguments.value(Protocol::deletionModeRawValueKey).toString(), QStringLiteral("moveToTrash"));
        // The approval carries the footprint as property list bytes equal to
        // footprint.toPropertyList().
        QCOMPARE(approvals[0].arguments.value(Protocol::footprintDataKey).toByteArray(), footprint.toPropertyList());
        // The approval is the first of all requests received.
        QCOMPARE(service.requests().constFirst().selector, Protocol::approveRemovalSelector);
        const QList<ScriptedService::Request> requests = service.requests(Protocol::removeItemSelector);
        QCOMPARE(requests.size(), rows.size());
        QCOMPARE(progress.size(), rows.size());
        QList<RemovalFailure> expectedFailures;
        // Request i matches planned item i, and progress reports (i + 1) / n; with eight rows, for
        // example, that is 1/8 up to 1.
        for (qsizetype i = 0; i < plan.size(); ++i) {
            const QString path = plan[i].toLocalFile();
            const QVariantMap& arguments = requests[i].arguments;
            QCOMPARE(requests[i].selector, Protocol::removeItemSelector);
            QCOMPARE(arguments.value(Protocol::pathKey).toString(), path);
            QCOMPARE(arguments.value(Protocol::deletionModeRawValueKey).toString(),
                     QStringLiteral("moveToTrash"));
            QCOMPARE(AppRemovalFootprint::fromPropertyList(
                         arguments.value(Protocol::footprintDataKey).toByteArray()),
                     std::optional<AppRemovalFootprint>(footprint));
            QCOMPARE(progress[i], (Progress{double(i + 1) / double(plan.size()), plan[i].fileName()}));
            // The row is found by file name, because the plan order differs from the order of
            // rows.
            const Row& row = *std::find_if(rows.begin(), rows.end(),
                                           [&](const Row& r) { return r.name == plan[i].fileName(); });
            if (!row.success)
                expectedFailures.append({{}, plan[i], row.reason, row.kind});
        }
        QCOMPARE(result.succeeded, QList<QUrl>({fileUrl(root() + QStringLiteral("/items/done.txt"))}));
        QCOMPARE(result.failed.size(), expectedFailures.size());
        for (qsizetype i = 0; i < expectedFailures.size(); ++i) {
            QCOMPARE(result.failed[i].url, expectedFailures[i].url);
            QCOMPARE(result.failed[i].reason, expectedFailures[i].reason);
            QCOMPARE(result.failed[i].kind, expectedFailures[i].kind);
            // Each failure carries an id that is not null.
            QVERIFY(!result.failed[i].id.isNull());
        }
        // Only the removed item counts, though every item was measured.
        QCOMPARE(result.reclaimedSize,
                 SizeCalculator::computeSize(root() + QStringLiteral("/items/done.txt")));
    }

    // An uninstall with several protected items asks the administrator once, naming every item, how it
    // goes, the application as the helper read it, the file its cleanup removes and the commands it runs;
    // then each item is removed, the
    // cleanup with the first though the bundle goes first.
    void uninstallOfSeveralProtectedItemsAsksOnce() {
        const QString home = root() + QStringLiteral("/console");
        const QString bundle = home + QStringLiteral("/Applications/Victim.app");
        const QString caches = home + QStringLiteral("/Library/Caches/com.victim");
        const QString container = home + QStringLiteral("/Library/Containers/com.victim");
        const QString agent = home + QStringLiteral("/Library/LaunchAgents/com.victim.agent.plist");
        // The bundle's Info.plist names the application and the identifier the cleanup commands
        // use.
        testsupport::makeBundle(bundle, {{"CFBundleName", "Victim"}, {"CFBundleIdentifier", "com.victim"}});
        testsupport::writeFile(caches + QStringLiteral("/cache.db"), "c");
        testsupport::writeFile(container + QStringLiteral("/.com.apple.containermanagerd.metadata.plist"));
        testsupport::writeFile(container + QStringLiteral("/Data/state"), "s");
        // The agent's Label is the target of the last launchctl command in the approval message.
        testsupport::writeFile(agent, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key>"
                                      "<string>com.victim.agent</string></dict></plist>");
        const QString socket = newSocket();
        const auto helper = startHelper(socket, true, home);
        QVERIFY(helper);
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));
        // Cleared, so only the checks made during this removal count.
        m_polkit.clearChecks();
        AppRemovalFootprint footprint;
        footprint.appBundlePath = bundle;
        footprint.knownNames = {QStringLiteral("Victim")};
        footprint.bundleIdentifiers = {QStringLiteral("com.victim")};
        footprint.matchTokens = {QStringLiteral("victim")};

        QList<Progress> progress;
        const RemovalResult result = remove(*manager, {fileUrl(caches), fileUrl(bundle), fileUrl(container)},
                                            DeletionMode::moveToTrash, &progress, footprint);
        // Trash order, shortest path first: bundle, caches, container.
        QCOMPARE(result.succeeded, QList<QUrl>({fileUrl(bundle), fileUrl(caches), fileUrl(container)}));
        QVERIFY(result.failed.isEmpty());
        QCOMPARE(progress.size(), 3);
        // The agent file is gone too, removed by the cleanup that runs with the first item.
        for (const QString& path : {bundle, caches, container, agent})
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));

        const QList<FakePolkit::Check> checks = m_polkit.checks();
        // A single authorization covers all three items.
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].details.value(QStringLiteral("count")), QStringLiteral("3"));
        QCOMPARE(checks[0].details.value(QStringLiteral("items")), QStringList({bundle, caches, container}).join('\n'));
        QCOMPARE(checks[0].details.value(QStringLiteral("application")), QStringLiteral("Victim"));
        QCOMPARE(checks[0].details.value(QStringLiteral("cleanup")), agent);
        // The message lists each item, marks the container item as deleted for good rather than
        // trashed, and names the commands with the console user's uid.
        QCOMPARE(checks[0].message,
                 QStringLiteral("Authentication is required to remove these 3 items while uninstalling “Victim” "
                                "(%1):\n“%1”\n“%2”\n“%3”\nEach is protected: it belongs to the system or to another "
                                "user, or it is a protected app or group container (which may be the user’s own). "
                                "They will be moved to the Trash, except this one, which is inside a container and "
                                "will be deleted for good:\n“%3”\n"
                                "Removing them also deletes this file that “Victim” registered:\n“%4”\n"
                                "First, these 4 commands run as root to unregister what “Victim” registered:\n"
                                "/bin/launchctl disable gui/%5/com.victim\n/bin/launchctl remove com.victim\n"
                                "/bin/launchctl bootout gui/%5 %4\n/bin/launchctl remove com.victim.agent")
                     .arg(bundle, caches, container, agent, QString::number(consoleUid)));
    }

    void emptyListSendsNothing() {
        const QString socket = newSocket();
        ScriptedService service(socket, {});
        QVERIFY(service.isListening());
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));
        QList<Progress> progress;
        const RemovalResult result = remove(*manager, {}, DeletionMode::deleteImmediately, &progress);
        // An empty list answers RemovalResult::empty() at once.
        QCOMPARE(result, RemovalResult::empty());
        QVERIFY(progress.isEmpty());
        // Gives a stray connection time to arrive before the check that none did.
        QTest::qWait(50);
        QCOMPARE(service.connections(), 0);
        QVERIFY(service.requests().isEmpty());
    }

    // A URL that is not a local file never reaches the helper, neither as an empty path nor as its own
    // path made local by the planning.
    void urlThatIsNoLocalFileIsNeverSent() {
        const QString local = root() + QStringLiteral("/items/local.txt");
        testsupport::writeFile(local, "x");
        // An https URL whose path looks local, and a file URL with a host. The planning must
        // refuse both rather than send their paths.
        QUrl web(QStringLiteral("https://example.com"));
        web.setPath(root() + QStringLiteral("/items/web.txt"));
        const QUrl share(QStringLiteral("file://server/share/item"));
        const QString socket = newSocket();
        ScriptedService service(socket, {{"local.txt", {true, "Removed permanently."}},
                                         {"web.txt", {true, "Removed permanently."}},
                                         {"item", {true, "Removed permanently."}}});
        QVERIFY(service.isListening());
        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));

        // The refusal text quotes the URL's display string.
        const auto reason = [](const QUrl& url) -> QString {
            return "“" + url.toDisplayString() + "” is not a file on this computer, so nothing was removed.";
        };
        QList<Progress> progress;
        const RemovalResult result =
            remove(*manager, {web, fileUrl(local), share}, DeletionMode::deleteImmediately, &progress);
        QCOMPARE(result.succeeded, QList<QUrl>({fileUrl(local)}));
        QCOMPARE(result.failed.size(), 2);
        QCOMPARE(result.failed[0].url, web);
        QCOMPARE(result.failed[0].reason, reason(web));
        QCOMPARE(result.failed[1].url, share);
        QCOMPARE(result.failed[1].reason, reason(share));
        // Only the item that was sent reports progress, and it alone makes up the whole.
        QCOMPARE(progress, QList<Progress>({{1.0, "local.txt"}}));
        // removeItem refuses the same URL without sending anything.
        auto direct = manager->removeItem(web, DeletionMode::deleteImmediately, std::nullopt);
        QCOMPARE(QCoro::waitFor(std::move(direct)), (std::pair<bool, QString>{false, reason(web)}));
        const QList<ScriptedService::Request> approvals = service.requests(Protocol::approveRemovalSelector);
        QCOMPARE(approvals.size(), 1);
        // The approval names only the local path.
        QCOMPARE(approvals[0].arguments.value(Protocol::pathsKey).toList(), QVariantList{local});
        const QList<ScriptedService::Request> requests = service.requests(Protocol::removeItemSelector);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].arguments.value(Protocol::pathKey).toString(), local);
    }

    // Whoever owns the manager may let it go while an operation waits for the helper: the operation
    // still ends, and touches nothing of the manager.
    void managerGoneWhileWaitingForTheHelper() {
        const QString first = root() + QStringLiteral("/keep/one");
        const QString second = root() + QStringLiteral("/keep/two");
        testsupport::writeFile(first, "1");
        testsupport::writeFile(second, "2");
        const QString socket = newSocket();
        // The 300 ms delay keeps replies pending while the manager is released.
        ScriptedService service(
            socket, {{"one", {true, "Removed permanently."}}, {"two", {true, "Removed permanently."}}}, 300);
        QVERIFY(service.isListening());

        auto manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));
        // With the unit enabled, the refresh reaches the service; its first recorded request shows
        // the refresh is waiting.
        setServiceFile(QStringLiteral("is-enabled"), QStringLiteral("enabled"));
        auto refresh = manager->refreshStatus();
        QTRY_COMPARE(service.requests().size(), 1);
        // The manager is destroyed while the reply is pending, and the refresh task must still
        // finish.
        manager.reset();
        QTRY_VERIFY(refresh.isReady());

        // Set back to disabled before the second manager is made.
        setServiceFile(QStringLiteral("is-enabled"), QStringLiteral("disabled"));
        manager = makeManager(socket);
        QVERIFY(firstRefreshDone(*manager));
        auto removal = manager->removeProtectedItems({fileUrl(first), fileUrl(second)}, {},
                                                     DeletionMode::deleteImmediately);
        // The manager is dropped once the first removal request has arrived.
        QTRY_COMPARE(service.requests(Protocol::removeItemSelector).size(), 1);
        manager.reset();
        QTRY_VERIFY(removal.isReady());
        const RemovalResult result = QCoro::waitFor(std::move(removal));
        QVERIFY(result.succeeded.isEmpty());
        QCOMPARE(result.failed.size(), 2);
        // The first item fails because the connection failed; the second is never sent, as the
        // counts below show.
        QVERIFY2(result.failed[0].reason.startsWith(QStringLiteral("Admin Helper connection failed: ")),
                 qPrintable(result.failed[0].reason));
        QCOMPARE(result.failed[1].reason, QStringLiteral("Admin Helper connection is unavailable."));
        QCOMPARE(service.requests(Protocol::removeItemSelector).size(), 1);
        QCOMPARE(service.requests(Protocol::approveRemovalSelector).size(), 1);
    }

    void unreachableHelperFailsEveryItem() {
        const QString first = root() + QStringLiteral("/keep/one");
        const QString second = root() + QStringLiteral("/keep/two");
        testsupport::writeFile(first, "1");
        testsupport::writeFile(second, "2");
        // A fresh socket path that nothing listens on.
        auto manager = makeManager(newSocket());
        QVERIFY(firstRefreshDone(*manager));
        QList<Progress> progress;
        const RemovalResult result =
            remove(*manager, {fileUrl(first), fileUrl(second)}, DeletionMode::deleteImmediately, &progress);
        // Progress is reported for both items even though neither reached a helper.
        QCOMPARE(progress.size(), 2);
        QVERIFY(result.succeeded.isEmpty());
        QCOMPARE(result.reclaimedSize, 0);
        QCOMPARE(result.failed.size(), 2);
        for (const RemovalFailure& failure : result.failed) {
            QVERIFY2(failure.reason.startsWith(QStringLiteral("Admin Helper connection failed: ")),
                     qPrintable(failure.reason));
            // Some error text follows the prefix.
            QVERIFY(failure.reason.size() > QStringLiteral("Admin Helper connection failed: ").size());
            QCOMPARE(failure.kind, RemovalFailureKind::generic);
        }
        QVERIFY(QFileInfo::exists(first) && QFileInfo::exists(second));
    }

    void helperFailureMessage_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("app container busy") << Protocol::protectedAppContainerBusy
                                            << "The protected app container is still registered with macOS. "
                                               "Close related background services, "
                                               "login items, browser integrations, or Finder extensions, "
                                               "then try again. If it persists, sign out "
                                               "and back in.";
        QTest::newRow("group container busy") << Protocol::protectedGroupContainerBusy
                                              << "The protected group container is still registered with "
                                                 "macOS. Close related background services, "
                                                 "login items, browser integrations, or Finder extensions, "
                                                 "then try again. If it persists, sign out "
                                                 "and back in.";
        QTest::newRow("app container failed")
            << Protocol::protectedAppContainerRemovalFailed
            << "Protected app container removal failed. Close the app and try again.";
        QTest::newRow("group container failed")
            << Protocol::protectedGroupContainerRemovalFailed
            << "Protected group container removal failed. Close the app and try again.";
        QTest::newRow("trash unavailable")
            << Protocol::trashUnavailable
            << "Admin Helper couldn't move this item to the current user's Trash. Try Delete Immediately.";
        // Mapping is exact: other letter case and a trailing blank pass through unchanged.
        QTest::newRow("letter case differs") << "brivane.helper.failure.trashunavailable"
                                             << "brivane.helper.failure.trashunavailable";
        QTest::newRow("code with a blank")
            << Protocol::trashUnavailable + QLatin1Char(' ') << Protocol::trashUnavailable + QLatin1Char(' ');
        QTest::newRow("helper text") << "Unsupported deletion mode."
                                     << "Unsupported deletion mode.";
        // Text that is not a code, including the manager's own, passes through unchanged.
        QTest::newRow("client text") << managerText("Admin Helper proxy is unavailable.")
                                     << "Admin Helper proxy is unavailable.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void helperFailureMessage() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(PrivilegedHelperManager::helperFailureMessage(message), text);
    }

    void planHelperRemovalPaths_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("deepestFirst");
        QTest::addColumn<QStringList>("plan");
        // The bundle, a file inside it and a second copy of the bundle collapse to the bundle
        // alone, in either order.
        const QStringList bundle = {"/Applications/Foo.app", "/Applications/Foo.app/Contents/Info.plist",
                                    "/Applications/Foo.app"};
        QTest::newRow("bundle, its content and a copy")
            << bundle << false << QStringList{"/Applications/Foo.app"};
        QTest::newRow("bundle, deepest first") << bundle << true << QStringList{"/Applications/Foo.app"};
        const QStringList caches = {"/h/Library/Caches/x2/y", "/h/Library/Caches/x"};
        // Trash order puts the shortest path first, and delete order the deepest.
        QTest::newRow("trash order") << caches << false
                                     << QStringList{"/h/Library/Caches/x", "/h/Library/Caches/x2/y"};
        QTest::newRow("delete order")
            << caches << true << QStringList{"/h/Library/Caches/x2/y", "/h/Library/Caches/x"};
        // "/A/Foo Helper" starts with "/A/Foo" but is not inside it, so it stays.
        // "/A/./Foo/../Foo/x" cleans to "/A/Foo/x", which is inside and is dropped.
        QTest::newRow("sibling with a longer name stays")
            << QStringList{"/A/Foo Helper", "/A/Foo", "/A/./Foo/../Foo/x"} << false
            << QStringList{"/A/Foo", "/A/Foo Helper"};
        // Equal lengths order by code point, where 'B' (66) < 'a' (97) < 'b' (98). Deepest first
        // gives b, a, B.
        QTest::newRow("equal lengths by code points")
            << QStringList{"/a/b", "/a/B", "/a/a"} << true << QStringList{"/a/b", "/a/a", "/a/B"};
    }
    void planHelperRemovalPaths() {
        QFETCH(QStringList, paths);
        QFETCH(bool, deepestFirst);
        QFETCH(QStringList, plan);
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(fileUrl(path));
        QList<QUrl> expected;
        for (const QString& path : plan)
            expected.append(fileUrl(path));
        QCOMPARE(PrivilegedHelperManager::planHelperRemovalPaths(urls, deepestFirst), expected);
    }
};

// This test program is the helper's caller: as root it acts as the installed application, whose connector
// keeps the group the helper asks for.
int main(int argc, char** argv) {
    // Only a run as root needs to act as the installed application; if that fails, the program
    // exits with 1 before any test.
    if (::geteuid() == 0 && !testsigning::actAsInstalledApplication())
        return 1;
    BV_RUN_TEST(PrivilegedHelperManagerTest)
}
#include "tst_PrivilegedHelperManager.moc"
