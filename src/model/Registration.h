#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

#include <sys/types.h>

// What a launch agent or a browser's native-messaging manifest registers: the program it runs and the
// name it registers under. The program says whose it is; other keys (descriptions, comments) say
// nothing of that, however they mention an application.
struct Registration {
    QString program; // a launch agent's "Program", else its first "ProgramArguments"; a manifest's "path"
    QStringList arguments; // what a launch agent's "ProgramArguments" passes after the program's own name
    QString label;         // a launch agent's "Label"; a manifest's "name"

    // None when the value is not a dictionary.
    static std::optional<Registration> ofLaunchAgent(const QVariant& dictionary);
    // None when the bytes are not a JSON object, with the comments that browsers accept.
    static std::optional<Registration> ofManifest(QByteArrayView json);

    // The path of what really runs: the program, or the script or program that a shell ("sh -c …",
    // "bash script"), "env" or "open" is given. Empty when nothing is named to run.
    QString runs() const;
};

// JSON with its "//" and "/* */" comments outside strings made blanks; none for a comment left open.
// Linear in the bytes; never throws.
std::optional<QByteArray> withoutJsonComments(QByteArrayView json);

enum class RegistrationKind { launchAgent, manifest };

// A registration file as it was read: the very file (device and inode of the descriptor read) and
// what its bytes say, none when they are no registration (not parsed, too large).
struct RegistrationFile {
    std::optional<Registration> registration;
    dev_t device = 0;
    ino_t inode = 0;
};

// Opens the file once, through no symbolic link at any component of path, and reads it from that
// descriptor. None when no regular file could be opened there (nothing, a folder, a link, a FIFO).
std::optional<RegistrationFile> readRegistrationFile(const QString& path, RegistrationKind kind);
using RegistrationReader = std::function<std::optional<RegistrationFile>(const QString&, RegistrationKind)>;

// Registration files larger than this are not read: real ones are a few kilobytes, and a search must
// not load an arbitrary file into memory.
inline constexpr qint64 maximumRegistrationFileSize = 4 * 1024 * 1024;
