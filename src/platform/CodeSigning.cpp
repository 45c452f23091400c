/*
 * Checks detached CMS signatures of executables with OpenSSL and reports their certificates, and
 * inspects running processes through /proc for foreign code, tracing, start time, parent and
 * executable identity. copySelfStaticCode and copyGuestStaticCode turn a /proc/<pid>/exe link into
 * a StaticCode whose signature file sits beside the resolved path. signingInformation opens both
 * files once, checks them through their descriptors, and consults a small process-wide cache keyed
 * by both files' identities. On a miss it verifies the signature over the executable's descriptor
 * with no trust store and caches the certificates in DER form. Certificate lists are then compared
 * byte for byte by certificatesMatch.
 */
#include "CodeSigning.h"

#include "platform/SafePath.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deleters for unique_ptr, so each OpenSSL object is freed on every early return.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct CertificatesFree {
    // Frees each certificate and then the stack, matching the references CMS_get1_certs hands
    // over.
    void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString openSslError(const QString& what) {
    QString text = what;
    // Only the earliest queued error is reported; clearing the rest keeps them out of the next
    // message.
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += QStringLiteral(": ") + QString::fromLatin1(buffer);
    }
    ERR_clear_error();
    return text;
}

// Never blocks on a FIFO or device in the file's place: it is opened non-blocking and refused below.
int openForCheck(const QString& path, bool followLink) {
    // O_NOCTTY keeps an opened terminal from becoming the controlling one; O_CLOEXEC keeps the
    // descriptor out of child programs.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // With O_NOFOLLOW, a link as the last component makes open fail with ELOOP, which
    // signingInformation reports for the signature.
    if (!followLink)
        flags |= O_NOFOLLOW;
    return ::open(QFile::encodeName(path).constData(), flags);
}

bool ownedByRootOnly(const struct stat& info) {
    // The owner, root, may write; group and others may not.
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The reason a checked file is refused, or empty.
QString refusal(const struct stat& info, const QString& what, qint64 maximumSize, bool requireRootOwnership) {
    // Checked in order: file type, then ownership, then size, so the first failing rule is the one
    // reported.
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("The %1 is not a regular file.").arg(what);
    if (requireRootOwnership && !ownedByRootOnly(info))
        return QStringLiteral("The %1 is not owned by root or can be written by other users.").arg(what);
    if (info.st_size > maximumSize)
        return QStringLiteral("The %1 is larger than %2 bytes.").arg(what).arg(maximumSize);
    return {};
}

std::optional<QByteArray> readBounded(int fd, qint64 maximumSize) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        // Checked before appending, so the result never exceeds maximumSize; a file of exactly
        // maximumSize bytes is accepted.
        if (bytes.size() + n > maximumSize)
            return std::nullopt;
        bytes.append(buffer, n);
    }
}

std::optional<QByteArray> readProcFile(const QString& path, qint64 maximumSize) {
    // The /proc files read here are opened without following a link.
    const FileDescriptor fd(openForCheck(path, false));
    if (fd.get() < 0)
        return std::nullopt;
    return readBounded(fd.get(), maximumSize);
}

ExecutableIdentity identityOf(const struct stat& info) {
    // Times are nanoseconds; the change time moves on any write to the file, even when the
    // modification time is set back.
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// Signatures already verified, by the identities of the two files: changing either file's bytes changes
// its identity (its change time at least), so a hit stands for the same bytes verified before.
class VerifiedSignatures {
public:
    using Key = std::pair<ExecutableIdentity, ExecutableIdentity>;

    std::optional<QList<QByteArray>> find(const Key& key) {
        const std::lock_guard lock(m_mutex);
        // A linear scan over at most 32 entries.
        for (const auto& [known, certificates] : m_entries) {
            if (known == key)
                return certificates;
        }
        return std::nullopt;
    }
    void insert(const Key& key, const QList<QByteArray>& certificates) {
        const std::lock_guard lock(m_mutex);
        // The oldest insertion goes first; a hit does not move an entry.
        if (m_entries.size() >= 32)
            m_entries.pop_front();
        m_entries.emplace_back(key, certificates);
    }

private:
    std::mutex m_mutex;
    std::deque<std::pair<Key, QList<QByteArray>>> m_entries;
};

VerifiedSignatures& verifiedSignatures() {
    // Created once on first use; the mutex in it guards entries shared by every thread that
    // verifies.
    static VerifiedSignatures cache;
    return cache;
}

CodeSigningResult<StaticCode> staticCodeOfLink(const QString& link, const QString& whose, bool rootOwned) {
    const QByteArray native = QFile::encodeName(link);
    // readlink neither ends the name with NUL nor reports truncation, so a result filling all 4096
    // bytes is treated as too long.
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
    if (length < 0 || length >= target.size()) {
        const int error = length < 0 ? errno : ENAMETOOLONG;
        return CodeSigningResult<StaticCode>::failure(
            QStringLiteral("The executable of %1 cannot be found: %2").arg(whose, errnoText(error)));
    }
    target.truncate(length);
    const QString path = QFile::decodeName(target);
    // The kernel adds " (deleted)" to the link's target once the running file has been unlinked.
    if (path.endsWith(QLatin1String(" (deleted)")))
        return CodeSigningResult<StaticCode>::failure(
            QStringLiteral("The executable of %1 was removed or replaced on disk.").arg(whose));
    // The link itself stays the executable path, so later opens follow it to the very file the
    // process runs, while the signature is looked for beside the resolved name.
    return CodeSigningResult<StaticCode>::success({link, path + QStringLiteral(".sig"), rootOwned});
}

} // namespace

