/*
 * Checks Ed25519 signatures over update data with OpenSSL. verify and verifyFile both end in
 * verifyBytes, which decodes the base64 key and signature, builds the key and verifies the bytes
 * in one pass. verifyFile maps the file when it can and otherwise reads it whole.
 */
#include "UpdateSignature.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace {

constexpr qsizetype publicKeySize = 32;
constexpr qsizetype signatureSize = 64;

// Trims the input and rejects any invalid base64 and any decoded length other than size, so a
// 31-byte key or a 65-byte signature gives none.
std::optional<QByteArray> decode(const QByteArray& base64, qsizetype size) {
    const auto result =
        QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != size)
        return std::nullopt;
    return result.decoded;
}

UpdateSignature::Check verifyBytes(const uchar* data, size_t size, const QByteArray& signatureBase64,
                                   const QByteArray& publicKeyBase64) {
    using UpdateSignature::Check;
    // The key is checked first, so a build without a key reports noPublicKey even when the
    // signature is also missing.
    const std::optional<QByteArray> key = decode(publicKeyBase64, publicKeySize);
    if (!key)
        return Check::noPublicKey;
    const std::optional<QByteArray> signature = decode(signatureBase64, signatureSize);
    if (!signature)
        return Check::noSignature;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const uchar*>(key->constData()), size_t(key->size())),
        &EVP_PKEY_free);
    if (!pkey)
        return Check::noPublicKey;
    // Ed25519 takes no digest, hence the null digest arguments. The unique_ptrs free the key and
    // the context on every return.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return Check::mismatch;
    // A zero-length message still needs a non-null pointer; this byte is never read because the
    // length passed is 0.
    static const uchar empty = 0;
    const int verified =
        EVP_DigestVerify(context.get(), reinterpret_cast<const uchar*>(signature->constData()),
                         size_t(signature->size()), size ? data : &empty, size);
    // Only a return of 1 counts as valid; 0 and error values both count as a mismatch.
    return verified == 1 ? Check::valid : Check::mismatch;
}

} // namespace

UpdateSignature::Check UpdateSignature::verify(const QByteArray& data, const QByteArray& signatureBase64,
                                               const QByteArray& publicKeyBase64) {
    return verifyBytes(reinterpret_cast<const uchar*>(data.constData()), size_t(data.size()), signatureBase64,
                       publicKeyBase64);
}

UpdateSignature::Check UpdateSignature::verifyFile(const QString& path, const QByteArray& signatureBase64,
                                                   const QByteArray& publicKeyBase64) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Check::unreadable;
    // An empty file is verified as empty data without being mapped.
    if (file.size() == 0)
        return verify(QByteArray(), signatureBase64, publicKeyBase64);
    // Ed25519 signs the whole message at once; mapping the file spares a copy of a large download.
    const uchar* mapped = file.map(0, file.size());
    // When mapping fails, the file is read into memory instead.
    if (!mapped)
        return verify(file.readAll(), signatureBase64, publicKeyBase64);
    const Check check = verifyBytes(mapped, size_t(file.size()), signatureBase64, publicKeyBase64);
    // The mapping is released only after verification has finished with it.
    file.unmap(const_cast<uchar*>(mapped));
    return check;
}
