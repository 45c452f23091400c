#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// What a launch agent or a browser's native-messaging manifest registers: the program it runs and the
// name it registers under. The program says whose it is; other keys (descriptions, comments) say
// nothing of that, however they mention an application.
struct Registration {
    QString program; // a launch agent's "Program", else its first "ProgramArguments"; a manifest's "path"
    QString label;   // a launch agent's "Label"; a manifest's "name"

    // None when the value is not a dictionary.
    static std::optional<Registration> ofLaunchAgent(const QVariant& dictionary);
    // None when the bytes are not a JSON object.
    static std::optional<Registration> ofManifest(const QByteArray& json);

    enum class Owner {
        unnamed,     // no program is named: its name and label are all there is to go by
        application, // the program lies inside the application's bundle
        namedAfter,  // another program, but the file is named exactly after the application
        elsewhere,   // another program's, not the application's
    };
    // Whose the program is, for the application whose bundle lies at bundlePath. The program's path is
    // cleaned first, so "Tool.app/../Other" does not lie inside "Tool.app".
    Owner owner(const QString& bundlePath) const;
    // The same for the file named fileName (extension included): one that runs another program is still
    // the application's when its stem is exactly one of the bundle identifiers, in any case.
    Owner owner(const QString& fileName, const QString& bundlePath,
                const QStringList& bundleIdentifiers) const {
        const Owner byProgram = owner(bundlePath);
        return byProgram == Owner::elsewhere && namedAfter(fileName, bundleIdentifiers) ? Owner::namedAfter
                                                                                        : byProgram;
    }
    static bool namedAfter(const QString& fileName, const QStringList& bundleIdentifiers);
};

// The registration of a launch agent (manifest false) or a native-messaging manifest; none when the
// file cannot be read or parsed.
std::optional<Registration> readRegistration(const QString& path, bool manifest);

// Registration files larger than this are not read: real ones are a few kilobytes, and a search must
// not load an arbitrary file into memory.
inline constexpr qint64 maximumRegistrationFileSize = 4 * 1024 * 1024;
