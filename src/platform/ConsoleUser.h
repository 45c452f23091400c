#pragma once

#include <QString>

#include <functional>
#include <optional>

// The user signed in at the console: the active session of seat0.
struct ConsoleUser {
    QString name;
    quint32 uid = 0;
    QString homeDirectory;

    // Looked up afresh on every call; none when nobody is signed in at seat0.
    static std::optional<ConsoleUser> current();
    // The record of the account uid in a session of sessionClass; none unless that is a user's own
    // session ("user", not a greeter or lock screen) of an account with a name and a home folder.
    static std::optional<ConsoleUser> forSession(quint32 uid, const QString& sessionClass);

    friend bool operator==(const ConsoleUser&, const ConsoleUser&) = default;
};

// Where the helper asks for the console user; tests pass their own.
using ConsoleUserProvider = std::function<std::optional<ConsoleUser>()>;
