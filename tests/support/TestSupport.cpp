#include "TestSupport.h"

#include "platform/BackgroundPool.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

QString isolateEnvironment() {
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
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    return base;
}

void makeFolder(const QString& path) {
    QVERIFY2(QDir().mkpath(path), qPrintable(path));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

void makeBundle(const QString& path, const QVariantMap& info, bool binary) {
    const QByteArray bytes = binary ? PropertyList::writeBinary(info) : PropertyList::writeXml(info);
    QVERIFY(!bytes.isEmpty());
    writeFile(path + QStringLiteral("/Contents/Info.plist"), bytes);
}

void forgetBackgroundThreads() {
    backgroundPool()->waitForDone();
}

uid_t unprivilegedUid() {
    const passwd* nobody = getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

namespace {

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
        if (!jail.isEmpty() && (chroot(QFile::encodeName(jail).constData()) != 0 || chdir("/") != 0))
            _exit(2);
        if (geteuid() == 0) {
            const uid_t uid = unprivilegedUid();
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
    close(fds[1]);
    QByteArray result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

} // namespace

std::optional<QByteArray> runUnprivileged(const std::function<QByteArray()>& work) {
    return runInChild(QString(), work);
}

std::optional<QByteArray> runJailed(const QString& jail, const std::function<QByteArray()>& work) {
    if (geteuid() != 0)
        return std::nullopt;
    return runInChild(jail, work);
}

void makeDeepTree(const QString& path, int depth, uid_t uid) {
    makeFolder(path);
    // Only root can give files away; anyone else keeps them.
    const auto give = [uid](int fd) { return geteuid() != 0 || fchown(fd, uid, uid) == 0; };
    int current = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(current >= 0);
    for (int i = 0; i < depth; ++i) {
        const bool made = mkdirat(current, "d", 0755) == 0;
        const int next = openat(current, "d", O_RDONLY | O_DIRECTORY);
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
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool startListening(QProcess& helper, const QString& executable, const QString& socket,
                    const QProcessEnvironment& environment) {
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.setProcessEnvironment(environment);
    helper.start(executable, {QStringLiteral("--listen"), socket});
    if (!helper.waitForStarted())
        return false;
    for (int i = 0; i < 200 && !QFileInfo::exists(socket); ++i)
        QThread::msleep(25);
    return QFileInfo::exists(socket);
}

QString writeFakeSystemctl(const QString& folder) {
    const QString path = folder + QStringLiteral("/systemctl");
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

} // namespace testsupport
