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
    // after the process started does not stand in for it.
    static CodeSigningResult<StaticCode> copyGuestStaticCode(pid_t pid);
    static StaticCode staticCodeForExecutable(const QString& path);

    // The signature's certificates, DER, in stored order, once the signature has been verified over the
    // executable's bytes. An executable without a signature file is unsigned: an empty list.
    static CodeSigningResult<QList<QByteArray>> signingCertificates(const StaticCode& code);

    static bool certificatesMatch(const QList<QByteArray>& first, const QList<QByteArray>& second);

    // Signature files larger than this are refused unread.
    static constexpr qint64 maximumSignatureSize = 4 * 1024 * 1024;
};
