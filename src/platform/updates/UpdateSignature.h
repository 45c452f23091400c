#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures over downloaded updates. The public key is the application's own (32 raw bytes,
// base64); the signature comes with the feed item (64 raw bytes, base64).
namespace UpdateSignature {

enum class Check {
    valid,
    noPublicKey, // the build has no usable key, so nothing can be trusted
    noSignature, // the feed item carries no usable signature
    mismatch,    // the bytes are not what the key's owner signed
    unreadable,  // the file could not be read
};

Check verifyFile(const QString& path, const QByteArray& signatureBase64, const QByteArray& publicKeyBase64);
Check verify(const QByteArray& data, const QByteArray& signatureBase64, const QByteArray& publicKeyBase64);

} // namespace UpdateSignature
