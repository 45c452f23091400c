#pragma once

#include <QString>

// An error as the platform reports it: a domain, a code in that domain and a readable description.
struct PlatformError {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;

    static inline const QString posixDomain = QStringLiteral("NSPOSIXErrorDomain");
    static inline const QString cocoaDomain = QStringLiteral("NSCocoaErrorDomain");

    // File-error codes of the Cocoa domain.
    enum CocoaCode : qint64 {
        fileNoSuchFile = 4,
        fileReadNoPermission = 257,
        fileReadUnknown = 256,
        fileWriteUnknown = 512,
        fileWriteNoPermission = 513,
        fileWriteVolumeReadOnly = 642,
    };

    enum class FileOperation { read, write };

    // errno of a file operation on path, in the Cocoa file-error domain where a code fits and in the
    // POSIX domain otherwise; the description names the item.
    static PlatformError fromFileErrno(int error, const QString& path, FileOperation operation);
    static PlatformError fromPosix(int error);

    friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// Whether the error says that the user may not touch the item. Shared by both programs.
bool isPermissionError(const PlatformError& error);
