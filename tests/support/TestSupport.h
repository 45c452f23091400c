#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

// Points HOME and the XDG folders at a fresh temporary folder before Qt reads them, so that no test
// touches the real home folder. Returns that folder.
QString isolateEnvironment();

// Writes bytes to path, creating the parent folders.
void writeFile(const QString& path, const QByteArray& bytes = {});
void makeFolder(const QString& path);

// An application bundle at path with the given Info.plist entries (XML unless binary is set).
void makeBundle(const QString& path, const QVariantMap& info, bool binary = false);

// Runs work in a forked child that has dropped to the unprivileged user "nobody" when the test runs
// as root, so that permission checks are real; returns what work returned, or none when the child
// failed. Paths the child must reach need to be open to other users (see openToEveryone).
std::optional<QByteArray> runUnprivileged(const std::function<QByteArray()>& work);
// Ends the threads of the background pool and of Qt's global pool, which a forked child would not have:
// its work would wait for them for ever, and a thread that was allocating or exiting at the fork leaves
// the child an allocator lock that nobody will release. Every helper here that forks calls it first.
void forgetBackgroundThreads();
uid_t unprivilegedUid();
// Like runUnprivileged, with the child's root folder changed to jail first: a removal test that sends
// "/" or "/etc" reaches only the jail's copies, never the machine's. Needs root; none otherwise.
std::optional<QByteArray> runJailed(const QString& jail, const std::function<QByteArray()>& work);
// A chain of depth folders path/d/d/…/d with a file at the bottom, deeper than any path may be
// written out, all owned by uid.
void makeDeepTree(const QString& path, int depth, uid_t uid);
// Gives path and everything below it to uid (symbolic links themselves, not their targets).
void chownTree(const QString& path, uid_t uid);
// Opens path and every folder above it for reading and traversal by other users.
void openToEveryone(const QString& path);

// A raw stream connection to the Unix-domain socket at path, for speaking the wire format by hand; -1 when
// it cannot connect.
int connectUnixSocket(const QString& path);

// The body of the next frame the peer sends on a raw connection, or none when it hangs up first, sends a
// bad length or sends nothing for timeoutMs.
std::optional<QByteArray> readFrameBody(int fd, int timeoutMs = 10000);
// Whether the next frame is the service's "ready" message, which a client waits for before it writes.
bool awaitReady(int fd);

// While it lives, a process of its own holds the advisory lock (flock) of the file at path, made when
// missing, as a second instance of the program stopped in the middle of a save does; the process ends,
// and so lets go, when this object goes.
class HeldLock {
public:
    explicit HeldLock(const QString& path);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool isHeld() const { return m_held; }

private:
    pid_t m_holder = -1;
    int m_release = -1;
    bool m_held = false;
};

// While it lives, a process of its own traces pid (attached with PTRACE_SEIZE, so pid keeps running);
// the tracer ends, and so lets go, when this object goes.
class Tracer {
public:
    explicit Tracer(pid_t pid);
    ~Tracer();
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;
    bool isAttached() const { return m_attached; }

private:
    pid_t m_tracer = -1;
    int m_release = -1;
    bool m_attached = false;
};

// Starts the helper program executable in environment with "--listen socket", its output forwarded (its
// standard error written to errorLog instead, when given); true once it runs and its socket exists
// (waited for up to 5 s).
bool startListening(QProcess& helper, const QString& executable, const QString& socket,
                    const QProcessEnvironment& environment, const QString& errorLog = {});

// A systemctl whose answers live in files of its folder, so that a test can change them between calls:
// "is-enabled" prints the file is-enabled; "enable"/"disable" wait while <verb>-waits is present and go
// is not (as pkexec waits for its password, here up to 20 s), then fail with the text of <verb>-error
// when present, else copy after-<verb> over is-enabled when present. Every call is appended to calls.
// Returns its path.
QString writeFakeSystemctl(const QString& folder);

// Root only, at the very start of main before any thread runs: forks, and continues in the child inside a
// private mount namespace where every mount of the machine is read-only except a fresh temporary folder
// (TMPDIR points at it, so QTemporaryDir uses it) and the folders given; the parent waits, removes that
// folder and leaves with the child's status. True when the child runs there; false when not root, or when
// the namespace cannot be made (the process then goes on where it is).
bool enterReadOnlyMachine(const QStringList& writableFolders);
// Whether this process may let code running as root remove things: it is not root, or it runs in the
// read-only machine above. A root test that removes anything skips otherwise.
bool mayRemoveAsRoot();

// The names of the accessible objects at or under root that report the focused state, in tree order.
QStringList focusedAccessibleNames(QWidget* root);
// What is wrong with the places Tab stops at from start on, until it comes back there: the stops that
// have no accessible name, and whether Shift+Tab stops at other places or in another order. Empty when
// nothing is.
QString tabStopFaults(QWidget* start);

// While it lives, this process may map only what it maps now plus headroom bytes more, so that a reader
// that would allocate without end fails at once instead of exhausting the machine.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(qint64 headroom) {
        QFile statm(QStringLiteral("/proc/self/statm"));
        const qint64 pages =
            statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(0).toLongLong() : 0;
        m_set = pages > 0 && ::getrlimit(RLIMIT_AS, &m_saved) == 0;
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + headroom);
        m_set = m_set && ::setrlimit(RLIMIT_AS, &lowered) == 0;
        QVERIFY(m_set);
    }
    ~AddressSpaceLimit() {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_saved);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit m_saved{};
    bool m_set = false;
};

// The growth of this process's peak resident memory (VmHWM) from the moment it was made: the peak is
// reset then, so that what earlier tests held does not hide what the code under test takes.
class PeakMemory {
public:
    PeakMemory() {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        QVERIFY(reset.open(QIODevice::WriteOnly) && reset.write("5") == 1);
        reset.close();
        m_start = read("VmRSS:");
        QVERIFY(m_start > 0);
    }
    qint64 growth() const { return read("VmHWM:") - m_start; }

private:
    // A field of /proc/self/status in bytes; -1 when it is missing.
    static qint64 read(const QByteArray& field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return -1;
    }
    qint64 m_start = 0;
};

} // namespace testsupport

// What every test program's main does once its process is ready: the environment isolated, then the test.
#define BV_RUN_TEST(TestObject)                                                                              \
    testsupport::isolateEnvironment();                                                                       \
    QApplication app(argc, argv);                                                                            \
    app.setAttribute(Qt::AA_Use96Dpi, true);                                                                 \
    TestObject test;                                                                                         \
    QTEST_SET_MAIN_SOURCE_PATH                                                                               \
    return QTest::qExec(&test, argc, argv);

// Like BV_TEST_MAIN, run as root inside the read-only machine of enterReadOnlyMachine, whose writable
// folders are a temporary one and the test's own folder (where a test may sign itself).
#define BV_READ_ONLY_MACHINE_TEST_MAIN(TestObject)                                                           \
    int main(int argc, char** argv) {                                                                        \
        testsupport::enterReadOnlyMachine(                                                                   \
            {QString::fromLocal8Bit(argv[0]).section(QLatin1Char('/'), 0, -2)});                             \
        BV_RUN_TEST(TestObject)                                                                              \
    }

// Like QTEST_MAIN, with the environment isolated first.
#define BV_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char** argv) {                                                                        \
        BV_RUN_TEST(TestObject)                                                                              \
    }
