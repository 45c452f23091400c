#include "FakePolkit.h"
#include "TestSigning.h"
#include "TestSupport.h"

#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/AppRemovalFootprint.h"
#include "platform/CodeSigning.h"
#include "platform/PropertyList.h"
#include "platform/xpc/XpcFrame.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct ClientResult {
    int exitCode = -1;
    QString output;
    qint64 pid = 0;
};

QString ownUserName() {
    const passwd* account = ::getpwuid(::geteuid());
    return account ? QString::fromUtf8(account->pw_name) : QString();
}

// A field of /proc/<pid>/status ("Threads"), or -1.
qint64 statusField(qint64 pid, const QByteArray& name) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(QByteArray(name + ':')))
            return line.mid(name.size() + 1).trimmed().toLongLong();
    }
    return -1;
}

// The processor time the process has used, user and system, in clock ticks.
qint64 processorTicks(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// The values of a setting of the configured unit, all its lines together.
QStringList unitSetting(const QString& name) {
    QFile unit(QStringLiteral(BV_UNIT_PATH));
    QStringList values;
    if (!unit.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : unit.readAll().split('\n')) {
        if (line.startsWith(QByteArray(name.toLatin1() + '=')))
            values += QString::fromUtf8(line.mid(name.size() + 1)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return values;
}

int capabilityNumber(const QString& name) {
    static const QMap<QString, int> numbers{
        {"CAP_CHOWN", CAP_CHOWN},           {"CAP_DAC_OVERRIDE", CAP_DAC_OVERRIDE},
        {"CAP_DAC_READ_SEARCH", CAP_DAC_READ_SEARCH}, {"CAP_FOWNER", CAP_FOWNER},
        {"CAP_SETUID", CAP_SETUID},         {"CAP_SETGID", CAP_SETGID},
        {"CAP_SYS_PTRACE", CAP_SYS_PTRACE}, {"CAP_CHECKPOINT_RESTORE", 40}};
    return numbers.value(name, -1);
}

QList<QByteArray> mountPoints() {
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    QList<QByteArray> points;
    if (mounts.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 4)
                points.append(fields[4]);
        }
    }
    return points;
}

// Runs the process as the unprivileged account, as another user of the machine would.
void runAsOtherUser(QProcess& process) {
    process.setChildProcessModifier([] {
        const uid_t uid = testsupport::unprivilegedUid();
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
    });
}

} // namespace

