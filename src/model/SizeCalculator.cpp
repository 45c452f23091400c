#include "SizeCalculator.h"

#include "model/StandardizedPath.h"

#include <QFile>
#include <QtConcurrent>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

constexpr unsigned propertiesMask = STATX_TYPE | STATX_BLOCKS | STATX_SIZE;
constexpr size_t listingBufferSize = 32 * 1024;

// Allocated size when the file system reports it, else the logical length.
qint64 occupiedBytes(const struct statx& st) {
    if (st.stx_mask & STATX_BLOCKS)
        return static_cast<qint64>(st.stx_blocks) * 512;
    if (st.stx_mask & STATX_SIZE)
        return static_cast<qint64>(st.stx_size);
    return 0;
}

bool readProperties(int dirFd, const char* name, struct statx& st) {
    return statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, propertiesMask, &st) == 0;
}

int openFolder(int dirFd, const char* name) {
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// One open folder of the walk and the unread part of its listing. Each depth keeps its buffer for
// every folder met at that depth, so the walk allocates per depth reached, not per folder or entry.
struct Level {
    int fd = -1;
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(listingBufferSize);
    size_t offset = 0;
    size_t length = 0;
};

// Sums the visible non-folder entries below an open folder (and closes it). Hidden entries are neither
// counted nor entered, symbolic links count as themselves, unreadable folders are passed over. Entry
// types come from the listing, so a folder costs no stat and any other entry exactly one, made relative
// to its open folder.
qint64 walk(int rootFd) {
    std::vector<Level> levels(1);
    levels.front().fd = rootFd;
    size_t depth = 0;
    qint64 sum = 0;
    for (;;) {
        Level& level = levels[depth];
        if (level.offset >= level.length) {
            const ssize_t read = getdents64(level.fd, level.buffer.get(), listingBufferSize);
            if (read <= 0) {
                close(level.fd);
                if (depth == 0)
                    return sum;
                --depth;
                continue;
            }
            level.offset = 0;
            level.length = static_cast<size_t>(read);
        }
        const auto* entry = reinterpret_cast<const dirent64*>(level.buffer.get() + level.offset);
        level.offset += entry->d_reclen;
        if (entry->d_name[0] == '.')
            continue;

        unsigned char type = entry->d_type;
        struct statx st;
        if (type != DT_DIR) {
            if (!readProperties(level.fd, entry->d_name, st))
                continue;
            if (type == DT_UNKNOWN && S_ISDIR(st.stx_mode))
                type = DT_DIR;
        }
        if (type != DT_DIR) {
            sum += occupiedBytes(st);
            continue;
        }
        const int child = openFolder(level.fd, entry->d_name);
        if (child < 0)
            continue;
        if (++depth == levels.size())
            levels.emplace_back(); // invalidates level
        Level& next = levels[depth];
        next.fd = child;
        next.offset = next.length = 0;
    }
}

} // namespace

SizeCalculator::SizeCalculator() {
    m_executor.setMaxThreadCount(1);
    m_executor.setExpiryTimeout(-1);
}

SizeCalculator::~SizeCalculator() {
    m_executor.waitForDone();
}

QFuture<qint64> SizeCalculator::size(const QUrl& url) {
    return QtConcurrent::run(&m_executor, [this, url] {
        const std::lock_guard<std::mutex> guard(m_lock);
        const QString path = standardizedPath(url);
        const auto cached = m_cache.constFind(path);
        if (cached != m_cache.cend())
            return *cached;
        const qint64 measured = computeSize(path);
        m_cache.insert(path, measured);
        return measured;
    });
}

qint64 SizeCalculator::computeSize(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct statx st;
    if (readProperties(AT_FDCWD, native.constData(), st) && !S_ISDIR(st.stx_mode))
        return occupiedBytes(st);
    const int root = openFolder(AT_FDCWD, native.constData());
    return root >= 0 ? walk(root) : 0;
}
