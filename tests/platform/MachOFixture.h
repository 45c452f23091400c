/*
 * Builds byte images of Mach-O files for the entitlements tests. A thin image has a header, a UUID
 * load command and, when a signature is given, a code-signature command pointing at the signature
 * appended after 64 bytes of filler code. A universal file packs several thin images behind a
 * table of offsets. Signatures are super-blobs: an index of slot types and offsets followed by the
 * blobs themselves. The helpers build on one another, from entitlementsXml through
 * entitlementsBlob, superBlob and signatureWith to thin and fat.
 */
#pragma once

// Small Mach-O files for tests: just the headers, load commands and code-signature super-blob that
// the entitlements reader looks at.

#include "XmlPropertyList.h"
#include "platform/PropertyList.h"

#include <QByteArray>
#include <QList>
#include <QVariantMap>
#include <QtEndian>

#include <optional>
#include <utility>

namespace macho {

constexpr quint32 cpuX86_64 = 0x01000007;
constexpr quint32 cpuArm64 = 0x0100000C;
constexpr quint32 cpuPowerPC = 18;
#if defined(__aarch64__)
// The host type is chosen at compile time, so a test can build one slice for the running machine
// and one for another.
constexpr quint32 hostCpu = cpuArm64;
constexpr quint32 otherCpu = cpuX86_64;
#else
constexpr quint32 hostCpu = cpuX86_64;
constexpr quint32 otherCpu = cpuArm64;
#endif

// Blobs and universal headers always use the big-endian default. thin passes its own byte order so
// the header and commands follow the requested endianness.
inline void put32(QByteArray& bytes, quint32 value, bool bigEndian = true) {
    char buffer[4];
    if (bigEndian)
        qToBigEndian(value, buffer);
    else
        qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

inline void put64(QByteArray& bytes, quint64 value) {
    char buffer[8];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 8);
}

inline QByteArray entitlementsXml(const QStringList& groups) {
    return testsupport::xmlPropertyList(
        QVariantMap{{QStringLiteral("com.apple.security.application-groups"), QVariant(groups)}});
}

// The length field counts the 8-byte header too, so a 10-byte payload gives a length of 18.
inline QByteArray blob(quint32 magic, const QByteArray& payload) {
    QByteArray bytes;
    put32(bytes, magic);
    put32(bytes, quint32(payload.size() + 8));
    return bytes + payload;
}

inline QByteArray entitlementsBlob(const QByteArray& xml) {
    return blob(0xFADE7171, xml);
}

// An embedded-signature super-blob holding the given (slot type, blob) pairs.
inline QByteArray superBlob(const QList<std::pair<quint32, QByteArray>>& slots) {
    QByteArray index;
    QByteArray body;
    // The header holds magic, length and count in 12 bytes, plus 8 bytes per index entry. Offsets
    // count from the start of the super-blob, so with two slots the first blob sits at 28 and the
    // second at 28 plus the size of the first.
    const quint32 headerSize = 12 + 8 * quint32(slots.size());
    for (const auto& [type, content] : slots) {
        put32(index, type);
        put32(index, headerSize + quint32(body.size()));
        body += content;
    }
    QByteArray bytes;
    put32(bytes, 0xFADE0CC0);
    put32(bytes, headerSize + quint32(body.size()));
    put32(bytes, quint32(slots.size()));
    return bytes + index + body;
}

inline QByteArray signatureWith(const QStringList& groups) {
    // A code directory in slot 0 first, as real signatures have.
    return superBlob(
        {{0, blob(0xFADE0C02, QByteArray(40, '\x01'))}, {5, entitlementsBlob(entitlementsXml(groups))}});
}

// A thin image: header, a UUID command, then LC_CODE_SIGNATURE when a signature is given, some
// "code", and the signature at the end.
inline QByteArray thin(const std::optional<QByteArray>& signature, bool is64 = true, bool bigEndian = false,
                       quint32 cpu = hostCpu) {
    const bool le = !bigEndian;
    // The 64-bit header carries one more 4-byte field, appended below when is64 is set.
    const quint32 headerSize = is64 ? 32 : 28;
    // The UUID command takes 24 bytes, and the signature command adds 16.
    const quint32 commandsSize = 24 + (signature ? 16 : 0);
    const QByteArray code(64, '\x90');
    QByteArray bytes;
    put32(bytes, is64 ? 0xFEEDFACF : 0xFEEDFACE, !le);
    put32(bytes, cpu, !le);
    put32(bytes, 3, !le);
    put32(bytes, 2, !le); // executable
    // The load-command count follows whether a signature command is written.
    put32(bytes, signature ? 2 : 1, !le);
    put32(bytes, commandsSize, !le);
    put32(bytes, 0, !le);
    if (is64)
        put32(bytes, 0, !le);
    put32(bytes, 0x1B, !le); // LC_UUID
    put32(bytes, 24, !le);
    bytes.append(16, '\x42');
    if (signature) {
        put32(bytes, 0x1D, !le);
        put32(bytes, 16, !le);
        // The signature starts right after the header, the commands and the code. For a 64-bit
        // image with a signature this is 32 + 40 + 64 = 136.
        put32(bytes, headerSize + commandsSize + quint32(code.size()), !le);
        put32(bytes, quint32(signature->size()), !le);
    }
    bytes += code;
    if (signature)
        bytes += *signature;
    return bytes;
}

// A universal file of the given (cpu type, image) pairs, each image aligned to 16 bytes.
inline QByteArray fat(const QList<std::pair<quint32, QByteArray>>& images, bool is64 = false) {
    const quint32 entrySize = is64 ? 32 : 20;
    // The first image starts past the 8-byte header and the table, rounded up to 16. Two 32-bit
    // entries give 8 + 40 = 48, which is already aligned, and three give 68, which rounds up to
    // 80.
    quint64 offset = (8 + entrySize * quint32(images.size()) + 15) / 16 * 16;
    QByteArray table;
    QByteArray body;
    for (const auto& [cpu, image] : images) {
        put32(table, cpu);
        put32(table, 0);
        if (is64) {
            put64(table, offset);
            put64(table, quint64(image.size()));
            put32(table, 4);
            put32(table, 0);
        } else {
            put32(table, quint32(offset));
            put32(table, quint32(image.size()));
            put32(table, 4);
        }
        QByteArray padded = image;
        // Each image is padded to a multiple of 16 so the next offset stays aligned. A 100-byte
        // image gets 12 zero bytes.
        padded.append((16 - padded.size() % 16) % 16, '\0');
        body += padded;
        offset += quint64(padded.size());
    }
    QByteArray bytes;
    put32(bytes, is64 ? 0xCAFEBABF : 0xCAFEBABE);
    put32(bytes, quint32(images.size()));
    bytes += table;
    // Zeros fill the gap from the end of the table to the same rounded offset computed for the
    // first image.
    bytes.append(int((8 + entrySize * quint32(images.size()) + 15) / 16 * 16 - bytes.size()), '\0');
    return bytes + body;
}

} // namespace macho