CodeSigningResult<StaticCode> CodeSigning::copySelfStaticCode() {
    return staticCodeOfLink(QStringLiteral("/proc/self/exe"), QStringLiteral("this process"), false);
}

CodeSigningResult<StaticCode> CodeSigning::copyGuestStaticCode(pid_t pid) {
    if (pid <= 0)
        return CodeSigningResult<StaticCode>::failure(QStringLiteral("No process identifier was given."));
    // For another process both files must belong to root and be writable by no one else.
    return staticCodeOfLink(QStringLiteral("/proc/%1/exe").arg(pid), QStringLiteral("process %1").arg(pid),
                            true);
}

StaticCode CodeSigning::staticCodeForExecutable(const QString& path) {
    // A path given directly carries no root-ownership requirement.
    return {.executablePath = path,
            .signaturePath = path + QStringLiteral(".sig"),
            .requireRootOwnership = false};
}

CodeSigningResult<QList<QByteArray>> CodeSigning::signingCertificates(const StaticCode& code) {
    CodeSigningResult<SigningInformation> information = signingInformation(code);
    if (!information.value)
        return CodeSigningResult<QList<QByteArray>>::failure(information.errorMessage);
    return CodeSigningResult<QList<QByteArray>>::success(std::move(information.value->certificates));
}

