#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

// The code of an executable as the signature check sees it: the file its bytes are read from and the
// detached signature beside the executable.
struct StaticCode {
    QString executablePath;
    QString signaturePath;
    // A caller's files must be root's and writable by nobody else, so that no other user can have put
    // them there.
    bool requireRootOwnership = false;
};

// The file a check read, to tell later whether a process still runs the same one.
struct ExecutableIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    friend bool operator==(const ExecutableIdentity&, const ExecutableIdentity&) = default;
};

struct SigningInformation {
    QList<QByteArray> certificates;
    ExecutableIdentity executable;
};

// A value or the text of the reason it could not be had.
template <typename T> struct CodeSigningResult {
    std::optional<T> value;
    QString errorMessage;

    static CodeSigningResult success(T result) { return {std::move(result), {}}; }
    static CodeSigningResult failure(QString message) { return {std::nullopt, std::move(message)}; }
};

// Signatures of executables: "<executable>.sig" beside each, a DER CMS SignedData detached over the
// executable's exact bytes and carrying the signer's certificate chain. No trust store is consulted:
// programs trust each other when their certificate lists are equal.
class CodeSigning {
public:
    static CodeSigningResult<StaticCode> copySelfStaticCode();
    // The running executable of a process; its bytes are read through /proc, so a file replaced on disk
    // after the process started does not stand in for it. Its files must belong to root.
    static CodeSigningResult<StaticCode> copyGuestStaticCode(pid_t pid);
    static StaticCode staticCodeForExecutable(const QString& path);

    // The signature's certificates, DER, in stored order, once the signature has been verified over the
    // executable's bytes. An executable without a signature file is unsigned: an empty list. Both files
    // must be regular and within their size bounds; the signature is opened without following a link.
    static CodeSigningResult<QList<QByteArray>> signingCertificates(const StaticCode& code);
    static CodeSigningResult<SigningInformation> signingInformation(const StaticCode& code);

    static bool certificatesMatch(const QList<QByteArray>& first, const QList<QByteArray>& second);

    // The signature covers the executable's bytes, not the code running in the process: empty when
    // every executable mapping of the process comes from a regular file of root's that nobody else can
    // write and no loader variable is set in its environment, else the reason.
    static QString foreignCodeIn(pid_t pid);

    // Empty when no process traces pid and no process of its user could start to: it is not traced
    // (TracerPid in its status is 0) and, unless it runs as root alone, it made itself non-dumpable,
    // which the kernel shows by giving its /proc files to root. Else the reason.
    static QString tracingExposure(pid_t pid);

    // The process's start time in clock ticks since boot (field 22 of /proc/<pid>/stat), which together
    // with the pid tells one process from a later one that reuses the number.
    static std::optional<quint64> processStartTime(pid_t pid);

    // The parent of a process (PPid in its status), or none.
    static std::optional<pid_t> parentProcess(pid_t pid);
    // The file a process runs, as /proc/<pid>/exe leads to it; none when it cannot be looked at.
    static std::optional<ExecutableIdentity> executableIdentity(pid_t pid);

    static constexpr qint64 maximumExecutableSize = 512LL * 1024 * 1024;
    static constexpr qint64 maximumSignatureSize = 1024 * 1024;
};
