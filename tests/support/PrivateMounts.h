#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"

namespace testsupport {

struct PrivateMountsRun {
    bool available = false;           // false: the namespace could not be made; the test skips
    std::optional<QByteArray> output; // what work returned; none when the child failed
};

namespace privatemounts {

// A mount point as /proc/self/mountinfo writes it, with its octal escapes (\040 for a blank) undone.
inline QByteArray unescaped(const QByteArray& field) {
    QByteArray result;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            result += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

// Every mount of this namespace made read-only, keeping its other flags. False when one that can be
// reached stays writable.
inline bool remountAllReadOnly() {
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = mounts.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 6)
            continue;
        const QByteArray point = unescaped(fields[4]);
        unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
        for (const QByteArray& option : fields[5].split(',')) {
            if (option == "nosuid")
                flags |= MS_NOSUID;
            else if (option == "nodev")
                flags |= MS_NODEV;
            else if (option == "noexec")
                flags |= MS_NOEXEC;
            else if (option == "noatime")
                flags |= MS_NOATIME;
            else if (option == "nodiratime")
                flags |= MS_NODIRATIME;
            else if (option == "relatime")
                flags |= MS_RELATIME;
        }
        // A mount hidden under a later one cannot be reached, so it needs nothing.
        if (::mount(nullptr, point.constData(), nullptr, flags, nullptr) != 0 && errno != ENOENT)
            return false;
    }
    return true;
}

} // namespace privatemounts

// Runs work as root in a forked child with a mount namespace of its own, where every mount of the
// machine is read-only and a fresh tmpfs (mount options, e.g. "size=1m") sits on each folder of volumes,
// which must exist. Nothing of it reaches the machine's own mounts. Needs root; without it, or where
// the namespace cannot be made, the run is not available.
inline PrivateMountsRun runInPrivateMounts(const QStringList& volumes, const QByteArray& options,
                                           const std::function<QByteArray()>& work) {
    constexpr int unavailable = 77;
    PrivateMountsRun run;
    if (::geteuid() != 0)
        return run;
    forgetBackgroundThreads();
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        ::close(fds[0]);
        // Private first, so that no mount made here propagates to the machine.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !privatemounts::remountAllReadOnly())
            ::_exit(unavailable);
        for (const QString& volume : volumes) {
            // Only ever on a machine that is read-only here.
            struct statvfs around;
            if (::statvfs(QFile::encodeName(volume).constData(), &around) != 0 ||
                !(around.f_flag & ST_RDONLY))
                ::_exit(unavailable);
            if (::mount("tmpfs", QFile::encodeName(volume).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        QByteArray("mode=0755," + options).constData()) != 0)
                ::_exit(unavailable);
        }
        const QByteArray bytes = work();
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fds[1], bytes.constData() + written, size_t(bytes.size() - written));
            if (n <= 0)
                ::_exit(3);
            written += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.available = !(WIFEXITED(status) && WEXITSTATUS(status) == unavailable);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        run.output = result;
    return run;
}

// Fills the volume that holds folder with the file "filler" there, leaving leftRoom bytes free, or
// with empty files until no inode is left.
inline bool fillVolume(const QString& folder, qint64 leftRoom = 0) {
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) > 0) {
    }
    return leftRoom == 0 || filler.resize(filler.size() - leftRoom);
}
inline void useUpInodes(const QString& folder) {
    for (int i = 0; i < 100000; ++i) {
        QFile file(folder + QStringLiteral("/inode") + QString::number(i));
        if (!file.open(QIODevice::WriteOnly))
            return;
    }
}

// Inside such a child: an item with three files of its own that holds, at the folder mounted inside
// it, a bind mount of source (made when missing) with two files. The bind mount shares the volume of
// its source, so only the mount, not the device, tells the two apart. False when it cannot be made.
inline bool makeItemHoldingAMount(const QString& item, const QString& mounted, const QString& source) {
    writeFile(item + QStringLiteral("/Contents/Info.plist"), "plist");
    writeFile(item + QStringLiteral("/Contents/MacOS/Tool"), QByteArray(9000, 'x'));
    writeFile(item + QStringLiteral("/z-last"), "late");
    makeFolder(mounted);
    writeFile(source + QStringLiteral("/precious"), QByteArray(40000, 'p'));
    writeFile(source + QStringLiteral("/deeper/precious"), QByteArray(40000, 'q'));
    return ::mount(QFile::encodeName(source).constData(), QFile::encodeName(mounted).constData(), nullptr,
                   MS_BIND, nullptr) == 0;
}

// The files below folder at any depth, hidden ones included.
inline int countFiles(const QString& folder) {
    int count = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

// In a namespace of its own with a fresh tmpfs on volume, as runInPrivateMounts: makes item holding a
// mount at mounted (makeItemHoldingAMount, its source inside volume) and runs work, which acts on it.
// The output is three lines: what work returned, then the files left in the item and on the mounted
// source.
inline PrivateMountsRun actOnItemHoldingAMount(const QString& volume, const QString& item,
                                               const QString& mounted,
                                               const std::function<QByteArray()>& work) {
    makeFolder(volume);
    const QString source = volume + QStringLiteral("/elsewhere");
    return runInPrivateMounts({volume}, "size=4m", [&]() -> QByteArray {
        if (!makeItemHoldingAMount(item, mounted, source))
            return "no mount";
        const QByteArray answer = work();
        return answer + '\n' + QByteArray::number(countFiles(item)) + '\n' +
               QByteArray::number(countFiles(source));
    });
}

// Inside such a child: goes on as "nobody", for work that must meet the kernel's checks.
inline bool becomeUnprivileged() {
    const uid_t uid = unprivilegedUid();
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

} // namespace testsupport
