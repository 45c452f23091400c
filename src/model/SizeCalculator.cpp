#include "SizeCalculator.h"

#include "model/StandardizedPath.h"
#include "platform/BackgroundPool.h"
#include "platform/SafePath.h"

#include <QFile>
#include <QtConcurrent>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr unsigned propertiesMask = STATX_TYPE | STATX_BLOCKS | STATX_SIZE | STATX_MNT_ID;
constexpr size_t listingBufferSize = 32 * 1024;
// Folders one walker keeps open at once, whatever the depth: above them it goes back through "..".
constexpr int openFolderLimit = 6;
// Threads that walk one tree together, the calling one among them, and the open folders that wait
// for a walker. With one more folder each in passing, a walk holds at most
// walkerLimit * (openFolderLimit + 1) + handOffLimit descriptors.
constexpr int walkerLimit = 6;
constexpr int handOffLimit = walkerLimit;
static_assert(walkerLimit * (openFolderLimit + 1) + handOffLimit <= SizeCalculator::openFolderBound);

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

// A measurement stays on the item's own mount, as "du -x" does.
using SafePath::Mount;
using SafePath::mountOf;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

std::optional<Identity> identityOf(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    return Identity{.device = st.st_dev, .inode = st.st_ino};
}

// One folder of the walk and the unread part of its listing. Each depth keeps its buffer for every
// folder met at that depth, so the walk allocates per depth reached, not per folder or entry. A folder
// that falls out of the open window has the rest of its listing read first and is closed; the walk
// opens it again from its child through "..", checked against the identity it had.
struct Level {
    int fd = -1;
    Identity identity;
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(listingBufferSize);
    size_t capacity = listingBufferSize;
    size_t offset = 0;
    size_t length = 0;
    bool listed = false; // the whole listing is in the buffer

    // Reads the rest of the listing into the buffer, after what is still unread. A folder opened again
    // through ".." has its listing already: its descriptor is at the start.
    void readToTheEnd() {
        if (listed)
            return;
        std::memmove(buffer.get(), buffer.get() + offset, length - offset);
        length -= offset;
        offset = 0;
        for (;;) {
            if (capacity - length < listingBufferSize) {
                auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
                std::memcpy(larger.get(), buffer.get(), length);
                buffer = std::move(larger);
                capacity *= 2;
            }
            const ssize_t read = getdents64(fd, buffer.get() + length, capacity - length);
            if (read <= 0)
                break;
            length += static_cast<size_t>(read);
        }
        listed = true;
    }
};

// Open folders that one walker hands to the others, and the sum of what they have walked. Every walker
// takes the next folder, walks it, and hands on sub-folders while fewer than handOffLimit wait; a walk
// is finished when nothing waits and no walker is inside a folder.
class SharedWalk {
public:
    // Takes the open folder when there is room for it, and starts another walker when none is free.
    bool offer(int folder) {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            if (m_pending.size() >= size_t(handOffLimit))
                return false;
            m_pending.push_back(folder);
            if (m_idle > 0 || m_walkers >= walkerLimit) {
                m_changed.notify_one();
                return true;
            }
            ++m_walkers;
        }
        startWalker();
        return true;
    }

    // Walks folders until the walk is finished; the calling thread is one of the walkers.
    void work();

    // The first walker, on the calling thread: it alone is sure to run, so the pool's other work never
    // holds a walk up; helpers join only when the pool has a thread free.
    qint64 walkFrom(int root, Mount mount) {
        m_mount = mount;
        m_pending.push_back(root);
        m_walkers = 1;
        work();
        return m_sum;
    }

    // Set up once from the caller, whose thread is the first walker.
    std::weak_ptr<SharedWalk> self;

    // The root's mount, the only one walked; set before the walk starts.
    const Mount& mount() const { return m_mount; }

