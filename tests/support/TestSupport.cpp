/*
 * Helpers that the test programs share. They isolate the environment, build files, folders and
 * bundles, and run work in forked children that have dropped to "nobody" and may be chrooted; each
 * child passes back what work returned through a pipe. HeldLock and Tracer rest on one holder
 * child that reports success over one pipe and waits for the other to close. Raw socket helpers
 * read the wire frames. enterReadOnlyMachine must run first in main, before any thread starts. It
 * sets readOnlyMachine, which mayRemoveAsRoot reads, and every helper that forks calls
 * forgetBackgroundThreads first.
 */
#include "TestSupport.h"

#include "XmlPropertyList.h"
#include "platform/BackgroundPool.h"
#include "platform/PropertyList.h"
#include "platform/xpc/XpcFrame.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

QString isolateEnvironment() {
    // Static, so the folder lives until the process exits and a repeated call returns the same
    // base instead of making a new one.
    static QTemporaryDir root;
    const QString base = root.path();
    const auto set = [&](const char* name, const QString& sub) {
        const QString path = base + sub;
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    };
    set("HOME", QStringLiteral("/home"));
    set("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
    set("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
    set("XDG_CACHE_HOME", QStringLiteral("/home/.cache"));
    set("XDG_RUNTIME_DIR", QStringLiteral("/runtime"));
    // The XDG base directory rules want the runtime folder open to its owner only; mkpath made it
    // with the default mode.
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    return base;
}

void makeFolder(const QString& path) {
    // On failure QVERIFY2 records the failure and returns from this function only, so the caller
    // goes on.
    QVERIFY2(QDir().mkpath(path), qPrintable(path));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // A failed mkpath is not checked here; the open below then fails and reports the path.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

void makeBundle(const QString& path, const QVariantMap& info, bool binary) {
    const QByteArray bytes = binary ? PropertyList::writeBinary(info) : testsupport::xmlPropertyList(info);
    QVERIFY(!bytes.isEmpty());
    writeFile(path + QStringLiteral("/Contents/Info.plist"), bytes);
}

void forgetBackgroundThreads() {
    backgroundPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

uid_t unprivilegedUid() {
    const passwd* nobody = getpwnam("nobody");
    // 65534 is the fallback when the user database has no "nobody" entry.
    return nobody ? nobody->pw_uid : 65534;
}

namespace {

// The child sends its answer through the pipe and ends with 0. It ends with 2 when chroot or the
// drop fails and with 3 when a write fails. The parent reads to end of file before waitpid, so a
// child writing more than the pipe holds is never left blocked.
std::optional<QByteArray> runInChild(const QString& jail, const std::function<QByteArray()>& work) {
    forgetBackgroundThreads();
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        close(fds[0]);
        // chroot comes before the drop because only root may call it, and chdir("/") keeps the
        // working folder from staying outside the jail.
        if (!jail.isEmpty() && (chroot(QFile::encodeName(jail).constData()) != 0 || chdir("/") != 0))
            _exit(2);
        if (geteuid() == 0) {
            const uid_t uid = unprivilegedUid();
            // Order matters: groups and gid must go while still root, since after setuid the
            // process can no longer change them. The uid is used as the gid as well.
            if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
                _exit(2);
        }
        const QByteArray bytes = work();
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = write(fds[1], bytes.constData() + written, size_t(bytes.size() - written));
            if (n <= 0)
                _exit(3);
            written += n;
        }
        _exit(0);
    }
    // The parent must close its write end, or the read loop below would never see end of file.
    close(fds[1]);
    QByteArray result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A nonzero status or a death by signal gives none, even if some bytes arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

} // namespace

std::optional<QByteArray> runUnprivileged(const std::function<QByteArray()>& work) {
    return runInChild(QString(), work);
}

std::optional<QByteArray> runJailed(const QString& jail, const std::function<QByteArray()>& work) {
    // chroot needs root, so without it there is no run at all.
    if (geteuid() != 0)
        return std::nullopt;
    return runInChild(jail, work);
}

void makeDeepTree(const QString& path, int depth, uid_t uid) {
    makeFolder(path);
    // Only root can give files away; anyone else keeps them.
    const auto give = [uid](int fd) { return geteuid() != 0 || fchown(fd, uid, uid) == 0; };
    // Each level is made and opened relative to the one above it, so no call ever needs the full
    // path, which would be too long to write out.
    int current = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(current >= 0);
    for (int i = 0; i < depth; ++i) {
        const bool made = mkdirat(current, "d", 0755) == 0;
        const int next = openat(current, "d", O_RDONLY | O_DIRECTORY);
        // Each folder, starting with path itself, is given away once its child "d" exists and has
        // been opened; the deepest folder and the file are given after the loop.
        const bool given = give(current);
        close(current);
        current = next;
        QVERIFY(made && given && current >= 0);
    }
    const int file = openat(current, "bottom", O_WRONLY | O_CREAT, 0644);
    const bool given = file >= 0 && give(file) && give(current);
    close(file);
    close(current);
    QVERIFY(given);
}

void chownTree(const QString& path, uid_t uid) {
    QVERIFY2(::lchown(QFile::encodeName(path).constData(), uid, uid) == 0, qPrintable(path));
    if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink())
        return;
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        chownTree(path + QLatin1Char('/') + entry, uid);
}

void openToEveryone(const QString& path) {
    QString current = path;
    // Climbs one parent per step until "/" or, for a relative path, "."; for "a/b" the steps are
    // "a/b", then "a", then ".", where it stops.
    while (!current.isEmpty() && current != QStringLiteral("/")) {
        struct stat st;
        const QByteArray native = QFile::encodeName(current);
        if (::stat(native.constData(), &st) == 0)
            ::chmod(native.constData(), (st.st_mode & 07777) | (S_ISDIR(st.st_mode) ? 0755 : 0644));
        current = QFileInfo(current).path();
        if (current == QStringLiteral("."))
            break;
    }
}

int connectUnixSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The address is zero-filled first, so a path shorter than sun_path stays NUL-terminated.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> readFrameBody(int fd, int timeoutMs) {
    // The timeout applies to each wait for data, not to the whole read; recv returning 0 means the
    // peer hung up.
    const auto readExactly = [fd, timeoutMs](char* buffer, size_t length) {
        size_t done = 0;
        while (done < length) {
            pollfd poller{fd, POLLIN, 0};
            if (::poll(&poller, 1, timeoutMs) <= 0)
                return false;
            const ssize_t n = ::recv(fd, buffer + done, length - done, 0);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    };
    char header[XpcFrame::headerLength];
    if (!readExactly(header, sizeof header))
        return std::nullopt;
    // XpcFrame decides which lengths are acceptable; none from it ends the read before any body is
    // allocated.
    const std::optional<quint32> length = XpcFrame::bodyLength(header);
    if (!length)
        return std::nullopt;
    QByteArray body(qsizetype(*length), Qt::Uninitialized);
    if (!readExactly(body.data(), *length))
        return std::nullopt;
    return body;
}

bool awaitReady(int fd) {
    const std::optional<QByteArray> body = readFrameBody(fd);
    const std::optional<QVariantMap> message = body ? XpcFrame::decodeBody(*body) : std::nullopt;
    // Exact map equality: an extra key or a "ready" of false both count as not ready.
    return message && *message == QVariantMap{{QStringLiteral("ready"), true}};
}

namespace {

struct Holder {
    pid_t pid = -1;
    int release = -1; // closing it ends the child
    bool ready = false;
};

// A child that runs setUp, reports whether it succeeded and then waits until the parent closes the
// release end. setUp may make only calls that are safe after fork in a threaded process.
template <typename SetUp> Holder startHolder(const SetUp& setUp) {
    Holder holder;
    int ready[2];
    int release[2];
    // O_CLOEXEC keeps programs that the test later starts from inheriting these ends and holding
    // the pipes open.
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return holder;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return holder;
    }
    holder.pid = ::fork();
    if (holder.pid == 0) {
        // Its own copy of the release end would keep the pipe open.
        ::close(release[1]);
        // Success travels as one byte, 1 or 0.
        const char ok = setUp() ? 1 : 0;
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &ok, 1);
        char byte;
        // Blocks until the parent closes its release end, which gives end of file; an interrupted
        // read is retried.
        while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    // When fork fails, pid is -1 and the check below leaves ready false; the release end is still
    // kept for stopHolder to close.
    holder.release = release[1];
    char ok = 0;
    // If the child dies before writing, read returns 0 and the holder is not ready.
    holder.ready = holder.pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
    return holder;
}

// The release end must be closed before waiting, because the child blocks until it sees end of
// file.
void stopHolder(pid_t pid, int release) {
    if (release >= 0)
        ::close(release);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
}

} // namespace

HeldLock::HeldLock(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const Holder holder = startHolder([&] {
        // The descriptor stays open in the child while it waits, so the lock is held until that
        // child exits.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    });
    m_holder = holder.pid;
    m_release = holder.release;
    m_held = holder.ready;
}

HeldLock::~HeldLock() {
    stopHolder(m_holder, m_release);
}

Tracer::Tracer(pid_t pid) {
    // The holder child is the tracer, so its exit at stopHolder ends the trace.
    const Holder holder = startHolder([pid] { return ::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0; });
    m_tracer = holder.pid;
    m_release = holder.release;
    m_attached = holder.ready;
}

Tracer::~Tracer() {
    stopHolder(m_tracer, m_release);
}

bool startListening(QProcess& helper, const QString& executable, const QString& socket,
                    const QProcessEnvironment& environment, const QString& errorLog) {
    helper.setProcessChannelMode(errorLog.isEmpty() ? QProcess::ForwardedChannels
                                                    : QProcess::ForwardedOutputChannel);
    if (!errorLog.isEmpty())
        helper.setStandardErrorFile(errorLog);
    helper.setProcessEnvironment(environment);
    helper.start(executable, {QStringLiteral("--listen"), socket});
    if (!helper.waitForStarted())
        return false;
    // 200 polls of 25 ms give the 5 s limit.
    for (int i = 0; i < 200 && !QFileInfo::exists(socket); ++i)
        QThread::msleep(25);
    return QFileInfo::exists(socket);
}

QString writeFakeSystemctl(const QString& folder) {
    const QString path = folder + QStringLiteral("/systemctl");
    // The loop runs at most 400 times at 0.05 s, about 20 s; a verb other than the three ends with
    // status 1.
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "d='%1'\n"
                       "echo \"$@\" >> \"$d/calls\"\n"
                       "case \"$1\" in\n"
                       "is-enabled) cat \"$d/is-enabled\"; exit 0 ;;\n"
                       "enable|disable)\n"
                       "  i=0\n"
                       "  while [ -f \"$d/$1-waits\" ] && [ ! -e \"$d/go\" ] && [ $i -lt 400 ]; do\n"
                       "    sleep 0.05; i=$((i+1))\n"
                       "  done\n"
                       "  if [ -f \"$d/$1-error\" ]; then cat \"$d/$1-error\" >&2; exit 1; fi\n"
                       "  if [ -f \"$d/after-$1\" ]; then cp \"$d/after-$1\" \"$d/is-enabled\"; fi\n"
                       "  exit 0 ;;\n"
                       "esac\n"
                       "exit 1\n")
            .arg(folder);
    writeFile(path, script.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

namespace {

// Set only by a successful enterReadOnlyMachine; mayRemoveAsRoot reads it.
bool readOnlyMachine = false;

// The mount points of this process, octal escapes decoded.
QList<QByteArray> mountPoints() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> points;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray field = line.split(' ').value(4);
        QByteArray point;
        for (qsizetype i = 0; i < field.size(); ++i) {
            // Octal escapes are undone: "/mnt/a\040b" becomes "/mnt/a b".
            if (field[i] == '\\' && i + 3 < field.size()) {
                point.append(char(field.mid(i + 1, 3).toInt(nullptr, 8)));
                i += 3;
            } else {
                point.append(field[i]);
            }
        }
        if (!point.isEmpty())
            points.append(point);
    }
    return points;
}

} // namespace

bool enterReadOnlyMachine(const QStringList& writableFolders) {
    if (geteuid() != 0)
        return false;
    // mkdtemp replaces the X's in place, so folder then holds the real name for rmdir and mount.
    char folder[] = "/tmp/bv-readonly-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const pid_t child = fork();
    if (child < 0) {
        rmdir(folder);
        return false;
    }
    // The parent never returns to main: it waits for the child, removes the folder and leaves. A
    // child killed by a signal maps to 128 plus the signal number, so signal 9 gives 137.
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        rmdir(folder);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    // Folders bound onto themselves are mounts of their own, which the read-only remounts below leave
    // writable; the temporary folder is a fresh file system that goes with the namespace.
    bool made = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QList<QByteArray> writable;
    for (const QString& path : writableFolders) {
        // The canonical path matches the mountinfo entry byte for byte; a missing folder gives an
        // empty path, and the namespace then fails.
        const QByteArray native = QFile::encodeName(QFileInfo(path).canonicalFilePath());
        made = made && !native.isEmpty() &&
               mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) == 0;
        writable.append(native);
    }
    if (made) {
        for (const QByteArray& point : mountPoints()) {
            // The bound folders are skipped by exact match only, so mounts nested below them are
            // still made read-only.
            if (writable.contains(point) || point == "/proc")
                continue;
            const int result =
                mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
            // The machine's root must be read-only; a mount that refuses is left as the rest demand.
            if (point == "/")
                made = made && result == 0;
        }
    }
    // The tmpfs is mounted after the mount points were read, so the read-only pass never touched
    // it.
    made = made && mount("tmpfs", folder, "tmpfs", 0, "mode=0755") == 0;
    if (!made) {
        // The tests run on, and those that would remove as root skip (mayRemoveAsRoot).
        std::fprintf(stderr, "The read-only mount namespace cannot be made: %s\n", std::strerror(errno));
        return false;
    }
    // QTemporaryDir takes its folder from TMPDIR, so later temporary folders land on the writable
    // tmpfs.
    qputenv("TMPDIR", folder);
    readOnlyMachine = true;
    return true;
}

bool mayRemoveAsRoot() {
    return geteuid() != 0 || readOnlyMachine;
}

QStringList focusedAccessibleNames(QWidget* root) {
    QStringList found;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node)
            return;
        if (node->state().focused)
            found << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return found;
}

QString tabStopFaults(QWidget* start) {
    const auto stops = [start](Qt::Key key) {
        // Each pass starts again from start, so the Shift+Tab pass does not depend on where the
        // Tab pass left focus.
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget*> found;
        // Stops when focus returns to start, is lost or repeats a widget; the 100-step cap ends a
        // cycle that never reaches start again.
        for (int step = 0; step < 100; ++step) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget* now = QApplication::focusWidget();
            if (!now || now == start || found.contains(now))
                break;
            found.append(now);
        }
        return found;
    };
    const auto describe = [](const QWidget* widget) {
        return QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
    };
    const QList<QWidget*> forward = stops(Qt::Key_Tab);
    // Reversed so that a matching order compares equal: Tab A, B, C and Shift+Tab C, B, A both
    // become A, B, C.
    QList<QWidget*> backward = stops(Qt::Key_Backtab);
    std::reverse(backward.begin(), backward.end());
    QStringList faults;
    for (QWidget* stop : forward)
        if (QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name).isEmpty())
            faults << QStringLiteral("unnamed: ") + describe(stop);
    if (backward != forward) {
        QStringList forwardNames, backwardNames;
        for (QWidget* stop : forward)
            forwardNames << describe(stop);
        for (QWidget* stop : backward)
            backwardNames << describe(stop);
        faults << QStringLiteral("Tab: %1; Shift+Tab: %2").arg(forwardNames.join(u", "), backwardNames.join(u", "));
    }
    // One fault per line; an empty string when there are none.
    return faults.join(u'\n');
}

} // namespace testsupport