CodeSigningResult<SigningInformation> CodeSigning::signingInformation(const StaticCode& code) {
    using Result = CodeSigningResult<SigningInformation>;
    const QString executableName = QStringLiteral("executable");
    const QString signatureName = QStringLiteral("code signature");

    // Opened once and checked on the descriptor: the bytes verified are the bytes of the file checked.
    const FileDescriptor executable(openForCheck(code.executablePath, true));
    struct stat executableInfo;
    // When open fails fstat is skipped, so errno still holds the error of open.
    if (executable.get() < 0 || ::fstat(executable.get(), &executableInfo) != 0)
        return Result::failure(QStringLiteral("The executable cannot be read: ") + errnoText(errno));
    QString refused =
        refusal(executableInfo, executableName, maximumExecutableSize, code.requireRootOwnership);
    if (!refused.isEmpty())
        return Result::failure(refused);
    const ExecutableIdentity identity = identityOf(executableInfo);

    const FileDescriptor signatureFile(openForCheck(code.signaturePath, false));
    if (signatureFile.get() < 0) {
        // A missing signature is not a failure: the result has an empty certificate list, which
        // callers must tell apart from a signed file.
        if (errno == ENOENT)
            return Result::success({{}, identity});
        if (errno == ELOOP)
            return Result::failure(QStringLiteral("The code signature is a symbolic link."));
        return Result::failure(QStringLiteral("The code signature cannot be read: ") + errnoText(errno));
    }
    struct stat signatureInfo;
    if (::fstat(signatureFile.get(), &signatureInfo) != 0)
        return Result::failure(QStringLiteral("The code signature cannot be read: ") + errnoText(errno));
    refused = refusal(signatureInfo, signatureName, maximumSignatureSize, code.requireRootOwnership);
    if (!refused.isEmpty())
        return Result::failure(refused);
    // A hit skips reading and verifying: the same identities of both files mean the same bytes
    // verified before.
    const VerifiedSignatures::Key key{identity, identityOf(signatureInfo)};
    if (std::optional<QList<QByteArray>> known = verifiedSignatures().find(key))
        return Result::success({std::move(*known), identity});
    // A fresh descriptor, so the signature is read from its first byte.
    const std::optional<QByteArray> signature = readBounded(signatureFile.get(), maximumSignatureSize);
    if (!signature)
        return Result::failure(QStringLiteral("The code signature cannot be read within its size bound."));

    // Emptied first so that openSslError reports only errors of this verification.
    ERR_clear_error();
    const std::unique_ptr<BIO, BioFree> signatureBio(
        BIO_new_mem_buf(signature->constData(), int(signature->size())));
    const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        signatureBio ? d2i_CMS_bio(signatureBio.get(), nullptr) : nullptr);
    if (!cms)
        return Result::failure(openSslError(QStringLiteral("The code signature is not a CMS structure")));
    // Only signed data carries signer information to verify.
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return Result::failure(QStringLiteral("The code signature is not signed data."));
    // An attached signature would vouch for its own content instead of the executable's bytes.
    if (CMS_is_detached(cms.get()) != 1)
        return Result::failure(QStringLiteral("The code signature is not detached."));

    // BIO_NOCLOSE leaves the descriptor to FileDescriptor; nothing has read from it yet, so
    // verification starts at the executable's first byte.
    const std::unique_ptr<BIO, BioFree> content(BIO_new_fd(executable.get(), BIO_NOCLOSE));
    if (!content)
        return Result::failure(openSslError(QStringLiteral("The executable cannot be read")));
    // No store: the chains are compared by the caller instead of being trusted.
    if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return Result::failure(openSslError(QStringLiteral("The code signature is invalid")));

    // Every certificate the structure carries, in stored order, not only the signer's.
    const std::unique_ptr<STACK_OF(X509), CertificatesFree> certificates(CMS_get1_certs(cms.get()));
    QList<QByteArray> list;
    const int count = certificates ? sk_X509_num(certificates.get()) : 0;
    for (int i = 0; i < count; ++i) {
        unsigned char* der = nullptr;
        // With a null pointer i2d_X509 allocates the buffer itself, freed once copied.
        const int length = i2d_X509(sk_X509_value(certificates.get(), i), &der);
        if (length <= 0)
            return Result::failure(openSslError(QStringLiteral("A signing certificate cannot be encoded")));
        list.append(QByteArray(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
    }
    // Only successful verifications are cached, so a failing signature is checked again on every
    // call.
    verifiedSignatures().insert(key, list);
    return Result::success({list, identity});
}

bool CodeSigning::certificatesMatch(const QList<QByteArray>& first, const QList<QByteArray>& second) {
    // Equal only with the same certificates, byte for byte, in the same order.
    return first == second;
}

QString CodeSigning::foreignCodeIn(pid_t pid) {
    if (pid <= 0)
        return QStringLiteral("No process identifier was given.");
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);

    // A library of the caller's own, loaded at start and then unmapped, shows only here; but the loader
    // ignores these variables in a process the kernel ran in secure mode (a set-group-id exec), so
    // there they name nothing that was loaded (conda and CUDA set them for every program).
    const std::optional<QByteArray> auxiliary = readProcFile(proc + QStringLiteral("auxv"), 64 << 10);
    if (!auxiliary)
        return QStringLiteral("The auxiliary vector of process %1 cannot be read.").arg(pid);
    bool secure = false;
    constexpr qsizetype pair = 2 * sizeof(unsigned long);
    // The auxiliary vector is pairs of unsigned long; a missing AT_SECURE leaves the process
    // treated as not secure.
    for (qsizetype at = 0; at + pair <= auxiliary->size(); at += pair) {
        unsigned long entry[2];
        std::memcpy(entry, auxiliary->constData() + at, sizeof entry);
        if (entry[0] == AT_SECURE)
            secure = entry[1] != 0;
    }
    const std::optional<QByteArray> environment =
        secure ? QByteArray() : readProcFile(proc + QStringLiteral("environ"), 16 << 20);
    if (!environment)
        return QStringLiteral("The environment of process %1 cannot be read.").arg(pid);
    for (const QByteArray& entry : environment->split('\0')) {
        for (const char* variable : {"LD_PRELOAD=", "LD_LIBRARY_PATH=", "LD_AUDIT="}) {
            // A variable set to an empty value, such as "LD_PRELOAD=", does not count.
            if (entry.startsWith(variable) && entry.size() > qsizetype(std::strlen(variable)))
                return QStringLiteral("Process %1 runs with %2 set.")
                    .arg(pid)
                    .arg(QString::fromLatin1(variable).chopped(1));
        }
    }

    // Every executable mapping, however it came to be loaded (preloading, library paths, plugins): the
    // mapped file itself is looked at through map_files, so no name or link can stand in for it.
    const std::optional<QByteArray> maps = readProcFile(proc + QStringLiteral("maps"), 64 << 20);
    if (!maps)
        return QStringLiteral("The memory map of process %1 cannot be read.").arg(pid);
    for (const QByteArray& line : maps->split('\n')) {
        // A maps line holds address range, permissions, offset, device, inode and path; the third
        // permission letter, as in "r-xp", marks executable mappings.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields[1].size() < 3 || fields[1][2] != 'x')
            continue;
        struct stat info;
        // map_files names each entry by the address range, and stat follows it to the mapped file
        // itself.
        const QByteArray mapped = QFile::encodeName(proc + QStringLiteral("map_files/")) + fields[0];
        if (::stat(mapped.constData(), &info) != 0) {
            if (errno == ENOENT)
                continue; // not backed by a file: the stack, vdso, or code made at run time
            return QStringLiteral("The code mapped by process %1 cannot be checked: %2")
                .arg(pid)
                .arg(errnoText(errno));
        }
        if (!S_ISREG(info.st_mode) || !ownedByRootOnly(info)) {
            // The path field may hold spaces, so the remaining fields are joined back, with single
            // spaces.
            const QString path = fields.size() > 5 ? QString::fromUtf8(fields.mid(5).join(' ')) : QString();
            return QStringLiteral("Process %1 runs code from %2, which is not a file of root's that only "
                                  "root can write.")
                .arg(pid)
                .arg(path.isEmpty() ? QStringLiteral("an unnamed file") : path);
        }
    }
    // Empty means no foreign code was found.
    return {};
}

