#include "RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const QString& path, Links links) {
    const QByteArray native = QFile::encodeName(path);
    const bool follow = links == Links::follow;
    // Looked at before opening, so that no device is ever opened; checked again on the open file, which
    // is what is read. O_NONBLOCK keeps a FIFO swapped in meanwhile from stalling the open.
    struct stat st;
    if ((follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0) {
        m_error = errno;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = notRegular;
        return;
    }
    const int fd =
        ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        m_error = errno;
        return;
    }
    const bool examined = ::fstat(fd, &st) == 0;
    if (!examined || !S_ISREG(st.st_mode)) {
        m_error = examined ? notRegular : errno;
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_size = st.st_size;
}

RegularFile::RegularFile(int openedFile) {
    struct stat st;
    if (openedFile < 0 || ::fstat(openedFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = openedFile < 0 ? EBADF : notRegular;
        if (openedFile >= 0)
            ::close(openedFile);
        return;
    }
    m_fd = openedFile;
    m_size = st.st_size;
}

RegularFile::~RegularFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<QByteArray> RegularFile::readAt(qint64 offset, qint64 length) const {
    if (m_fd < 0 || offset < 0 || length < 0 || length > m_size || offset > m_size - length)
        return std::nullopt;
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(m_fd, bytes.data() + done, static_cast<size_t>(length - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

std::optional<QByteArray> RegularFile::readAll(qint64 maximumSize) {
    if (m_fd < 0)
        return std::nullopt;
    if (m_size > maximumSize) {
        m_error = EFBIG;
        return std::nullopt;
    }
    // The size may change under us: read to the end, which may lie past the size it had when opened, but
    // never past the limit; one byte more than that tells a file that grew beyond it.
    QByteArray bytes(qsizetype(m_size) + 1, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > maximumSize) {
                m_error = EFBIG;
                return std::nullopt;
            }
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, maximumSize + 1)));
        }
        const ssize_t n = ::pread(m_fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

std::optional<QByteArray> RegularFile::read(const QString& path, qint64 maximumSize, Links links) {
    RegularFile file(path, links);
    return file.readAll(maximumSize);
}