// The helper as a real process on a temporary socket, reached by clients signed at test time.
class HelperProcessTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_signedHelper;
    QString m_unsignedHelper;
    QString m_client;
    QString m_otherKeyClient;
    QString m_unsignedClient;
    QString m_signedSleep;
    QString m_helperLog;
    int m_counter = 0;
    // The helper's system bus: every removal is authorized there, as the test sets it.
    FakePolkit m_polkit;

    // The helper's standard error, its record, goes to m_helperLog. The console user is consoleUid (this
    // test's own user unless told), with this test's folder as the home.
    std::unique_ptr<QProcess> startHelper(const QString& executable, QString* socket,
                                          rlim_t descriptorLimit = 0, uid_t consoleUid = ::geteuid(),
                                          const QString& consoleHome = {}) {
        *socket = m_dir.filePath(QStringLiteral("helper%1.sock").arg(++m_counter));
        m_helperLog = m_dir.filePath(QStringLiteral("helper%1.log").arg(m_counter));
        auto helper = std::make_unique<QProcess>();
        // As its unit runs it: in the group the callers are installed set-group-id to.
        helper->setChildProcessModifier([descriptorLimit] {
            if (descriptorLimit > 0) {
                const rlimit limit{descriptorLimit, descriptorLimit};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            if (::setresgid(testsigning::installGroup, testsigning::installGroup, testsigning::installGroup) != 0)
                ::_exit(2);
        });
        // The helper acts only inside the console user's home: the shim makes this test's folder one.
        QProcessEnvironment environment = m_polkit.environment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BV_CONSOLE_USER_SHIM_PATH));
        environment.insert(QStringLiteral("BV_TEST_CONSOLE_UID"), QString::number(consoleUid));
        environment.insert(QStringLiteral("BV_TEST_CONSOLE_HOME"), consoleHome.isEmpty() ? m_dir.path() : consoleHome);
        return testsupport::startListening(*helper, executable, *socket, environment, m_helperLog)
                   ? std::move(helper)
                   : nullptr;
    }

    static ClientResult
    runClient(const QString& client, const QString& socket, const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
              const std::function<void(QProcess&)>& prepare = {}) {
        QProcess process;
        if (prepare)
            prepare(process);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setProcessEnvironment(environment);
        process.start(client, QStringList{socket} + arguments);
        const qint64 pid = process.processId();
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(), pid};
    }

    static std::unique_ptr<QProcess> startHolder(const QString& client, const QString& socket) {
        auto holder = std::make_unique<QProcess>();
        holder->start(client, {socket, QStringLiteral("hold")});
        if (!holder->waitForStarted() || !readLine(*holder).has_value())
            return nullptr;
        return holder;
    }

    QString helperLog() const {
        QFile file(m_helperLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static std::optional<QString> readLine(QProcess& process) {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000))
                return std::nullopt;
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    static bool endsWithStatusZero(QProcess& helper) {
        return helper.waitForFinished(10000) && helper.exitStatus() == QProcess::NormalExit &&
               helper.exitCode() == 0;
    }

    static bool stillRunning(QProcess& helper) { return !helper.waitForFinished(400); }

    // A library of the caller's own (not root's), in a folder of its own.
    QString callerLibrary() const {
        const QString library = m_dir.filePath(QStringLiteral("preload/libmine.so"));
        testsupport::makeFolder(m_dir.filePath(QStringLiteral("preload")));
        QFile::remove(library);
        QFile::copy(QStringLiteral(BV_PRELOADED_LIBRARY_PATH), library);
        testsupport::chownTree(library, testsupport::unprivilegedUid());
        return library;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!testsupport::mayRemoveAsRoot())
            QSKIP(
                "Root removes things here only inside the read-only mount namespace, which cannot be made.");
        if (::geteuid() != 0)
            QSKIP("The helper serves only callers whose files are owned by root; fixtures made by another "
                  "user cannot be.");
        QVERIFY(m_polkit.isRunning());
        const auto alpha = testsigning::makeIdentity(m_dir.path(), QStringLiteral("Alpha"));
        const auto beta = testsigning::makeIdentity(m_dir.path(), QStringLiteral("Beta"));
        QVERIFY(alpha && beta);
        for (const char* folder : {"signed", "unsigned", "other"})
            testsupport::makeFolder(m_dir.filePath(QString::fromLatin1(folder)));

        m_signedHelper = m_dir.filePath(QStringLiteral("signed/BrivaneDodevHelper"));
        m_unsignedHelper = m_dir.filePath(QStringLiteral("unsigned/BrivaneDodevHelper"));
        m_client = m_dir.filePath(QStringLiteral("signed/client"));
        m_otherKeyClient = m_dir.filePath(QStringLiteral("other/client"));
        m_unsignedClient = m_dir.filePath(QStringLiteral("unsigned/client"));
        QVERIFY(testsigning::copyExecutable(QStringLiteral(BV_HELPER_PATH), m_signedHelper));
        QVERIFY(testsigning::copyExecutable(QStringLiteral(BV_HELPER_PATH), m_unsignedHelper));
        for (const QString& client : {m_client, m_otherKeyClient, m_unsignedClient})
            QVERIFY(testsigning::copyExecutable(QStringLiteral(BV_TEST_CLIENT_PATH), client));
        QVERIFY(testsigning::signExecutable(m_signedHelper, *alpha));
        QVERIFY(testsigning::signExecutable(m_client, *alpha));
        QVERIFY(testsigning::signExecutable(m_otherKeyClient, *beta));
        // Installed as the application is: the refusals below are for what each lacks besides.
        for (const QString& client : {m_client, m_otherKeyClient, m_unsignedClient})
            QVERIFY(testsigning::installSetGroupId(client));
        m_polkit.setPolicy(QStringLiteral(BV_POLICY_PATH));
        m_signedSleep = m_dir.filePath(QStringLiteral("signed/sleep"));
        QVERIFY(testsigning::copyExecutable(QStringLiteral("/bin/sleep"), m_signedSleep));
        QVERIFY(testsigning::signExecutable(m_signedSleep, *alpha));
    }

    void init() {
        m_polkit.setAuthorized(true);
        m_polkit.clearChecks();
    }

    // A signed client is answered, and its departure ends the helper. The connector relays only what the
    // application itself writes: a child of the application that writes on its end of a connection ends
    // that connection unanswered, and the helper never reads the bytes.
    void oneConnectionEndsTheHelper_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("output");
        QTest::newRow("answered") << "validate" << "root";
        QTest::newRow("written by a child of the application") << "relaychild" << "hung up";
    }
    void oneConnectionEndsTheHelper() {
        QFETCH(QString, mode);
        QFETCH(QString, output);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        const ClientResult result = runClient(m_client, socket, {mode});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, output);
        QVERIFY(m_polkit.checks().isEmpty());
        QVERIFY(endsWithStatusZero(*helper));
        if (mode == QLatin1String("relaychild"))
            QVERIFY2(helperLog().contains(QStringLiteral("ended: \"The connection to the peer was interrupted.\"")),
                     qPrintable(helperLog()));
    }

    void removalRequestTravelsToTheHelper() {
        const QString item = m_dir.filePath(QStringLiteral("doomed/item.txt"));
        testsupport::writeFile(item, "x");
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        const auto holder = startHolder(m_client, socket);
        QVERIFY(holder);
        QCOMPARE(runClient(m_client, socket, {"remove", item, "deleteImmediately"}).output,
                 QStringLiteral("1 Removed permanently."));
        QVERIFY(!QFileInfo::exists(item));
        QCOMPARE(runClient(m_client, socket, {"remove", item, "moveToTrash"}).output,
                 QStringLiteral("1 File already removed."));
        testsupport::writeFile(item, "x");
        QCOMPARE(runClient(m_client, socket, {"remove", item, "trash"}).output,
                 QStringLiteral("0 Unsupported deletion mode."));
        QVERIFY(QFileInfo::exists(item));
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
        QVERIFY(endsWithStatusZero(*helper));
    }

    void removalIsAuthorizedForTheCallingProcess_data() {
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<QString>("reply");
        QTest::newRow("authorized") << true << "1 Removed permanently.";
        QTest::newRow("not authorized") << false
                                        << "0 The removal was not authorized: removing protected items needs "
                                           "an administrator’s approval.";
    }
    void removalIsAuthorizedForTheCallingProcess() {
        QFETCH(bool, authorized);
        QFETCH(QString, reply);
        m_polkit.setAuthorized(authorized);
        const QString item = m_dir.filePath(QStringLiteral("authorized/item.txt"));
        testsupport::writeFile(item, "x");
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        const ClientResult result = runClient(m_client, socket, {"remove", item, "deleteImmediately"});
        QCOMPARE(result.output, reply);
        QCOMPARE(QFileInfo::exists(item), !authorized);

        const QList<FakePolkit::Check> checks = m_polkit.checks();
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].subjectKind, QStringLiteral("unix-process"));
        QCOMPARE(checks[0].pid, result.pid);
        QVERIFY(checks[0].startTime > 0);
        QCOMPARE(checks[0].startTime, checks[0].processStartTime);
        QCOMPARE(checks[0].uid, qint64(::geteuid()));
        QCOMPARE(checks[0].actionId, QStringLiteral("com.brivane.Virur.remove-protected-items"));
        QCOMPARE(checks[0].flags, 1u); // AllowUserInteraction
        QVERIFY(endsWithStatusZero(*helper));

        // The record names the caller, the item and the outcome; a refusal says why.
        const QString record =
            QStringLiteral("%1 \"%2\" (\"deleteImmediately\", footprint absent) for process "
                           "%3 (uid 0): \"%4\"")
                .arg(authorized ? "Removed" : "Did not remove", item)
                .arg(result.pid)
                .arg(reply.mid(2));
        QVERIFY2(helperLog().contains(record), qPrintable(helperLog()));
    }

    // What the administrator reads for one item: its canonical path, how it goes, and the application
    // as the helper read it from the bundle on disk, never as the request names it, only for the bundle,
    // what is inside it and what the application's own rules find; every character a name could hide or
    // reorder lines with written out.
    void questionNamesWhatIsRemoved_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QVariantMap>("footprint");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("message");
        const QString tail = QStringLiteral(" It is protected: it belongs to the system or to another user, or it "
                                            "is a protected app or group container (which may be the user’s own)."
                                            " It will be deleted for good, not moved to the Trash.");
        const QString bundle = m_dir.filePath(QStringLiteral("Applications/Victim.app"));
        const QString cache = m_dir.filePath(QStringLiteral("Library/Caches/com.victim"));
        const QString uninstalling = QStringLiteral(" while uninstalling “Victim” (%1).").arg(bundle);
        const QString commands = QStringLiteral("\nFirst, these 2 commands run as root to unregister what “Victim” "
                                                "registered:\n/bin/launchctl disable gui/0/com.victim\n"
                                                "/bin/launchctl remove com.victim");
        const QVariantMap victim{{"appBundlePath", bundle}, {"bundleIdentifiers", QStringList{"com.victim"}}};
        QTest::newRow("application bundle")
            << bundle << QVariantMap{{"appBundlePath", bundle}} << bundle
            << QStringLiteral("Authentication is required to remove “%1”").arg(bundle) + uninstalling + tail;
        const QString inside = bundle + QStringLiteral("/Contents/Resources/data");
        QTest::newRow("inside the bundle")
            << inside << victim << inside
            << QStringLiteral("Authentication is required to remove “%1”").arg(inside) + uninstalling + tail + commands;
        QTest::newRow("a leftover the application's rules find")
            << cache << victim << cache
            << QStringLiteral("Authentication is required to remove “%1”").arg(cache) + uninstalling + tail + commands;
        const QString mail = m_dir.filePath(QStringLiteral("Applications/Mail.app"));
        QTest::newRow("another application's bundle under its footprint")
            << mail << victim << mail << QStringLiteral("Authentication is required to remove “%1”.").arg(mail) + tail;
        const QString unrelated = m_dir.filePath(QStringLiteral("Library/Caches/com.unrelated.cache"));
        QTest::newRow("an unrelated cache under its footprint")
            << unrelated << victim << unrelated
            << QStringLiteral("Authentication is required to remove “%1”.").arg(unrelated) + tail;
        QTest::newRow("path through ..")
            << m_dir.filePath(QStringLiteral("Library/Caches/Harmless cache/../../../Applications/Victim.app"))
            << QVariantMap() << bundle
            << QStringLiteral("Authentication is required to remove “%1”.").arg(bundle) + tail;
        // Narrowed to what the request names, the application's rules find nothing of its own here.
        QTest::newRow("false application name")
            << cache
            << QVariantMap{{"appBundlePath", bundle},
                           {"knownNames", QStringList{"System Update"}},
                           {"bundleIdentifiers", QStringList{"com.apple.update"}}}
            << cache << QStringLiteral("Authentication is required to remove “%1”.").arg(cache) + tail;
        QTest::newRow("application that is no bundle on disk")
            << cache << QVariantMap{{"appBundlePath", m_dir.filePath(QStringLiteral("Applications/System Update.app"))}}
            << cache << QStringLiteral("Authentication is required to remove “%1”.").arg(cache) + tail;
        const QString odd = m_dir.filePath(QStringLiteral("odd/a\nb\u202Ec\u2028d\te\\u0041"));
        const QString written = m_dir.filePath(QStringLiteral("odd/a\\u000ab\\u202ec\\u2028d\\u0009e\\\\u0041"));
        QTest::newRow("control and bidirectional characters")
            << odd << QVariantMap() << written
            << QStringLiteral("Authentication is required to remove “%1”.").arg(written) + tail;
        const QString marked = m_dir.filePath(QString::fromUtf8("odd/x\u0334\u0336\u0334\u0336 \u20DD\u3164"));
        const QString shown = m_dir.filePath(QStringLiteral("odd/x\\u0334\\u0336\\u0334\\u0336 \\u20dd\\u3164"));
        QTest::newRow("stacked, enclosing marks and fillers")
            << marked << QVariantMap() << shown
            << QStringLiteral("Authentication is required to remove “%1”.").arg(shown) + tail;
    }
    void questionNamesWhatIsRemoved() {
        QFETCH(QString, item);
        QFETCH(QVariantMap, footprint);
        QFETCH(QString, named);
        QFETCH(QString, message);
        const QString bundle = m_dir.filePath(QStringLiteral("Applications/Victim.app"));
        testsupport::makeBundle(bundle, {{"CFBundleName", "Victim"}, {"CFBundleIdentifier", "com.victim"}});
        testsupport::makeBundle(m_dir.filePath(QStringLiteral("Applications/Mail.app")),
                                {{"CFBundleName", "Mail"}, {"CFBundleIdentifier", "com.apple.mail"}});
        if (!QFileInfo::exists(QDir::cleanPath(item)))
            testsupport::writeFile(item, "x");
        QString footprintArgument;
        if (!footprint.isEmpty()) {
            AppRemovalFootprint value;
            value.appBundlePath = footprint.value("appBundlePath").toString();
            value.knownNames = footprint.value("knownNames").toStringList();
            value.bundleIdentifiers = footprint.value("bundleIdentifiers").toStringList();
            footprintArgument = QLatin1Char('@') + m_dir.filePath(QStringLiteral("footprint.plist"));
            testsupport::writeFile(footprintArgument.mid(1), value.toPropertyList());
        }
        m_polkit.setAuthorized(false);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QCOMPARE(runClient(m_client, socket, {"remove", item, "deleteImmediately", footprintArgument}).output,
                 QStringLiteral("0 The removal was not authorized: removing protected items needs an "
                                "administrator’s approval."));
        QVERIFY(endsWithStatusZero(*helper));
        QVERIFY(QFileInfo::exists(QDir::cleanPath(item)));
        const QList<FakePolkit::Check> checks = m_polkit.checks();
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].message, message);
        QCOMPARE(checks[0].details.value(QStringLiteral("item")), named);
        QVERIFY(!checks[0].message.contains(QStringLiteral("System Update")));
        for (const QChar hidden : {QChar(u'\n'), QChar(u'\t'), QChar(0x202E), QChar(0x2028)})
            QVERIFY(!checks[0].details.value(QStringLiteral("item")).contains(hidden));
    }

    // A request the helper refuses, or that leaves nothing to do, never reaches the administrator: the
    // system's files, a path that leads there through "..", and any request of a user who is not the
    // one signed in at the console.
    void refusedRequestsAreNeverAsked_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("otherConsoleUser");
        QTest::addColumn<QString>("reply");
        const QString outside = QStringLiteral("0 “%1” is outside /Applications and the signed-in user’s home "
                                               "folder, so Admin Helper did not remove it.");
        QTest::newRow("/etc/shadow") << "/etc/shadow" << false << outside.arg("/etc/shadow");
        QTest::newRow("/etc/shadow through ..")
            << m_dir.filePath(QStringLiteral("Library/../../../../../../../../etc/shadow")) << false
            << outside.arg("/etc/shadow");
        QTest::newRow("absent item") << m_dir.filePath(QStringLiteral("never/there")) << false
                                     << "1 File already removed.";
        QTest::newRow("caller who is not the console user")
            << m_dir.filePath(QStringLiteral("someone/item")) << true
            << QStringLiteral("0 Admin Helper removes items only for the user signed in at the console "
                              "(nobody), and this request comes from another user (uid 0).");
    }
    void refusedRequestsAreNeverAsked() {
        QFETCH(QString, item);
        QFETCH(bool, otherConsoleUser);
        QFETCH(QString, reply);
        if (QDir::cleanPath(item).startsWith(m_dir.path()) && !item.contains(QLatin1String("never")))
            testsupport::writeFile(item, "x");
        QString socket;
        const auto helper =
            startHelper(m_signedHelper, &socket, 0, otherConsoleUser ? testsupport::unprivilegedUid() : ::geteuid());
        QVERIFY(helper);
        const auto holder = startHolder(m_client, socket);
        QVERIFY(holder);
        QCOMPARE(runClient(m_client, socket, {"remove", item, "deleteImmediately"}).output, reply);
        // Asked for an approval, the same: no question, and the removal's own answer.
        QCOMPARE(runClient(m_client, socket, {"approve", "deleteImmediately", "-", item}).output.split('\n'),
                 QStringList({reply.startsWith("0") && otherConsoleUser
                                  ? reply
                                  : QStringLiteral("1 Nothing needs an administrator’s approval."),
                              reply}));
        QVERIFY(m_polkit.checks().isEmpty());
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
        QVERIFY(endsWithStatusZero(*helper));
        if (otherConsoleUser)
            QVERIFY(QFileInfo::exists(item));
    }

    // The route of code injected into the installed application (a GTK module that hides its mappings,
    // loaded under a GNOME session's variables) comes down to this: a caller that got one legitimate
    // approval sends further removals on that connection. Each of them is asked about on its own and
    // named; refused, nothing of them is removed. An approved item is removed once.
    void approvalCoversOnlyWhatItNamed() {
        const QString first = m_dir.filePath(QStringLiteral("uninstall/Caches/first"));
        const QString second = m_dir.filePath(QStringLiteral("uninstall/Caches/second"));
        const QString rootFolder = m_dir.filePath(QStringLiteral("uninstall/root-owned"));
        const QString bundle = m_dir.filePath(QStringLiteral("Applications/Bystander.app"));
        testsupport::writeFile(first, "1");
        testsupport::writeFile(second, "2");
        testsupport::writeFile(rootFolder + QStringLiteral("/kept"), "k");
        testsupport::makeBundle(bundle, {{"CFBundleName", "Bystander"}});
        m_polkit.setNextAnswers({true});
        m_polkit.setAuthorized(false);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        const QString refused = QStringLiteral("0 The removal was not authorized: removing protected items needs an "
                                               "administrator’s approval.");
        QCOMPARE(runClient(m_client, socket,
                           {"approve", "deleteImmediately", "-", first, second, "--", first, rootFolder, bundle})
                     .output.split('\n'),
                 QStringList({"1 The administrator approved the removal of 2 items.", "1 Removed permanently.",
                              "1 Removed permanently.", "1 File already removed.", refused, refused}));
        QVERIFY(endsWithStatusZero(*helper));
        QVERIFY(!QFileInfo::exists(first) && !QFileInfo::exists(second));
        QVERIFY(QFileInfo::exists(rootFolder + QStringLiteral("/kept")));
        QVERIFY(QFileInfo::exists(bundle + QStringLiteral("/Contents/Info.plist")));

        const QList<FakePolkit::Check> checks = m_polkit.checks();
        QCOMPARE(checks.size(), 3);
        QCOMPARE(checks[0].details.value(QStringLiteral("items")), first + '\n' + second);
        QCOMPARE(checks[0].details.value(QStringLiteral("count")), QStringLiteral("2"));
        QCOMPARE(checks[1].details.value(QStringLiteral("item")), rootFolder);
        QVERIFY(checks[1].message.contains(QStringLiteral("“%1”").arg(rootFolder)));
        QCOMPARE(checks[2].details.value(QStringLiteral("item")), bundle);
        QVERIFY(checks[2].message.contains(QStringLiteral("“%1”").arg(bundle)));
        for (const FakePolkit::Check& check : checks)
            QCOMPARE(check.actionId, QStringLiteral("com.brivane.Virur.remove-protected-items"));
    }

    // The cleanup acts only on what the question named: its footprint is the helper's own reading of the
    // bundle, which the request may narrow but never widen. A root-owned launch agent whose identifier only
    // the request names stays; the application's own agent is named in the question and removed.
    void cleanupRemovesOnlyWhatTheQuestionNamed_data() {
        QTest::addColumn<bool>("bundleOnDisk");
        QTest::newRow("bundle on disk") << true;
        QTest::newRow("no bundle at the footprint's path") << false;
    }
    void cleanupRemovesOnlyWhatTheQuestionNamed() {
        QFETCH(bool, bundleOnDisk);
        const QString bundle = m_dir.filePath(QStringLiteral("Applications/Harmless.app"));
        QDir(bundle).removeRecursively();
        if (bundleOnDisk)
            testsupport::makeBundle(bundle, {{"CFBundleName", "Harmless"}, {"CFBundleIdentifier", "com.harmless"}});
        const QString agents = m_dir.filePath(QStringLiteral("Library/LaunchAgents"));
        const QString policy = agents + QStringLiteral("/com.admin.policy.plist");
        const QString own = agents + QStringLiteral("/com.harmless.agent.plist");
        testsupport::writeFile(policy, PropertyList::writeBinary(QVariantMap{
                                           {"Label", "com.admin.policy"},
                                           {"ProgramArguments", QStringList{"/usr/sbin/policyd"}}}));
        testsupport::writeFile(own, PropertyList::writeBinary(QVariantMap{{"Label", "com.harmless.agent"}}));
        // A leftover of Harmless's own: its rules find it by its identifier.
        const QString cache = m_dir.filePath(QStringLiteral("Library/Caches/com.harmless"));
        testsupport::writeFile(cache, "x");
        AppRemovalFootprint footprint;
        footprint.appBundlePath = bundle;
        footprint.bundleIdentifiers = {QStringLiteral("com.admin.policy"), QStringLiteral("com.harmless")};
        const QString footprintFile = m_dir.filePath(QStringLiteral("footprint.plist"));
        testsupport::writeFile(footprintFile, footprint.toPropertyList());

        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QCOMPARE(runClient(m_client, socket, {"remove", cache, "deleteImmediately", '@' + footprintFile}).output,
                 QStringLiteral("1 Removed permanently."));
        QVERIFY(endsWithStatusZero(*helper));
        QVERIFY(QFileInfo::exists(policy));
        QCOMPARE(QFileInfo::exists(own), !bundleOnDisk);
        const QList<FakePolkit::Check> checks = m_polkit.checks();
        QCOMPARE(checks.size(), 1);
        QVERIFY(!checks[0].message.contains(QStringLiteral("com.admin.policy")));
        QVERIFY(!checks[0].details.value(QStringLiteral("cleanup")).contains(QStringLiteral("com.admin.policy")));
        const QString tail = QStringLiteral(" It is protected: it belongs to the system or to another user, or it "
                                            "is a protected app or group container (which may be the user’s own)."
                                            " It will be deleted for good, not moved to the Trash.");
        if (bundleOnDisk) {
            QCOMPARE(checks[0].message,
                     QStringLiteral("Authentication is required to remove “%1” while uninstalling “Harmless” (%2).")
                             .arg(cache, bundle) +
                         tail +
                         QStringLiteral("\nRemoving it also deletes this file that “Harmless” registered:\n“%1”"
                                        "\nFirst, these 4 commands run as root to unregister what “Harmless” "
                                        "registered:\n/bin/launchctl disable gui/0/com.harmless\n"
                                        "/bin/launchctl remove com.harmless\n/bin/launchctl bootout gui/0 %1\n"
                                        "/bin/launchctl remove com.harmless.agent")
                             .arg(own));
            QCOMPARE(checks[0].details.value(QStringLiteral("cleanup")), own);
            QCOMPARE(checks[0].details.value(QStringLiteral("commands")),
                     checks[0].message.section(QLatin1Char('\n'), -4));
        } else {
            QCOMPARE(checks[0].message, QStringLiteral("Authentication is required to remove “%1”.").arg(cache) + tail);
            QVERIFY(!checks[0].details.contains(QStringLiteral("commands")));
        }
        QFile::remove(policy);
        QFile::remove(own);
    }

    // The question is shown in the console user's session: the helper reads the bundle as that user,
    // through no link below it. A bundle whose Contents or Info.plist leads to a root-only file or to
    // another user's bundle, or whose Contents only root may read, shows nothing of them, and confirms
    // none of the identifiers the request guessed.
    void questionShowsOnlyWhatTheUserMayRead_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("named");
        QTest::newRow("a bundle the user may read") << "readable" << true;
        QTest::newRow("Contents a link to another user's bundle") << "contents link" << false;
        QTest::newRow("Info.plist a link to a root-only file") << "info link" << false;
        QTest::newRow("Contents only root may read") << "root contents" << false;
        QTest::newRow("a launch agent only root may read") << "root agent" << true;
    }
    void questionShowsOnlyWhatTheUserMayRead() {
        QFETCH(QString, setup);
        QFETCH(bool, named);
        const uid_t user = testsupport::unprivilegedUid();
        const QString base = m_dir.filePath(QStringLiteral("readas/") + setup);
        const QString home = base + QStringLiteral("/home");
        const QString bundle = home + QStringLiteral("/Applications/Victim.app");
        testsupport::makeBundle(bundle, {{"CFBundleName", "Victim"}, {"CFBundleIdentifier", "com.victim"}});
        const QString secretInfo = base + QStringLiteral("/root-only/secret.plist");
        testsupport::writeFile(secretInfo, PropertyList::writeBinary(QVariantMap{
                                               {"CFBundleDisplayName", "Root Secret"},
                                               {"CFBundleIdentifier", "com.root.secret"}}));
        const QString otherBundle = base + QStringLiteral("/otherhome/Private.app");
        testsupport::makeBundle(otherBundle, {{"CFBundleDisplayName", "Other Secret"},
                                              {"CFBundleIdentifier", "com.other.secret"}});
        testsupport::openToEveryone(home);
        testsupport::chownTree(home, user);
        testsupport::chownTree(base + QStringLiteral("/otherhome"), user + 1);
        QVERIFY(::chmod(QFile::encodeName(base + QStringLiteral("/otherhome")).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(base + QStringLiteral("/root-only")).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(secretInfo).constData(), 0600) == 0);
        const QString contents = bundle + QStringLiteral("/Contents");
        if (setup == QLatin1String("contents link")) {
            QVERIFY(QDir(contents).removeRecursively());
            QVERIFY(QFile::link(otherBundle + QStringLiteral("/Contents"), contents));
        } else if (setup == QLatin1String("info link")) {
            QVERIFY(QFile::remove(contents + QStringLiteral("/Info.plist")));
            QVERIFY(QFile::link(secretInfo, contents + QStringLiteral("/Info.plist")));
        } else if (setup == QLatin1String("root contents")) {
            testsupport::chownTree(contents, 0);
            QVERIFY(::chmod(QFile::encodeName(contents).constData(), 0700) == 0);
        } else if (setup == QLatin1String("root agent")) {
            const QString agent = home + QStringLiteral("/Library/LaunchAgents/com.victim.plist");
            testsupport::writeFile(agent, PropertyList::writeBinary(QVariantMap{{"Label", "com.victim.rootsecret"}}));
            testsupport::chownTree(home + QStringLiteral("/Library"), user);
            testsupport::chownTree(agent, 0);
            QVERIFY(::chmod(QFile::encodeName(agent).constData(), 0600) == 0);
        }
        AppRemovalFootprint footprint;
        footprint.appBundlePath = bundle;
        footprint.bundleIdentifiers = {QStringLiteral("com.other.secret"), QStringLiteral("com.root.secret"),
                                       QStringLiteral("com.victim")};
        const QString footprintFile = base + QStringLiteral("/footprint.plist");
        testsupport::writeFile(footprintFile, footprint.toPropertyList());
        testsupport::openToEveryone(footprintFile);
        testsupport::openToEveryone(m_client);

        m_polkit.setAuthorized(false);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket, 0, user, home);
        QVERIFY(helper);
        QCOMPARE(runClient(m_client, socket, {"remove", bundle, "deleteImmediately", '@' + footprintFile},
                           QProcessEnvironment::systemEnvironment(), runAsOtherUser)
                     .output,
                 QStringLiteral("0 The removal was not authorized: removing protected items needs an "
                                "administrator’s approval."));
        QVERIFY(endsWithStatusZero(*helper));
        QVERIFY(QFileInfo::exists(bundle));
        const QList<FakePolkit::Check> checks = m_polkit.checks();
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].uid, qint64(user));
        const QString asked = QStringLiteral("Authentication is required to remove “%1”").arg(bundle);
        const QString tail = QStringLiteral(" It is protected: it belongs to the system or to another user, or it "
                                            "is a protected app or group container (which may be the user’s own)."
                                            " It will be deleted for good, not moved to the Trash.");
        if (named)
            QCOMPARE(checks[0].message,
                     asked + QStringLiteral(" while uninstalling “Victim” (%1).").arg(bundle) + tail +
                         QStringLiteral("\nFirst, these 2 commands run as root to unregister what “Victim” "
                                        "registered:\n/bin/launchctl disable gui/%1/com.victim\n"
                                        "/bin/launchctl remove com.victim")
                             .arg(user));
        else
            QCOMPARE(checks[0].message, asked + QLatin1Char('.') + tail);
        QStringList shown = checks[0].details.values();
        for (const QString& text : shown)
            QVERIFY2(!text.contains(QLatin1String("secret"), Qt::CaseInsensitive), qPrintable(text));
    }

    // An uninstall of several items with a cleanup: the application's bundle, a leftover of its own and
    // its container are asked about as its uninstall, with the files and commands of the cleanup and the
    // container's deletion; another application's bundle and an unrelated cache, sent with them, are
    // left out of that question and asked about on their own, naming no application.
    void uninstallAsksAboutEachItemAsWhatItIs() {
        const QString bundle = m_dir.filePath(QStringLiteral("Applications/Victim.app"));
        const QString mail = m_dir.filePath(QStringLiteral("Applications/Mail.app"));
        testsupport::makeBundle(bundle, {{"CFBundleName", "Victim"}, {"CFBundleIdentifier", "com.victim"}});
        testsupport::makeBundle(mail, {{"CFBundleName", "Mail"}, {"CFBundleIdentifier", "com.apple.mail"}});
        const QString cache = m_dir.filePath(QStringLiteral("Library/Caches/com.victim"));
        const QString container = m_dir.filePath(QStringLiteral("Library/Containers/com.victim"));
        const QString unrelated = m_dir.filePath(QStringLiteral("Library/Caches/com.unrelated.cache"));
        const QString agent = m_dir.filePath(QStringLiteral("Library/LaunchAgents/com.victim.agent.plist"));
        testsupport::writeFile(cache, "c");
        testsupport::writeFile(container + QStringLiteral("/.com.apple.containermanagerd.metadata.plist"), "m");
        testsupport::writeFile(unrelated, "u");
        testsupport::writeFile(agent, PropertyList::writeBinary(QVariantMap{{"Label", "com.victim.agent"}}));
        AppRemovalFootprint footprint;
        footprint.appBundlePath = bundle;
        footprint.knownNames = {QStringLiteral("Victim")};
        footprint.bundleIdentifiers = {QStringLiteral("com.victim")};
        const QString footprintFile = m_dir.filePath(QStringLiteral("victim-footprint.plist"));
        testsupport::writeFile(footprintFile, footprint.toPropertyList());

        m_polkit.setNextAnswers({true});
        m_polkit.setAuthorized(false);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        const QString refused = QStringLiteral("0 The removal was not authorized: removing protected items needs an "
                                               "administrator’s approval.");
        QCOMPARE(runClient(m_client, socket,
                           {"approve", "moveToTrash", '@' + footprintFile, bundle, cache, container, mail, unrelated})
                     .output.split('\n'),
                 QStringList({"1 The administrator approved the removal of 3 items.", "1 Moved to Trash.",
                              "1 Moved to Trash.", "1 Removed protected container directly.", refused, refused}));
        QVERIFY(endsWithStatusZero(*helper));
        QVERIFY(!QFileInfo::exists(bundle) && !QFileInfo::exists(cache) && !QFileInfo::exists(container));
        QVERIFY(!QFileInfo::exists(agent));
        QVERIFY(QFileInfo::exists(mail + QStringLiteral("/Contents/Info.plist")) && QFileInfo::exists(unrelated));

        const QList<FakePolkit::Check> checks = m_polkit.checks();
        QCOMPARE(checks.size(), 3);
        const QString each = QStringLiteral("Each is protected: it belongs to the system or to another user, or it is "
                                            "a protected app or group container (which may be the user’s own).");
        QCOMPARE(checks[0].message,
                 QStringLiteral("Authentication is required to remove these 3 items while uninstalling “Victim” (%1):\n"
                                "“%1”\n“%2”\n“%3”\n")
                         .arg(bundle, cache, container) +
                     each +
                     QStringLiteral(" They will be moved to the Trash, except this one, which is inside a container and "
                                    "will be deleted for good:\n“%1”\nRemoving them also deletes this file that "
                                    "“Victim” registered:\n“%2”\nFirst, these 4 commands run as root to unregister "
                                    "what “Victim” registered:\n/bin/launchctl disable gui/0/com.victim\n"
                                    "/bin/launchctl remove com.victim\n/bin/launchctl bootout gui/0 %2\n"
                                    "/bin/launchctl remove com.victim.agent")
                         .arg(container, agent));
        const QString tail = QStringLiteral(" It is protected: it belongs to the system or to another user, or it "
                                            "is a protected app or group container (which may be the user’s own)."
                                            " It will be moved to the Trash.");
        QCOMPARE(checks[1].message, QStringLiteral("Authentication is required to remove “%1”.").arg(mail) + tail);
        QCOMPARE(checks[2].message, QStringLiteral("Authentication is required to remove “%1”.").arg(unrelated) + tail);
        for (const FakePolkit::Check& check : checks)
            qInfo("The administrator reads:\n%s", qPrintable(check.message));
    }

    // Four other accounts hold eight connections each, as many as the helper keeps for all: the console
    // user is still served, every time.
    void consoleUserIsServedWhileOthersHoldConnections() {
        testsupport::openToEveryone(m_client);
        const QString item = m_dir.filePath(QStringLiteral("crowded/item.txt"));
        testsupport::writeFile(item, "x");
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        std::vector<std::unique_ptr<QProcess>> others;
        for (uid_t account = 61001; account <= 61004; ++account) {
            auto other = std::make_unique<QProcess>();
            other->setChildProcessModifier([account] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(account) != 0 || ::setuid(account) != 0)
                    ::_exit(2);
            });
            other->start(m_client, {socket, QStringLiteral("flood"), QStringLiteral("8")});
            QVERIFY(other->waitForStarted());
            const std::optional<QString> flooded = readLine(*other);
            QCOMPARE(flooded, std::optional<QString>(QStringLiteral("flooded 8")));
            others.push_back(std::move(other));
        }
        int held = 0;
        for (const auto& other : others) {
            const std::optional<QString> ready = readLine(*other);
            QVERIFY(ready && ready->startsWith(QStringLiteral("ready ")));
            held += ready->mid(6).toInt();
        }
        for (int attempt = 0; attempt < 5; ++attempt)
            QCOMPARE(runClient(m_client, socket, {QStringLiteral("validate")}).output, QStringLiteral("root"));
        QCOMPARE(runClient(m_client, socket, {"remove", item, "deleteImmediately"}).output,
                 QStringLiteral("1 Removed permanently."));
        qInfo("the other accounts held %d connections", held);
        QVERIFY2(held >= 16 && held <= 24, qPrintable(QString::number(held)));
        for (const auto& other : others) {
            other->closeWriteChannel();
            QVERIFY(other->waitForFinished(30000));
        }
        helper->kill();
        helper->waitForFinished();
    }

    // An approval pins its items: another root-owned folder renamed to an approved item's name after the
    // approval is not removed, and neither is the approved item, now elsewhere.
    void approvalPinsItsItems() {
        const QString approved = m_dir.filePath(QStringLiteral("Library/Caches/approved-A"));
        const QString away = m_dir.filePath(QStringLiteral("Library/Caches/approved-A moved"));
        const QString other = m_dir.filePath(QStringLiteral("Library/Caches/other-root-folder"));
        testsupport::writeFile(approved + QStringLiteral("/a"), "a");
        testsupport::writeFile(other + QStringLiteral("/precious"), "p");
        m_polkit.setNextAnswers({true});
        m_polkit.setAuthorized(false);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QProcess client;
        client.start(m_client, {socket, QStringLiteral("approvepause"), QStringLiteral("deleteImmediately"),
                                QStringLiteral("-"), approved});
        QVERIFY(client.waitForStarted());
        QCOMPARE(readLine(client),
                 std::optional<QString>(QStringLiteral("1 The administrator approved the removal of 1 item.")));
        QVERIFY(QDir().rename(approved, away));
        QVERIFY(QDir().rename(other, approved));
        client.write("\n");
        QCOMPARE(readLine(client), std::optional<QString>(QStringLiteral(
                                       "0 “%1” is no longer the item that was checked and approved, so Admin "
                                       "Helper did not remove it.")
                                                                 .arg(approved)));
        QVERIFY(client.waitForFinished());
        QVERIFY(endsWithStatusZero(*helper));
        QVERIFY(QFileInfo::exists(approved + QStringLiteral("/precious")));
        QVERIFY(QFileInfo::exists(away + QStringLiteral("/a")));
        QCOMPARE(m_polkit.checks().size(), 1);
    }

    // The helper confined as its unit confines it, as far as a test can without systemd: its capability
    // bounding set and no new privileges, and a machine that is read-only but for the unit's
    // ReadWritePaths, here /home, holding the console user's home with another volume mounted in it.
    // Every removal path works there: deletion, the home Trash, a protected container, and the Trash of
    // the other volume.
    void removalPathsWorkUnderTheUnitsConfinement() {
#if defined(__SANITIZE_ADDRESS__)
        // Built with AddressSanitizer, the confined helper's end is not seen: waitForFinished fails at
        // once while it still runs. The plain build runs this.
        QSKIP("The confined helper's end cannot be awaited under AddressSanitizer.");
#endif
        const QStringList writable = unitSetting(QStringLiteral("ReadWritePaths"));
        QVERIFY2(writable.contains(QStringLiteral("-/home")), qPrintable(writable.join(' ')));
        QList<int> kept;
        for (const QString& name : unitSetting(QStringLiteral("CapabilityBoundingSet"))) {
            QVERIFY2(capabilityNumber(name) >= 0, qPrintable(name));
            kept.append(capabilityNumber(name));
        }
        QVERIFY(!kept.isEmpty());

        // The other user is signed in at the console and is the caller.
        const uid_t consoleUid = testsupport::unprivilegedUid();
        const QString homes = m_dir.filePath(QStringLiteral("homes"));
        const QString home = homes + QStringLiteral("/bvconsole");
        testsupport::makeFolder(home + QStringLiteral("/Volume"));
        QCOMPARE(::mount("tmpfs", QFile::encodeName(home + QStringLiteral("/Volume")).constData(), "tmpfs", 0,
                         "mode=0755,size=1m"),
                 0);
        testsupport::writeFile(home + QStringLiteral("/doomed.txt"), "x");
        testsupport::writeFile(home + QStringLiteral("/Documents/trashed.txt"), "x");
        testsupport::writeFile(home + QStringLiteral("/Library/Containers/com.victim/.com.apple.containermanagerd.metadata.plist"), "x");
        testsupport::writeFile(home + QStringLiteral("/Library/Containers/com.victim/Data/cache"), "x");
        testsupport::writeFile(home + QStringLiteral("/Volume/item.txt"), "x");
        testsupport::chownTree(home, consoleUid);
        for (const char* path : {"", "/Documents", "/Library", "/Library/Containers"})
            ::chmod(QFile::encodeName(home + QLatin1String(path)).constData(), 0700);
        testsupport::openToEveryone(m_client);

        const QString socketPath = m_dir.filePath(QStringLiteral("confined.sock"));
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::chmod(native.constData(), 0666), 0);
        QCOMPARE(::listen(listening, 8), 0);

        QProcess helper;
        m_helperLog = m_dir.filePath(QStringLiteral("confined.log"));
        helper.setStandardErrorFile(m_helperLog);
        QProcessEnvironment environment = m_polkit.environment();
        environment.insert(QStringLiteral("LISTEN_FDS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BV_CONSOLE_USER_SHIM_PATH));
        environment.insert(QStringLiteral("BV_TEST_CONSOLE_UID"), QString::number(consoleUid));
        environment.insert(QStringLiteral("BV_TEST_CONSOLE_HOME"), QStringLiteral("/home/bvconsole"));
        helper.setProcessEnvironment(environment);
        const QList<QByteArray> points = mountPoints();
        const QByteArray homesPath = QFile::encodeName(homes);
        helper.setChildProcessModifier([listening, kept, points, homesPath] {
            ::dup2(listening, 3);
            // The unit's file system: /home is the test's folder of homes, and nothing else is writable.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(homesPath.constData(), "/home", nullptr, MS_BIND | MS_REC, nullptr) != 0)
                ::_exit(2);
            for (const QByteArray& point : points) {
                if (point != "/proc" && point != "/home" && !point.startsWith("/home/"))
                    ::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
            }
            for (int capability = 0; capability <= 63; ++capability) {
                if (!kept.contains(capability))
                    ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
            }
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                ::setresgid(testsigning::installGroup, testsigning::installGroup, testsigning::installGroup) != 0)
                ::_exit(2);
        });
        helper.start(QStringLiteral("/bin/sh"), {"-c", "export LISTEN_PID=$$; exec \"$0\" \"$@\"", m_signedHelper});
        QVERIFY(helper.waitForStarted());
        ::close(listening);

        const auto remove = [&](const QString& item, const QString& mode) {
            QProcess caller;
            runAsOtherUser(caller);
            caller.start(m_client, {socketPath, QStringLiteral("remove"), item, mode});
            caller.waitForFinished(30000);
            return QString::fromUtf8(caller.readAllStandardOutput()).trimmed();
        };
        const auto holder = startHolder(m_client, socketPath);
        QVERIFY(holder);
        QCOMPARE(remove(QStringLiteral("/home/bvconsole/doomed.txt"), "deleteImmediately"),
                 QStringLiteral("1 Removed permanently."));
        QCOMPARE(remove(QStringLiteral("/home/bvconsole/Documents/trashed.txt"), "moveToTrash"),
                 QStringLiteral("1 Moved to Trash."));
        QCOMPARE(remove(QStringLiteral("/home/bvconsole/Library/Containers/com.victim/Data/cache"), "moveToTrash"),
                 QStringLiteral("1 Removed protected container directly."));
        QCOMPARE(remove(QStringLiteral("/home/bvconsole/Volume/item.txt"), "moveToTrash"),
                 QStringLiteral("1 Moved to Trash."));
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
        QVERIFY2(endsWithStatusZero(helper), qPrintable(helperLog()));
        const bool onTheVolume =
            QFileInfo::exists(home + QStringLiteral("/Volume/.Trash-%1/files/item.txt").arg(consoleUid));
        ::umount(QFile::encodeName(home + QStringLiteral("/Volume")).constData());
        QVERIFY(onTheVolume);

        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/doomed.txt")));
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/.local/share/Trash/files/trashed.txt")));
        // The Trash folders the helper made are the user's own, made as the user.
        for (const char* folder : {"/.local", "/.local/share", "/.local/share/Trash", "/.local/share/Trash/files"})
            QCOMPARE(QFileInfo(home + QLatin1String(folder)).ownerId(), consoleUid);
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Library/Containers/com.victim/Data/cache")));
    }

    // The caller writes its whole request and only then runs the signed program, which keeps its pid;
    // the helper is held stopped until then, so that its check sees the signed program.
    void writeThenExecCallerIsRefused() {
        const QString item = m_dir.filePath(QStringLiteral("written/item.txt"));
        testsupport::writeFile(item, "x");
        const QString frameFile = m_dir.filePath(QStringLiteral("written/frame"));
        testsupport::writeFile(
            frameFile,
            XpcFrame::encode(
                {{"id", 1},
                 {"selector", PrivilegedFileRemovalXPCProtocol::removeItemSelector},
                 {"arguments", QVariantMap{{"path", item}, {"deletionModeRawValue", "deleteImmediately"}}}}));
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        const pid_t helperPid = pid_t(helper->processId());
        QCOMPARE(::kill(helperPid, SIGSTOP), 0);
        QProcess caller;
        caller.start(QStringLiteral(BV_WRITE_THEN_EXEC_CALLER_PATH),
                     {socket, frameFile, m_client, socket, QStringLiteral("inherited"), QStringLiteral("3")});
        const qint64 callerPid = caller.processId();
        const std::optional<QString> running = readLine(caller);
        QCOMPARE(::kill(helperPid, SIGCONT), 0);
        QCOMPARE(running, std::optional<QString>(QStringLiteral("running")));
        QCOMPARE(readLine(caller), std::optional<QString>(QStringLiteral("hung up")));
        QVERIFY(caller.waitForFinished());
        QVERIFY(QFileInfo::exists(item));
        QVERIFY(m_polkit.checks().isEmpty());
        // The kernel recorded the caller's own group at connect(), not the installed program's.
        QVERIFY2(helperLog().contains(QStringLiteral("Refused a connection of process %1 (uid 0): \"Process %1 "
                                                     "is not a Brivane Virur installed as the helper needs")
                                          .arg(callerPid)),
                 qPrintable(helperLog()));
        // The same request from a client that waits for the helper is served.
        QCOMPARE(runClient(m_client, socket, {"remove", item, "deleteImmediately"}).output,
                 QStringLiteral("1 Removed permanently."));
        QVERIFY(endsWithStatusZero(*helper));
    }

    // A tracer could make a checked caller send what it likes: refused when the caller connects traced,
    // and when it is traced later, at its next request.
    void tracedCallerIsRefused_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("traced when it connects") << "later";
        QTest::newRow("traced after it was accepted") << "hold";
    }
    void tracedCallerIsRefused() {
        QFETCH(QString, mode);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QProcess caller;
        // The caller may end while still traced, and LeakSanitizer, when built in, fails a process that
        // ends under a tracer.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        caller.setProcessEnvironment(environment);
        caller.start(m_client, {socket, mode});
        QVERIFY(caller.waitForStarted());
        QCOMPARE(readLine(caller), std::optional<QString>(mode == "later" ? "waiting" : ownUserName()));
        const QString refusal = QStringLiteral("Process %1 is traced by process").arg(caller.processId());
        {
            // The caller's end reaches this test only once the tracer lets go, and the event loop would
            // wait for it: no events are processed while it is traced.
            const testsupport::Tracer tracer(pid_t(caller.processId()));
            QVERIFY(tracer.isAttached());
            caller.write("\n");
            QVERIFY(caller.waitForBytesWritten());
            for (int i = 0; i < 300 && !helperLog().contains(refusal); ++i)
                QThread::msleep(50);
        }
        QVERIFY2(helperLog().contains(refusal), qPrintable(helperLog()));
        QVERIFY(caller.waitForFinished(30000));
        QCOMPARE(caller.exitCode(), 3);
        if (mode == QLatin1String("later"))
            QVERIFY(stillRunning(*helper)); // refused, so never counted
        helper->kill();
        helper->waitForFinished();
    }

    // Another user's caller that any process of that user could attach to is refused; made non-dumpable,
    // as the application makes itself, it is served.
    void dumpableCallerOfAnotherUserIsRefused_data() {
        QTest::addColumn<bool>("dumpable");
        QTest::newRow("dumpable") << true;
        QTest::newRow("not dumpable") << false;
    }
    void dumpableCallerOfAnotherUserIsRefused() {
        QFETCH(bool, dumpable);
        testsupport::openToEveryone(m_client);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (dumpable)
            environment.insert(QStringLiteral("BV_TEST_STAY_DUMPABLE"), QStringLiteral("1"));
        QProcess caller;
        caller.setProcessEnvironment(environment);
        runAsOtherUser(caller);
        caller.start(m_client, {socket, QStringLiteral("validate")});
        QVERIFY(caller.waitForFinished(30000));
        QCOMPARE(caller.exitCode(), dumpable ? 3 : 0);
        QCOMPARE(QString::fromUtf8(caller.readAllStandardOutput()).trimmed(),
                 dumpable ? QString() : QStringLiteral("root"));
        if (dumpable)
            QVERIFY2(helperLog().contains(QStringLiteral("can be traced by other processes of its user")),
                     qPrintable(helperLog()));
        helper->kill();
        helper->waitForFinished();
    }

    // Another account opens 1,100 connections with a signed caller, under a low descriptor limit of the
    // helper's; meanwhile this user's requests are served, and the helper holds few threads and
    // descriptors and does not spin.
    void floodByAnotherUserStopsNoOtherRequest() {
        testsupport::openToEveryone(m_client);
        const QString item = m_dir.filePath(QStringLiteral("flood/item.txt"));
        testsupport::writeFile(item, "x");
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket, 64);
        QVERIFY(helper);
        QProcess flooder;
        runAsOtherUser(flooder);
        flooder.start(m_client, {socket, QStringLiteral("flood"), QStringLiteral("1100")});
        QVERIFY(flooder.waitForStarted());
        const std::optional<QString> flooded = readLine(flooder);
        QVERIFY(flooded && flooded->startsWith(QStringLiteral("flooded")));

        const qint64 ticksBefore = processorTicks(helper->processId());
        QElapsedTimer elapsed;
        elapsed.start();
        const ClientResult validated = runClient(m_client, socket, {QStringLiteral("validate")});
        QCOMPARE(validated.exitCode, 0);
        QCOMPARE(validated.output, QStringLiteral("root"));
        QCOMPARE(runClient(m_client, socket, {"remove", item, "deleteImmediately"}).output,
                 QStringLiteral("1 Removed permanently."));
        const std::optional<QString> ready = readLine(flooder);
        QVERIFY(ready && ready->startsWith(QStringLiteral("ready ")));
        const int readyCount = ready->mid(6).toInt();
        QVERIFY2(readyCount > 0 && readyCount <= 8, qPrintable(*ready));

        const qint64 threads = statusField(helper->processId(), "Threads");
        const qsizetype descriptors =
            QDir(QStringLiteral("/proc/%1/fd").arg(helper->processId())).entryList(QDir::System).size();
        const auto secondsSince = [&](qint64 ticks) {
            return double(processorTicks(helper->processId()) - ticks) / double(::sysconf(_SC_CLK_TCK));
        };
        const double seconds = secondsSince(ticksBefore);
        const double served = double(elapsed.elapsed()) / 1000.0;
        // With the flood held open and nothing else asked, a helper that spins takes a whole core; one
        // that waits takes next to nothing, however slow the build.
        const qint64 ticksQuiet = processorTicks(helper->processId());
        QThread::sleep(1);
        const double quietSeconds = secondsSince(ticksQuiet);
        qInfo("during the flood (%s): %d of its connections ready, the helper at %lld threads, %lld "
              "descriptors, %.2f s of processor time in %.2f s, then %.2f s in 1 s without requests",
              qPrintable(*flooded), readyCount, threads, qint64(descriptors), seconds, served, quietSeconds);
        QVERIFY2(threads > 0 && threads <= 40, qPrintable(QString::number(threads)));
        QVERIFY2(descriptors <= 48, qPrintable(QString::number(descriptors)));
        QVERIFY2(quietSeconds < 0.5, qPrintable(QString::number(quietSeconds)));
        QVERIFY(helperLog().contains(QStringLiteral("Too many connections of this user are open.")));
        flooder.closeWriteChannel();
        QVERIFY(flooder.waitForFinished(30000));
        helper->kill();
        helper->waitForFinished();
    }

    // A signed program running code of the caller's own: the library is the caller's (not root's), loaded
    // the way Qt loads a plugin from a folder the user names, into the application's own memory, which
    // the connector speaks for: refused. The loader ignores LD_PRELOAD, LD_LIBRARY_PATH and LD_AUDIT in
    // the installed, set-group-id program (conda and CUDA set them for every program): a caller with them
    // set is served.
    void callerLibraries_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("served");
        QTest::newRow("loaded by the application as a plugin") << "BV_TEST_LOAD_LIBRARY" << false;
        QTest::newRow("LD_LIBRARY_PATH") << "LD_LIBRARY_PATH" << true;
        QTest::newRow("LD_PRELOAD") << "LD_PRELOAD" << true;
        QTest::newRow("LD_AUDIT") << "LD_AUDIT" << true;
    }
    void callerLibraries() {
        QFETCH(QString, variable);
        QFETCH(bool, served);
        const QString library = callerLibrary();
        const QString item = m_dir.filePath(QStringLiteral("preload/item.txt"));
        testsupport::writeFile(item, "x");

        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(variable, variable == QLatin1String("LD_LIBRARY_PATH") ? QFileInfo(library).path()
                                                                                 : library);
        const ClientResult result = runClient(m_client, socket, {"remove", item, "deleteImmediately"}, environment);
        QCOMPARE(QFileInfo::exists(item), !served);
        QCOMPARE(m_polkit.checks().size(), served ? 1 : 0);
        if (served) {
            QCOMPARE(result.output, QStringLiteral("1 Removed permanently."));
            QVERIFY(endsWithStatusZero(*helper));
            return;
        }
        QCOMPARE(result.exitCode, 3);
        const QString reason = QStringLiteral("Process %1 runs code from %2,").arg(result.pid).arg(library);
        QVERIFY2(helperLog().contains(reason), qPrintable(helperLog()));
        // The same client on its own is served.
        QCOMPARE(runClient(m_client, socket, {"remove", item, "deleteImmediately"}).output,
                 QStringLiteral("1 Removed permanently."));
        QVERIFY(endsWithStatusZero(*helper));
    }

    // A build that is not installed set-group-id, signed or not, is refused with a sentence that says so,
    // which the client reads too.
    void uninstalledBuildIsRefusedWithASentence() {
        const QString plain = m_dir.filePath(QStringLiteral("signed/plain-client"));
        QVERIFY(testsigning::copyExecutable(m_client, plain));
        QFile::remove(plain + QStringLiteral(".sig"));
        QVERIFY(QFile::copy(m_client + QStringLiteral(".sig"), plain + QStringLiteral(".sig")));
        const QString item = m_dir.filePath(QStringLiteral("plain/item.txt"));
        testsupport::writeFile(item, "x");
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QProcess client;
        client.start(plain, {socket, QStringLiteral("remove"), item, QStringLiteral("deleteImmediately")});
        const qint64 pid = client.processId();
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitCode(), 3);
        QVERIFY(QFileInfo::exists(item));
        const QString sentence = QStringLiteral("is not a Brivane Virur installed as the helper needs: the program "
                                                "must be installed set-group-id to the group 4000322 (owner root, "
                                                "mode 2755), as the README's install steps do, and the helper "
                                                "serves no other build.");
        const QString refusal =
            QStringLiteral("Refused a connection of process %1 (uid 0): \"Process %1 ").arg(pid) +
            sentence;
        QVERIFY2(helperLog().contains(refusal), qPrintable(helperLog() + QStringLiteral("\nexpected: ") + refusal));
        const QString told = QString::fromUtf8(client.readAllStandardError());
        QVERIFY2(told.contains(QStringLiteral("The helper refused this connection: Process %1 ").arg(pid) + sentence),
                 qPrintable(told));
        QVERIFY(stillRunning(*helper));
        helper->kill();
        helper->waitForFinished();
    }

    // The first attack: an unprivileged process starts the installed caller under PTRACE_TRACEME, opens
    // its memory at the exec stop, detaches, and rewrites the path the caller then asks to remove. The
    // kernel ran that exec without the group, so the helper refuses the connection.
    void callerStartedUnderTraceMeIsRefused() {
        const QString victim = m_dir.filePath(QStringLiteral("victim/Victim.app"));
        testsupport::writeFile(victim + QStringLiteral("/Contents/Info.plist"), "x");
        testsupport::openToEveryone(m_client);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QProcess attacker;
        runAsOtherUser(attacker);
        attacker.start(QStringLiteral(BV_MEMORY_WRITER_PATH), {"traceme", victim, m_client, socket, m_dir.filePath(QStringLiteral("bait"))});
        QVERIFY(attacker.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(attacker.readAllStandardOutput()).trimmed().split('\n');
        QCOMPARE(lines, QStringList({"opened", "rewritten", "hung up"}));
        QVERIFY(QFileInfo::exists(victim));
        QVERIFY(m_polkit.checks().isEmpty());
        QVERIFY2(helperLog().contains(QStringLiteral("is not a Brivane Virur installed as the helper needs")),
                 qPrintable(helperLog()));
        QVERIFY(!helperLog().contains(QStringLiteral("Accepted")));
        helper->kill();
        helper->waitForFinished();
    }

    // The second attack, 20 times: a process that is not the caller's parent opens the installed caller's
    // memory as early as it can, from before its exec, and writes through every descriptor it got. Those
    // opened before the exec reach only the image the exec replaced, and from the exec on the kernel
    // refuses: the caller asks for its own path, which does not exist, and nothing is removed.
    void memoryOfTheInstalledCallerCannotBeWritten() {
        const QString victim = m_dir.filePath(QStringLiteral("watched/Victim.app"));
        testsupport::writeFile(victim + QStringLiteral("/Contents/Info.plist"), "x");
        testsupport::openToEveryone(m_client);
        QString socket;
        // The installed caller runs as the other user, who is signed in at the console here.
        const auto helper = startHelper(m_signedHelper, &socket, 0, testsupport::unprivilegedUid());
        QVERIFY(helper);
        const auto holder = startHolder(m_client, socket); // keeps the helper running across the runs
        QVERIFY(holder);
        int openedEarly = 0;
        for (int run = 0; run < 20; ++run) {
            QProcess attacker;
            runAsOtherUser(attacker);
            attacker.start(QStringLiteral(BV_MEMORY_WRITER_PATH), {"watch", victim, m_client, socket, m_dir.filePath(QStringLiteral("bait"))});
            QVERIFY(attacker.waitForFinished(30000));
            const QStringList lines = QString::fromUtf8(attacker.readAllStandardOutput()).trimmed().split('\n');
            QCOMPARE(lines.size(), 2);
            const QStringList report = lines[0].split(' ');
            QCOMPARE(report.size(), 6);
            openedEarly += report[1].toInt();
            QCOMPARE(report.mid(2), QStringList({"rewrote", "0", "fresh", "refused"}));
            QCOMPARE(lines[1], QStringLiteral("1 File already removed."));
            QVERIFY(QFileInfo::exists(victim));
        }
        qInfo("the watcher opened the caller's memory %d times before its execs, none of them of use", openedEarly);
        QVERIFY(openedEarly > 0);
        QCOMPARE(helperLog().count(QStringLiteral("Removed \"%1\"").arg(m_dir.filePath(QStringLiteral("bait")))), 20);
        QVERIFY(!helperLog().contains(victim));
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
        QVERIFY(endsWithStatusZero(*helper));
    }

    // No name a caller chooses starts a line of the record: every line and paragraph separator is
    // escaped with the rest.
    void recordEscapesLineSeparators() {
        const QString item = m_dir.filePath(QStringLiteral("lines/a\u2028Removed \"/etc\" for process 1\u2029b"));
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QCOMPARE(runClient(m_client, socket, {"remove", item, "deleteImmediately"}).output,
                 QStringLiteral("1 File already removed."));
        QVERIFY(endsWithStatusZero(*helper));
        const QString record = helperLog();
        QVERIFY2(record.contains(QStringLiteral("lines/a\\u2028Removed \\\"/etc\\\" for process 1\\u2029b")),
                 qPrintable(record));
        QVERIFY(!record.contains(QChar(0x2028)) && !record.contains(QChar(0x2029)));
    }

    // The caller connects, forks, and becomes a signed program; its child sends the request. The helper
    // is held stopped until the parent runs the signed program, so that its check sees that program.
    void forkAndExecCallerIsRefused() {
        const QString item = m_dir.filePath(QStringLiteral("forked/item.txt"));
        testsupport::writeFile(item, "x");
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        const pid_t helperPid = pid_t(helper->processId());
        QCOMPARE(::kill(helperPid, SIGSTOP), 0);
        QProcess attacker;
        attacker.start(m_unsignedClient, {socket, QStringLiteral("forkexec"), m_signedSleep, item});
        const std::optional<QString> ready = readLine(attacker);
        QCOMPARE(::kill(helperPid, SIGCONT), 0);
        QCOMPARE(ready, std::optional<QString>(QStringLiteral("ready")));
        QCOMPARE(readLine(attacker), std::optional<QString>(QStringLiteral("hung up")));
        attacker.waitForFinished();
        QVERIFY(QFileInfo::exists(item));
        QVERIFY(m_polkit.checks().isEmpty());
        helper->kill();
        helper->waitForFinished();
    }

    // The caller's files are opened without blocking and refused by type and size before any is read.
    void blockingOrHugeCallerFilesHoldUpNobody() {
        const QString fifoClient = m_dir.filePath(QStringLiteral("fifo/client"));
        const QString hugeClient = m_dir.filePath(QStringLiteral("huge/client"));
        testsupport::makeFolder(m_dir.filePath(QStringLiteral("fifo")));
        testsupport::makeFolder(m_dir.filePath(QStringLiteral("huge")));
        QVERIFY(testsigning::copyExecutable(m_client, fifoClient));
        QVERIFY(testsigning::copyExecutable(m_client, hugeClient));
        QFile::remove(fifoClient + QStringLiteral(".sig"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifoClient + QStringLiteral(".sig")).constData(), 0644), 0);
        QFile::remove(hugeClient + QStringLiteral(".sig"));
        QVERIFY(QFile::copy(m_client + QStringLiteral(".sig"), hugeClient + QStringLiteral(".sig")));
        QFile huge(hugeClient);
        QVERIFY(huge.resize(qint64(20) * 1024 * 1024 * 1024)); // sparse: trailing bytes an ELF ignores
        huge.close();

        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QProcess fifoCaller;
        QProcess hugeCaller;
        fifoCaller.start(fifoClient, {socket, QStringLiteral("validate")});
        hugeCaller.start(hugeClient, {socket, QStringLiteral("validate")});
        QVERIFY(fifoCaller.waitForStarted() && hugeCaller.waitForStarted());
        const ClientResult good = runClient(m_client, socket, {QStringLiteral("validate")});
        QCOMPARE(good.exitCode, 0);
        QCOMPARE(good.output, ownUserName());
        for (QProcess* refused : {&fifoCaller, &hugeCaller}) {
            QVERIFY(refused->waitForFinished(30000));
            QCOMPARE(refused->exitCode(), 3);
        }
        helper->kill();
        helper->waitForFinished();
        QFile::remove(hugeClient);
    }

    void refusedCallersLeaveTheHelperRunning() {
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        QCOMPARE(runClient(m_unsignedClient, socket, {QStringLiteral("validate")}).exitCode, 3);
        QVERIFY(stillRunning(*helper));
        QCOMPARE(runClient(m_otherKeyClient, socket, {QStringLiteral("validate")}).exitCode, 3);
        QVERIFY(stillRunning(*helper));
        // Refused connections were never counted: the first accepted one is the last one.
        QCOMPARE(runClient(m_client, socket, {QStringLiteral("validate")}).exitCode, 0);
        QVERIFY(endsWithStatusZero(*helper));
    }

    void unsignedHelperServesNobody() {
        QString socket;
        const auto helper = startHelper(m_unsignedHelper, &socket);
        QVERIFY(helper);
        QCOMPARE(runClient(m_unsignedClient, socket, {QStringLiteral("validate")}).exitCode, 3);
        QCOMPARE(runClient(m_client, socket, {QStringLiteral("validate")}).exitCode, 3);
        QVERIFY(stillRunning(*helper));
        helper->kill();
        helper->waitForFinished();
    }

    void secondDisconnectionEndsTheHelper() {
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        const auto first = startHolder(m_client, socket);
        const auto second = startHolder(m_client, socket);
        QVERIFY(first && second);

        first->closeWriteChannel();
        QVERIFY(first->waitForFinished());
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(stillRunning(*helper));
        second->write("\n");
        QCOMPARE(readLine(*second), std::optional<QString>(ownUserName()));

        second->closeWriteChannel();
        QVERIFY(second->waitForFinished());
        QVERIFY(endsWithStatusZero(*helper));
    }

    void adoptsTheSocketOfSocketActivation() {
        const QString path = m_dir.filePath(QStringLiteral("activated.sock"));
        const QString unused = m_dir.filePath(QStringLiteral("not-activated.sock"));
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(listening, 8), 0);

        // As systemd passes it: the socket as descriptor 3, LISTEN_FDS and the helper's own LISTEN_PID.
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = m_polkit.environment();
        environment.insert(QStringLiteral("LISTEN_FDS"), QStringLiteral("1"));
        helper.setProcessEnvironment(environment);
        helper.setChildProcessModifier([listening] {
            ::dup2(listening, 3);
            if (::setresgid(testsigning::installGroup, testsigning::installGroup, testsigning::installGroup) != 0)
                ::_exit(2);
        });
        helper.start(QStringLiteral("/bin/sh"),
                     {"-c", "export LISTEN_PID=$$; exec \"$0\" \"$@\"", m_signedHelper, "--listen", unused});
        QVERIFY(helper.waitForStarted());
        ::close(listening);

        const ClientResult result = runClient(m_client, path, {QStringLiteral("validate")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, ownUserName());
        QVERIFY(endsWithStatusZero(helper));
        QVERIFY(!QFileInfo::exists(unused));
    }

    void badFrameEndsOnlyItsConnection_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"oversized", "zero", "garbage", "array", "unknown selector",
                                 "selector without its colon", "path not a string", "no mode", "footprint not data"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void badFrameEndsOnlyItsConnection() {
        QFETCH(QString, kind);
        QString socket;
        const auto helper = startHelper(m_signedHelper, &socket);
        QVERIFY(helper);
        const auto holder = startHolder(m_client, socket);
        QVERIFY(holder);

        QCOMPARE(runClient(m_client, socket, {QStringLiteral("raw"), kind}).exitCode, 0);
        QVERIFY(stillRunning(*helper));
        holder->write("\n");
        QCOMPARE(readLine(*holder), std::optional<QString>(ownUserName()));

        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished());
        QVERIFY(endsWithStatusZero(*helper));
    }
};

BV_READ_ONLY_MACHINE_TEST_MAIN(HelperProcessTest)
#include "tst_HelperProcess.moc"