QString CodeSigning::tracingExposure(pid_t pid) {
    if (pid <= 0)
        return QStringLiteral("No process identifier was given.");
    // The kernel gives the files of a process that is not dumpable to root; the folder keeps its owner.
    const FileDescriptor fd(openForCheck(QStringLiteral("/proc/%1/status").arg(pid), false));
    struct stat info;
    const std::optional<QByteArray> status =
        fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 ? readBounded(fd.get(), 64 << 10) : std::nullopt;
    if (!status)
        return QStringLiteral("The status of process %1 cannot be read.").arg(pid);
    std::optional<qint64> tracer;
    bool allRoot = false;
    for (const QByteArray& line : status->split('\n')) {
        if (line.startsWith("TracerPid:")) {
            bool ok = false;
            // The value after "TracerPid:", 0 when nothing traces the process.
            const qint64 value = line.mid(10).trimmed().toLongLong(&ok);
            if (ok)
                tracer = value;
        } else if (line.startsWith("Uid:")) {
            // Real, effective, saved and file-system user: only a process of root's alone needs root to
            // trace it.
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            // Exactly four IDs, every one "0".
            allRoot = ids.size() == 4 &&
                      std::all_of(ids.begin(), ids.end(), [](const QByteArray& id) { return id == "0"; });
        }
    }
    // A status without a TracerPid line is refused rather than taken as untraced.
    if (!tracer)
        return QStringLiteral("The status of process %1 does not tell its tracer.").arg(pid);
    if (*tracer != 0)
        return QStringLiteral("Process %1 is traced by process %2.").arg(pid).arg(*tracer);
    // Exposed unless every user ID is root or the status file belongs to root, as it does for a
    // process that is not dumpable.
    if (!allRoot && info.st_uid != 0)
        return QStringLiteral("Process %1 can be traced by other processes of its user.").arg(pid);
    return {};
}

std::optional<quint64> CodeSigning::processStartTime(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const std::optional<QByteArray> stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid), 4096);
    if (!stat)
        return std::nullopt;
    // The command name in parentheses may hold spaces and parentheses itself: count after the last one.
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // The first field after the parenthesis is the state, field 3, so field 22 lands at index 19.
    const QList<QByteArray> fields = stat->mid(close + 1).simplified().split(' ');
    // After the name come the state (field 3) and then the others; the start time is field 22.
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    // The start time in clock ticks since boot.
    const quint64 start = fields[19].toULongLong(&ok);
    return ok ? std::optional<quint64>(start) : std::nullopt;
}

std::optional<pid_t> CodeSigning::parentProcess(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const std::optional<QByteArray> status = readProcFile(QStringLiteral("/proc/%1/status").arg(pid), 64 << 10);
    if (!status)
        return std::nullopt;
    for (const QByteArray& line : status->split('\n')) {
        if (line.startsWith("PPid:")) {
            bool ok = false;
            const int parent = line.mid(5).trimmed().toInt(&ok);
            // A PPid of 0, as for a process with no parent, gives none.
            return ok && parent > 0 ? std::optional<pid_t>(parent) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<ExecutableIdentity> CodeSigning::executableIdentity(pid_t pid) {
    struct stat info;
    // stat follows the exe link to the running file, and identityOf builds the same identity that
    // signingInformation returns, so the two can be compared.
    if (pid <= 0 || ::stat(QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid)).constData(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}
