#include "CodeSigning.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct CertificatesFree {
    void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};

QString openSslError(const QString& what) {
    QString text = what;
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += QStringLiteral(": ") + QString::fromLatin1(buffer);
    }
    ERR_clear_error();
    return text;
}

CodeSigningResult<StaticCode> staticCodeOfLink(const QString& link, const QString& whose) {
    const QByteArray native = QFile::encodeName(link);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
    if (length < 0 || length >= target.size()) {
        const int error = length < 0 ? errno : ENAMETOOLONG;
        return CodeSigningResult<StaticCode>::failure(
            QStringLiteral("The executable of %1 cannot be found: %2")
                .arg(whose, QString::fromLocal8Bit(std::strerror(error))));
    }
    target.truncate(length);
    const QString path = QFile::decodeName(target);
    if (path.endsWith(QLatin1String(" (deleted)")))
        return CodeSigningResult<StaticCode>::failure(
            QStringLiteral("The executable of %1 was removed or replaced on disk.").arg(whose));
    return CodeSigningResult<StaticCode>::success({link, path + QStringLiteral(".sig")});
}

} // namespace

CodeSigningResult<StaticCode> CodeSigning::copySelfStaticCode() {
    return staticCodeOfLink(QStringLiteral("/proc/self/exe"), QStringLiteral("this process"));
}

CodeSigningResult<StaticCode> CodeSigning::copyGuestStaticCode(pid_t pid) {
    if (pid <= 0)
        return CodeSigningResult<StaticCode>::failure(QStringLiteral("No process identifier was given."));
    return staticCodeOfLink(QStringLiteral("/proc/%1/exe").arg(pid), QStringLiteral("process %1").arg(pid));
}

StaticCode CodeSigning::staticCodeForExecutable(const QString& path) {
    return {path, path + QStringLiteral(".sig")};
}

CodeSigningResult<QList<QByteArray>> CodeSigning::signingCertificates(const StaticCode& code) {
    using Result = CodeSigningResult<QList<QByteArray>>;
    const QFileInfo signatureInfo(code.signaturePath);
    if (!signatureInfo.exists() && !signatureInfo.isSymLink())
        return Result::success({});

    QFile signatureFile(code.signaturePath);
    if (signatureInfo.size() > maximumSignatureSize)
        return Result::failure(QStringLiteral("The code signature is too large."));
    if (!signatureFile.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("The code signature cannot be read: ") +
                               signatureFile.errorString());
    const QByteArray signature = signatureFile.read(maximumSignatureSize + 1);
    if (signature.size() > maximumSignatureSize)
        return Result::failure(QStringLiteral("The code signature is too large."));

    ERR_clear_error();
    const std::unique_ptr<BIO, BioFree> signatureBio(
        BIO_new_mem_buf(signature.constData(), int(signature.size())));
    const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        signatureBio ? d2i_CMS_bio(signatureBio.get(), nullptr) : nullptr);
    if (!cms)
        return Result::failure(openSslError(QStringLiteral("The code signature is not a CMS structure")));
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return Result::failure(QStringLiteral("The code signature is not signed data."));
    // An attached signature would vouch for its own content instead of the executable's bytes.
    if (CMS_is_detached(cms.get()) != 1)
        return Result::failure(QStringLiteral("The code signature is not detached."));

    const QByteArray executable = QFile::encodeName(code.executablePath);
    const std::unique_ptr<BIO, BioFree> content(BIO_new_file(executable.constData(), "rb"));
    if (!content)
        return Result::failure(openSslError(QStringLiteral("The executable cannot be read")));
    // No store: the chains are compared by the caller instead of being trusted.
    if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return Result::failure(openSslError(QStringLiteral("The code signature is invalid")));

    const std::unique_ptr<STACK_OF(X509), CertificatesFree> certificates(CMS_get1_certs(cms.get()));
    QList<QByteArray> list;
    const int count = certificates ? sk_X509_num(certificates.get()) : 0;
    for (int i = 0; i < count; ++i) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(sk_X509_value(certificates.get(), i), &der);
        if (length <= 0)
            return Result::failure(openSslError(QStringLiteral("A signing certificate cannot be encoded")));
        list.append(QByteArray(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
    }
    return Result::success(list);
}

bool CodeSigning::certificatesMatch(const QList<QByteArray>& first, const QList<QByteArray>& second) {
    return first == second;
}
