#include "AtomicFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

PlatformError fileError(int error, const QString& path) {
    return PlatformError::fromFileErrno(error, path, PlatformError::FileOperation::write);
}

// Under the lock no other save is under way: every temporary file there is left from one that died.
void removeLeftovers(int folder, const QByteArray& prefix) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* stream = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!stream) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(stream)) {
        if (QByteArray::fromRawData(entry->d_name, qsizetype(qstrlen(entry->d_name))).startsWith(prefix))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(stream);
}

// The file as its last replacement left it: each save puts a new file in its place.
struct Version {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    bool operator==(const Version& other) const {
        return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

Version versionOf(const QByteArray& path) {
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_ctim};
}

// flock has no timeout of its own. Waiting inside it keeps this writer in the kernel's queue, so that one
// saving back to back cannot starve it (asked again and again without blocking, it lost nearly every
// race); a timer signal sent to this thread interrupts the wait, and keeps interrupting it once the
// deadline has passed, so that a tick between two tries cannot leave it waiting for good. The wait is
// given up only when the file has not been replaced within that time: while other writers save, one
// after another, this one waits on, so that none of its changes is lost to their progress.
int lockWithin(int fd, int milliseconds, const QByteArray& watched) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    if (errno != EWOULDBLOCK || milliseconds <= 0)
        return errno == EINTR ? EWOULDBLOCK : errno;
    static const int interrupting = [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // without SA_RESTART, so that the signal ends the wait
        ::sigaction(SIGRTMIN, &action, nullptr);
        return SIGRTMIN;
    }();
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = interrupting;
    event._sigev_un._tid = ::gettid(); // sigev_notify_thread_id, which this C library does not name
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
        return errno;
    const auto arm = [&] {
        itimerspec when{};
        when.it_value = {milliseconds / 1000, long(milliseconds % 1000) * 1'000'000};
        when.it_interval = {0, 5'000'000};
        return ::timer_settime(timer, 0, &when, nullptr) == 0;
    };
    // Without the timer nothing would end the wait below.
    if (!arm()) {
        const int error = errno;
        ::timer_delete(timer);
        return error;
    }
    QDeadlineTimer deadline(milliseconds);
    Version seen = versionOf(watched);
    int error = 0;
    while (::flock(fd, LOCK_EX) != 0) {
        error = errno;
        if (error != EINTR)
            break;
        if (deadline.hasExpired()) {
            const Version now = versionOf(watched);
            if (now == seen || !arm()) {
                error = EWOULDBLOCK;
                break;
            }
            seen = now;
            deadline.setRemainingTime(milliseconds);
        }
        error = 0;
    }
    ::timer_delete(timer);
    return error;
}

} // namespace

AtomicFile::AtomicFile(const QString& path, int lockWaitMs)
    : m_path(path) {
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath()); // a failure shows as the lock's
    const QByteArray lock =
        QFile::encodeName(info.absolutePath()) + '/' + lockName(QFile::encodeName(info.fileName()));
    // Non-blocking open: whatever sits at that name, nothing waits on it but flock.
    m_lock = FileDescriptor(
        ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!m_lock.isValid()) {
        m_lockError = fileError(errno, path);
        return;
    }
    const int error = lockWithin(m_lock.get(), lockWaitMs, QFile::encodeName(path));
    if (error == 0)
        return;
    m_lock = FileDescriptor();
    if (error == EWOULDBLOCK) {
        m_lockError = PlatformError{
            PlatformError::posixDomain, EWOULDBLOCK,
            QStringLiteral("“%1” couldn’t be changed: another process has kept it locked for over %2 s.")
                .arg(info.fileName())
                .arg(lockWaitMs / 1000.0)};
        return;
    }
    m_lockError = fileError(error, path);
}

int AtomicFile::writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return 0;
}

std::optional<PlatformError> AtomicFile::replace(const QByteArray& bytes) {
    if (m_lockError)
        return m_lockError;
    QString target = m_path;
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st;
    std::optional<mode_t> mode;
    const bool exists = ::lstat(native.constData(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        struct stat followed;
        if (::stat(native.constData(), &followed) == 0 && S_ISREG(followed.st_mode)) {
            target = QFileInfo(m_path).canonicalFilePath();
            mode = followed.st_mode;
        }
    } else if (exists && S_ISREG(st.st_mode)) {
        mode = st.st_mode;
    }
    const QFileInfo info(target);
    const FileDescriptor folder(
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return fileError(errno, m_path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const QByteArray prefix = temporaryPrefix(name);
    removeLeftovers(folder.get(), prefix);

    QByteArray temporary;
    FileDescriptor file;
    for (int attempt = 0; !file.isValid() && attempt < 16; ++attempt) {
        temporary = prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        file = FileDescriptor(::openat(folder.get(), temporary.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.isValid() && errno != EEXIST)
            return fileError(errno, m_path);
    }
    if (!file.isValid())
        return fileError(EEXIST, m_path);
    // The new file keeps the old one's permissions; a first one gets the umask's.
    int error = mode && ::fchmod(file.get(), *mode & 07777) != 0 ? errno : 0;
    if (error == 0)
        error = writeAll(file.get(), bytes);
    // A full disk may report itself only here, when the data reaches it.
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    if (::close(file.release()) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return fileError(error, m_path);
    }
    return std::nullopt;
}
