/*
 * Reads one file below a folder with a user's file-system identity. forUser or identityOf builds
 * the uid, gid and groups from the account databases. runAsUser gives them to a fresh thread
 * through ThreadIdentity, but only when the effective uid is 0, and read runs readBelow on that
 * thread. openBelow walks from "/" by descriptor, and readBelow hands the result to RegularFile
 * for a bounded read, with errors passed back through the optional int pointer.
 */
#include "UserFileReader.h"

#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// glibc's setgroups() changes every thread of the process; the system call changes only this one.
bool setThreadGroups(const std::vector<gid_t>& groups) {
    return ::syscall(SYS_setgroups, groups.size(), groups.empty() ? nullptr : groups.data()) == 0;
}

std::vector<gid_t> threadGroups() {
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups.data()) != count)
        groups.clear();
    return groups;
}

// The identity of this thread's file accesses while it lives; the previous one afterwards, whatever
// happened. Both calls answer with the previous id whether they changed it or not: asked again, they
// tell whether the change took.
class ThreadIdentity {
public:
    explicit ThreadIdentity(const UserFileReader::Identity& identity)
        : m_groups(threadGroups()) {
        // Groups go first: if the kernel refuses them, nothing has changed, taken stays false and
        // the destructor restores nothing.
        if (!setThreadGroups(identity.groups))
            return;
        m_groupsChanged = true;
        m_previousGid = gid_t(::setfsgid(identity.gid));
        m_previousUid = uid_t(::setfsuid(identity.uid));
        m_taken = gid_t(::setfsgid(identity.gid)) == identity.gid &&
                  uid_t(::setfsuid(identity.uid)) == identity.uid;
    }
    ~ThreadIdentity() {
        if (!m_groupsChanged)
            return;
        ::setfsuid(m_previousUid);
        ::setfsgid(m_previousGid);
        setThreadGroups(m_groups);
    }
    ThreadIdentity(const ThreadIdentity&) = delete;
    ThreadIdentity& operator=(const ThreadIdentity&) = delete;

    bool taken() const { return m_taken; }

private:
    std::vector<gid_t> m_groups;
    bool m_groupsChanged = false;
    bool m_taken = false;
    gid_t m_previousGid = gid_t(-1);
    uid_t m_previousUid = uid_t(-1);
};

} // namespace

std::optional<UserFileReader::Identity> UserFileReader::identityOf(uid_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 when there is no fixed bound; 16384 bytes is then tried, doubled on
    // ERANGE up to 1 MiB, after which a lookup that still needs more finds nothing.
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < 1 << 20)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_name)
        return std::nullopt;
    Identity identity{uid, found->pw_gid, {}};
    // On a short buffer getgrouplist returns -1 and stores the needed count: with 40 groups, the
    // call with 32 sets count to 40 and the next call fills 40. If no larger count comes back, the
    // buffer doubles instead, for at most eight tries.
    int count = 32;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int wanted = count;
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0) {
            groups.resize(size_t(count));
            identity.groups = std::move(groups);
            return identity;
        }
        if (count <= wanted)
            count = wanted * 2;
    }
    // Too many groups to tell: the primary group alone reads less, never more.
    identity.groups = {found->pw_gid};
    return identity;
}

UserFileReader::UserFileReader(Identity identity)
    : m_identity(std::move(identity)) {}

UserFileReader UserFileReader::forUser(uid_t uid) {
    std::optional<Identity> identity = identityOf(uid);
    // An unknown uid gets its own number as gid and an empty group list, which the thread then
    // sets as no supplementary groups.
    return UserFileReader(identity ? std::move(*identity) : Identity{uid, gid_t(uid), {}});
}

