#include "SizeCalculator.h"

#include "model/StandardizedPath.h"

#include <QFile>
#include <QtConcurrent>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr unsigned propertiesMask = STATX_TYPE | STATX_BLOCKS | STATX_SIZE;

// Allocated size when the file system reports it, else the logical length.
qint64 occupiedBytes(const struct statx& st)
{
    if (st.stx_mask & STATX_BLOCKS)
        return static_cast<qint64>(st.stx_blocks) * 512;
    if (st.stx_mask & STATX_SIZE)
        return static_cast<qint64>(st.stx_size);
    return 0;
}

bool readProperties(int dirFd, const char* name, struct statx& st)
{
    return statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, propertiesMask, &st) == 0;
}

DIR* openFolder(int dirFd, const char* name)
{
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir)
        close(fd);
    return dir;
}

// Sums the visible non-folder entries below an open folder. Hidden entries are neither counted nor
// entered, symbolic links count as themselves, unreadable folders are passed over.
qint64 walk(DIR* root)
{
    qint64 sum = 0;
    std::vector<DIR*> stack{root};
    while (!stack.empty()) {
        DIR* current = stack.back();
        const dirent* entry = readdir(current);
        if (!entry) {
            closedir(current);
            stack.pop_back();
            continue;
        }
        if (entry->d_name[0] == '.')
            continue;
        const int fd = dirfd(current);
        unsigned char type = entry->d_type;
        struct statx st;
        if (type == DT_UNKNOWN) {
            if (!readProperties(fd, entry->d_name, st))
                continue;
            if (S_ISDIR(st.stx_mode))
                type = DT_DIR;
        } else if (type != DT_DIR && !readProperties(fd, entry->d_name, st)) {
            continue;
        }
        if (type == DT_DIR) {
            if (DIR* child = openFolder(fd, entry->d_name))
                stack.push_back(child);
            continue;
        }
        sum += occupiedBytes(st);
    }
    return sum;
}

} // namespace

SizeCalculator::SizeCalculator()
{
    m_executor.setMaxThreadCount(1);
    m_executor.setExpiryTimeout(-1);
}

SizeCalculator::~SizeCalculator()
{
    m_executor.waitForDone();
}

QFuture<qint64> SizeCalculator::size(const QUrl& url)
{
    return QtConcurrent::run(&m_executor, [this, url] {
        const QString path = standardizedPath(url);
        const auto cached = m_cache.constFind(path);
        if (cached != m_cache.cend())
            return *cached;
        const qint64 measured = computeSize(path);
        m_cache.insert(path, measured);
        return measured;
    });
}

qint64 SizeCalculator::computeSize(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct statx st;
    if (readProperties(AT_FDCWD, native.constData(), st) && !S_ISDIR(st.stx_mode))
        return occupiedBytes(st);
    DIR* root = openFolder(AT_FDCWD, native.constData());
    return root ? walk(root) : 0;
}
