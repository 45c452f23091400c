#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariantMap>

#include <optional>

class RegularFile;

// The entitlements embedded in a Mach-O code signature (thin or universal, 32- or 64-bit, either byte
// order). The signature is only read, never validated. Anything malformed gives none.
class CodeSignature {
public:
    // For a bundle folder, the entitlements of its main executable (Contents/MacOS/ named by
    // "CFBundleExecutable"); for a file, those of the file itself.
    static std::optional<QVariantMap> entitlements(const QString& path);
    // The same with the bundle's information dictionary already read.
    static std::optional<QVariantMap> entitlementsOfBundle(const QString& bundlePath,
                                                           const QVariantMap& info);
    static std::optional<QVariantMap> entitlementsOfExecutable(const QString& executablePath);
    static std::optional<QVariantMap> entitlementsOfFile(const RegularFile& executable);
    static std::optional<QVariantMap> entitlementsInMachO(QByteArrayView bytes);

    // None when "CFBundleExecutable" is missing or is not a plain file name.
    static std::optional<QString> mainExecutablePath(const QString& bundlePath, const QVariantMap& info);
};