bool UserFileReader::runAsUser(const std::function<void()>& work) const {
    bool ran = false;
    try {
        // The lambda captures by reference; join below keeps work, ran and this alive until it
        // ends. A thread that cannot start throws system_error, which is reported as work not run.
        std::thread thread([&] {
            // Only root reads more than the user may; a process of another account reads as itself.
            const bool switching = ::geteuid() == 0;
            const std::optional<ThreadIdentity> identity =
                switching ? std::optional<ThreadIdentity>(std::in_place, m_identity) : std::nullopt;
            // If the identity could not be fully taken, work is skipped and ThreadIdentity's
            // destructor gives back whatever was changed.
            if (identity && !identity->taken())
                return;
            // An exception would end the process from this thread; the work counts as not done.
            try {
                work();
                ran = true;
            } catch (...) {
            }
        });
        thread.join();
    } catch (const std::system_error&) {
        return false;
    }
    return ran;
}

std::optional<UserFileReader::File> UserFileReader::read(const QString& folder, const QString& relativePath,
                                                         qint64 maximumSize, int* error) const {
    std::optional<File> file;
    // EPERM is what is reported when runAsUser did not run the work at all; when the work runs,
    // readBelow sets failure itself.
    int failure = EPERM;
    runAsUser([&] { file = readBelow(folder, relativePath, maximumSize, &failure); });
    if (error)
        *error = file ? 0 : failure;
    return file;
}

UserFileReader::Opened UserFileReader::openBelow(const QString& folder, const QString& relativePath) {
    Opened opened;
    if (!folder.startsWith(QLatin1Char('/'))) {
        opened.error = EINVAL;
        return opened;
    }
    // Each relative name must be a real component: "a//b", a trailing "/", an empty path, "." and
    // ".." all give EINVAL before anything is opened.
    const QList<QByteArray> relative = QFile::encodeName(relativePath).split('/');
    for (const QByteArray& name : relative) {
        if (name.isEmpty() || name == "." || name == "..") {
            opened.error = EINVAL;
            return opened;
        }
    }
    QList<QByteArray> components = QFile::encodeName(SafePath::cleaned(folder)).split('/');
    components.removeAll(QByteArray());
    components += relative;
    FileDescriptor current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.isValid()) {
        opened.error = errno;
        return opened;
    }
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QByteArray& name = components.at(i);
        // Looked at before it is opened, so that no device or FIFO is ever opened.
        struct stat st;
        // Every component, the folder's own included, is examined without following it, so a link
        // anywhere on the path gives ELOOP.
        if (::fstatat(current.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            opened.error = errno;
            return opened;
        }
        if (S_ISLNK(st.st_mode)) {
            opened.error = ELOOP;
            return opened;
        }
        const bool last = i == components.size() - 1;
        if (!last) {
            // Intermediate names are opened as O_PATH directories; a file or anything else at such
            // a name fails with ENOTDIR from openat.
            const int next =
                ::openat(current.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                opened.error = errno;
                return opened;
            }
            current = FileDescriptor(next);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            opened.error = notRegular;
            return opened;
        }
        // O_NONBLOCK keeps the open from waiting if something other than a regular file was put at
        // the name after the check.
        FileDescriptor file(::openat(current.get(), name.constData(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file.isValid()) {
            opened.error = errno;
            return opened;
        }
        // What is read is what was opened, whatever stood at the name a moment before.
        if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            opened.error = notRegular;
            return opened;
        }
        opened.file = std::move(file);
        opened.device = st.st_dev;
        opened.inode = st.st_ino;
        return opened;
    }
    opened.error = EINVAL;
    return opened;
}

std::optional<UserFileReader::File> UserFileReader::readBelow(const QString& folder,
                                                              const QString& relativePath, qint64 maximumSize,
                                                              int* error) {
    const auto fail = [error](int number) {
        if (error)
            *error = number;
        return std::nullopt;
    };
    Opened opened = openBelow(folder, relativePath);
    if (opened.error)
        return fail(opened.error);
    // RegularFile takes the released descriptor; a failed read returns its error, EFBIG for a file
    // over maximumSize, and no bytes.
    RegularFile regular(opened.file.release());
    std::optional<QByteArray> bytes = regular.readAll(maximumSize);
    if (!bytes)
        return fail(regular.error());
    File file{std::move(*bytes), opened.device, opened.inode};
    if (error)
        *error = 0;
    return file;
}
