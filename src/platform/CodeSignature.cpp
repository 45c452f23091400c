/*
 * Reads the entitlements dictionary from a Mach-O executable without checking the signature. Every
 * entry point ends in entitlementsIn over a Source, which reads either a RegularFile at offsets or
 * an in-memory view. entitlementsIn handles a universal header and picks one Slice,
 * entitlementsInSlice walks the load commands to the code-signature command, and
 * entitlementsInSignature walks the super-blob index to the entitlements blob and parses its
 * property list. Every read goes through readRange, which bounds offset and length by the slice
 * and by maximumRead before touching the bytes, so no offset taken from the file reaches outside
 * it.
 */
#include "CodeSignature.h"

#include "platform/PropertyList.h"
#include "platform/RegularFile.h"

#include <QFileInfo>
#include <QtEndian>

#include <functional>

namespace {

constexpr quint32 fatMagic = 0xCAFEBABE;
constexpr quint32 fatMagic64 = 0xCAFEBABF;
constexpr quint32 machMagic = 0xFEEDFACE;
constexpr quint32 machMagic64 = 0xFEEDFACF;
constexpr quint32 machCigam = 0xCEFAEDFE;
constexpr quint32 machCigam64 = 0xCFFAEDFE;
constexpr quint32 loadCodeSignature = 0x1D;
constexpr quint32 embeddedSignatureMagic = 0xFADE0CC0;
constexpr quint32 embeddedEntitlementsMagic = 0xFADE7171;
constexpr quint32 entitlementsSlot = 5;

// No single structure we read comes near this; it bounds what a hostile header can make us allocate.
constexpr quint64 maximumRead = 16 * 1024 * 1024;

#if defined(__x86_64__)
constexpr quint32 hostCpuType = 0x01000007;
#elif defined(__aarch64__)
constexpr quint32 hostCpuType = 0x0100000C;
#elif defined(__i386__)
constexpr quint32 hostCpuType = 7;
#elif defined(__arm__)
constexpr quint32 hostCpuType = 12;
#else
// On other architectures only an entry whose CPU type field is 0 matches; otherwise the first
// slice is read.
constexpr quint32 hostCpuType = 0;
#endif

// Random access to the bytes of a file or of a buffer; reads are bounded and exact.
struct Source {
    quint64 size = 0;
    // Takes absolute offsets in the source and returns none when the bytes cannot be read.
    std::function<std::optional<QByteArray>(quint64 offset, quint64 length)> read;
};

// One architecture's image inside the file.
struct Slice {
    quint64 offset = 0;
    quint64 size = 0;
};

quint32 be32(const char* p) {
    return qFromBigEndian<quint32>(p);
}

std::optional<QByteArray> readRange(const Source& source, const Slice& slice, quint64 offset,
                                    quint64 length) {
    // Written as length against slice.size - offset after offset is known to be within the size,
    // so nothing can wrap around; with size 100, offset 90 and length 20, 20 > 10 and the read is
    // refused.
    if (length > maximumRead || offset > slice.size || length > slice.size - offset)
        return std::nullopt;
    return source.read(slice.offset + offset, length);
}

// The super-blob of the signature and its entitlements blob, an XML property list. Big-endian always.
std::optional<QVariantMap> entitlementsInSignature(const Source& source, const Slice& slice, quint64 offset,
                                                   quint64 size) {
    // The super-blob header is 12 bytes: magic, total length and index entry count.
    if (size < 12)
        return std::nullopt;
    const auto head = readRange(source, slice, offset, 12);
    if (!head || be32(head->constData()) != embeddedSignatureMagic)
        return std::nullopt;
    const quint64 length = be32(head->constData() + 4);
    const quint64 count = be32(head->constData() + 8);
    // Each index entry is 8 bytes (type and offset), so the count must fit in the blob after its
    // header; a length of 52 allows at most 5 entries.
    if (length < 12 || length > size || count > (length - 12) / 8)
        return std::nullopt;
    const auto index = readRange(source, slice, offset + 12, count * 8);
    if (!index)
        return std::nullopt;
    // The first entitlements entry decides: a malformed one ends the search with none instead of
    // trying later entries.
    for (quint64 i = 0; i < count; ++i) {
        const char* entry = index->constData() + i * 8;
        if (be32(entry) != entitlementsSlot)
            continue;
        const quint64 blobOffset = be32(entry + 4);
        // Blob offsets are relative to the super-blob and must leave room for the 8-byte blob
        // header inside its length.
        if (blobOffset > length - 8)
            return std::nullopt;
        const auto blobHead = readRange(source, slice, offset + blobOffset, 8);
        if (!blobHead || be32(blobHead->constData()) != embeddedEntitlementsMagic)
            return std::nullopt;
        const quint64 blobLength = be32(blobHead->constData() + 4);
        // The blob length counts its own 8-byte header, so the payload is blobLength - 8 bytes.
        if (blobLength < 8 || blobLength > length - blobOffset)
            return std::nullopt;
        const auto payload = readRange(source, slice, offset + blobOffset + 8, blobLength - 8);
        if (!payload)
            return std::nullopt;
        const auto value = PropertyList::read(*payload);
        if (!value || value->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return value->toMap();
    }
    return std::nullopt;
}

std::optional<QVariantMap> entitlementsInSlice(const Source& source, const Slice& slice) {
    // 28 bytes is the 32-bit header; the 64-bit header has 4 more, so its load commands start at
    // 32.
    const auto header = readRange(source, slice, 0, 28);
    if (!header)
        return std::nullopt;
    const char* h = header->constData();
    // The magic is read little-endian, so a file written big-endian shows one of the swapped
    // constants, which sets bigEndian for every later field.
    const quint32 magic = qFromLittleEndian<quint32>(h);
    if (magic != machMagic && magic != machMagic64 && magic != machCigam && magic != machCigam64)
        return std::nullopt;
    const bool bigEndian = magic == machCigam || magic == machCigam64;
    const bool is64 = magic == machMagic64 || magic == machCigam64;
    const auto u32 = [bigEndian](const char* p) {
        return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    };
    const quint32 commandCount = u32(h + 16);
    // The command count is at offset 16 and the total size of the commands at offset 20.
    const auto commands = readRange(source, slice, is64 ? 32 : 28, u32(h + 20));
    if (!commands)
        return std::nullopt;
    const char* data = commands->constData();
    const quint64 size = quint64(commands->size());
    quint64 position = 0;
    // The loop ends after the declared count or when fewer than 8 bytes are left for a command
    // header.
    for (quint32 i = 0; i < commandCount && size - position >= 8; ++i) {
        const quint32 command = u32(data + position);
        const quint64 commandSize = u32(data + position + 4);
        // A size under 8 could not hold the command's own header, and one past the end would read
        // beyond the commands.
        if (commandSize < 8 || commandSize > size - position)
            return std::nullopt;
        if (command == loadCodeSignature) {
            if (commandSize < 16)
                return std::nullopt;
            // The signature's offset and size are relative to the slice, not the file.
            const quint64 offset = u32(data + position + 8);
            const quint64 length = u32(data + position + 12);
            // The signature must lie inside the image it signs.
            if (offset > slice.size || length > slice.size - offset)
                return std::nullopt;
            // Only the first code-signature command is used.
            return entitlementsInSignature(source, slice, offset, length);
        }
        position += commandSize;
    }
    return std::nullopt;
}

// A universal file holds one image per architecture; like the system, we read the one this machine would
// run, else the first.
std::optional<QVariantMap> entitlementsIn(const Source& source) {
    const Slice whole{0, source.size};
    const auto head = readRange(source, whole, 0, 8);
    if (!head)
        return std::nullopt;
    // The universal header is big-endian whatever the machine.
    const quint32 magic = be32(head->constData());
    if (magic != fatMagic && magic != fatMagic64)
        return entitlementsInSlice(source, whole);
    const bool is64 = magic == fatMagic64;
    const quint64 entrySize = is64 ? 32 : 20;
    const quint64 count = be32(head->constData() + 4);
    // The entry table must fit after the 8-byte header; a 1000-byte file with 20-byte entries
    // allows at most 49 entries. The subtraction is safe because the 8-byte read above succeeded.
    if (count == 0 || count > (source.size - 8) / entrySize)
        return std::nullopt;
    const auto table = readRange(source, whole, 8, count * entrySize);
    if (!table)
        return std::nullopt;
    std::optional<quint64> chosen;
    for (quint64 i = 0; i < count; ++i) {
        if (be32(table->constData() + i * entrySize) == hostCpuType) {
            chosen = i;
            break;
        }
    }
    // With no entry for this machine's CPU type, entry 0 is used.
    const char* entry = table->constData() + chosen.value_or(0) * entrySize;
    Slice slice;
    if (is64) {
        // In 64-bit entries offset and size are 8-byte fields at 8 and 16; in 32-bit entries they
        // are 4-byte fields at 8 and 12.
        slice.offset = qFromBigEndian<quint64>(entry + 8);
        slice.size = qFromBigEndian<quint64>(entry + 16);
    } else {
        slice.offset = be32(entry + 8);
        slice.size = be32(entry + 12);
    }
    // The slice must lie inside the file, checked in the same wrap-free form as readRange.
    if (slice.offset > source.size || slice.size > source.size - slice.offset)
        return std::nullopt;
    return entitlementsInSlice(source, slice);
}

bool isPlainFileName(const QString& name) {
    // Refuses any name that could point outside Contents/MacOS: empty, a dot entry, one with a
    // slash, or one holding NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

std::optional<QVariantMap> CodeSignature::entitlements(const QString& path) {
    // Anything that is not a directory, a missing path included, is read as an executable file.
    if (!QFileInfo(path).isDir())
        return entitlementsOfExecutable(path);
    const auto bytes =
        RegularFile::read(path + QLatin1String("/Contents/Info.plist"), RegularFile::propertyListLimit);
    const auto info = bytes ? PropertyList::read(*bytes) : std::nullopt;
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return entitlementsOfBundle(path, info->toMap());
}

std::optional<QVariantMap> CodeSignature::entitlementsOfBundle(const QString& bundlePath,
                                                               const QVariantMap& info) {
    const auto executable = mainExecutablePath(bundlePath, info);
    return executable ? entitlementsOfExecutable(*executable) : std::nullopt;
}

std::optional<QVariantMap> CodeSignature::entitlementsOfExecutable(const QString& executablePath) {
    return entitlementsOfFile(RegularFile(executablePath));
}

std::optional<QVariantMap> CodeSignature::entitlementsOfFile(const RegularFile& file) {
    if (!file.isOpen())
        return std::nullopt;
    // The lambda holds the file by reference; the Source lives only for this call, so the file
    // outlives it.
    return entitlementsIn({quint64(file.size()), [&file](quint64 offset, quint64 length) {
                               return file.readAt(qint64(offset), qint64(length));
                           }});
}

std::optional<QVariantMap> CodeSignature::entitlementsInMachO(QByteArrayView bytes) {
    // The view is copied into the lambda, but the bytes it shows must stay valid for the call.
    return entitlementsIn({quint64(bytes.size()), [bytes](quint64 offset, quint64 length) {
                               // readRange has bounded both by the size.
                               return std::optional<QByteArray>(
                                   bytes.sliced(qsizetype(offset), qsizetype(length)).toByteArray());
                           }});
}

std::optional<QString> CodeSignature::mainExecutablePath(const QString& bundlePath, const QVariantMap& info) {
    const QVariant name = info.value(QStringLiteral("CFBundleExecutable"));
    if (name.typeId() != QMetaType::QString || !isPlainFileName(name.toString()))
        return std::nullopt;
    // The bundle path is joined as given, without being cleaned.
    return bundlePath + QLatin1String("/Contents/MacOS/") + name.toString();
}