private:
    void startWalker() {
        // A helper that finds no thread free is simply not started.
        const std::shared_ptr<SharedWalk> walk = self.lock();
        const bool started = walk && backgroundPool()->tryStart([walk] { walk->work(); });
        if (!started) {
            const std::lock_guard<std::mutex> guard(m_lock);
            --m_walkers;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<int> m_pending;
    int m_walkers = 0; // started, running or waiting
    int m_idle = 0;    // waiting for a folder
    int m_inside = 0;  // walking a folder
    qint64 m_sum = 0;
    Mount m_mount;
};

// Sums the visible non-folder entries below an open folder (and closes it). Hidden entries are neither
// counted nor entered, symbolic links count as themselves, unreadable folders are passed over. Entry
// types come from the listing, so a folder costs no stat and any other entry exactly one, made relative
// to its open folder. At most openFolderLimit folders (and one more in passing) are open at any time;
// sub-folders that the shared walk takes are walked by others.
class Walker {
public:
    explicit Walker(SharedWalk& shared)
        : m_shared(shared) {}

    qint64 walk(int rootFd);

private:
    SharedWalk& m_shared;
    std::vector<Level> m_levels{1};
    // A name that does not come back unchanged from QString stands for another item (or none) wherever
    // the rest of the program names it, so it is neither counted nor entered.
    QString m_name;
};

qint64 Walker::walk(int rootFd) {
    std::vector<Level>& levels = m_levels;
    levels.front().fd = rootFd;
    levels.front().offset = levels.front().length = 0;
    levels.front().listed = false;
    size_t depth = 0;
    size_t firstOpen = 0; // levels above it are closed
    qint64 sum = 0;
    const auto closeFrom = [&](size_t level) {
        for (size_t i = level; i <= depth; ++i) {
            if (levels[i].fd >= 0)
                close(levels[i].fd);
            levels[i].fd = -1;
        }
    };
    for (;;) {
        Level& level = levels[depth];
        if (level.offset >= level.length) {
            const ssize_t read = level.listed ? 0 : getdents64(level.fd, level.buffer.get(), level.capacity);
            if (read > 0) {
                level.offset = 0;
                level.length = static_cast<size_t>(read);
                continue;
            }
            if (depth == 0) {
                close(level.fd);
                level.fd = -1;
                return sum;
            }
            if (firstOpen == depth) {
                // The parent was closed: open it again, and only if it is still the folder it was.
                Level& parent = levels[depth - 1];
                parent.fd = openFolder(level.fd, "..");
                if (parent.fd < 0 || identityOf(parent.fd) != parent.identity) {
                    if (parent.fd >= 0)
                        close(parent.fd);
                    parent.fd = -1;
                    close(level.fd);
                    level.fd = -1;
                    return sum;
                }
                --firstOpen;
            }
            close(level.fd);
            level.fd = -1;
            --depth;
            continue;
        }
        const auto* entry = reinterpret_cast<const dirent64*>(level.buffer.get() + level.offset);
        level.offset += entry->d_reclen;
        if (entry->d_name[0] == '.' || !decodeFileName(entry->d_name, m_name))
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
            if (!mountOf(st).differsFrom(m_shared.mount()))
                sum += occupiedBytes(st);
            continue;
        }
        const int child = openFolder(level.fd, entry->d_name);
        if (child < 0)
            continue;
        // A folder where another volume is mounted holds none of the item's own bytes.
        const std::optional<Mount> mount = mountOf(child);
        if (!mount || mount->differsFrom(m_shared.mount())) {
            close(child);
            continue;
        }
        if (m_shared.offer(child))
            continue;
        if (depth + 1 - firstOpen >= size_t(openFolderLimit)) {
            Level& oldest = levels[firstOpen];
            const auto identity = identityOf(oldest.fd);
            if (!identity) {
                close(child);
                closeFrom(firstOpen);
                return sum;
            }
            oldest.identity = *identity;
            oldest.readToTheEnd();
            close(oldest.fd);
            oldest.fd = -1;
            ++firstOpen;
        }
        if (++depth == levels.size())
            levels.emplace_back(); // invalidates level
        Level& next = levels[depth];
        next.fd = child;
        next.offset = next.length = 0;
        next.listed = false;
    }
}

void SharedWalk::work() {
    Walker walker(*this);
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        if (!m_pending.empty()) {
            const int folder = m_pending.front();
            m_pending.pop_front();
            ++m_inside;
            guard.unlock();
            const qint64 part = walker.walk(folder);
            guard.lock();
            m_sum += part;
            --m_inside;
            continue;
        }
        if (m_inside == 0) {
            --m_walkers;
            m_changed.notify_all();
            return;
        }
        ++m_idle;
        m_changed.wait(guard);
        --m_idle;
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
    return request(url, false);
}

QFuture<qint64> SizeCalculator::measure(const QUrl& url) {
    return request(url, true);
}

void SizeCalculator::startRound() {
    ++m_round;
}

QFuture<qint64> SizeCalculator::request(const QUrl& url, bool fresh) {
    return QtConcurrent::run(&m_executor, [this, url, fresh] {
        const std::lock_guard<std::mutex> guard(m_lock);
        const QString path = standardizedPath(url);
        const quint64 round = m_round;
        const auto cached = m_cache.constFind(path);
        if (!fresh && cached != m_cache.cend() && cached->round == round)
            return cached->size;
        const qint64 measured = computeSize(path);
        m_cache.insert(path, {measured, round});
        return measured;
    });
}

qint64 SizeCalculator::computeSize(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct statx st;
    if (readProperties(AT_FDCWD, native.constData(), st) && !S_ISDIR(st.stx_mode))
        return occupiedBytes(st);
    const int root = openFolder(AT_FDCWD, native.constData());
    if (root < 0)
        return 0;
    const std::optional<Mount> mount = mountOf(root);
    if (!mount) {
        close(root);
        return 0;
    }
    const auto walk = std::make_shared<SharedWalk>();
    walk->self = walk;
    return walk->walkFrom(root, *mount);
}
