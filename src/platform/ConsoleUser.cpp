/*
 * Finds the user signed in at the console by asking systemd-logind for seat0's active session,
 * then turning that session's uid and class into an account record from the password database.
 * current() takes the session and hands its uid and class to forSession(), which applies the
 * rules.
 */
#include "ConsoleUser.h"

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <systemd/sd-login.h>
#include <unistd.h>

std::optional<ConsoleUser> ConsoleUser::current() {
    char* session = nullptr;
    uid_t uid = 0;
    if (sd_seat_get_active("seat0", &session, &uid) < 0 || !session)
        return std::nullopt;
    char* sessionClass = nullptr;
    const bool active = sd_session_is_active(session) > 0;
    const int classResult = sd_session_get_class(session, &sessionClass);
    const QString className = classResult >= 0 && sessionClass ? QString::fromUtf8(sessionClass) : QString();
    // Both strings come from logind for the caller to free, and are freed before the activity
    // check so that returning early for an inactive session keeps no copy.
    std::free(sessionClass);
    std::free(session);
    if (!active)
        return std::nullopt;
    return forSession(uid, className);
}

std::optional<ConsoleUser> ConsoleUser::forSession(quint32 uid, const QString& sessionClass) {
    // A greeter or lock screen at the console means that nobody is signed in there.
    if (sessionClass != QLatin1String("user"))
        return std::nullopt;
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it gives no bound, so 16384 bytes is used instead.
    std::vector<char> buffer(size_t(suggested > 0 ? suggested : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the record did not fit, so the buffer doubles (16384, then 32768, and so on)
    // and the lookup is tried again.
    while (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_name || !found->pw_dir)
        return std::nullopt;
    const QString name = QString::fromUtf8(found->pw_name);
    const QString home = QFile::decodeName(found->pw_dir);
    if (name.isEmpty() || name == QLatin1String("loginwindow") || home.isEmpty())
        return std::nullopt;
    return ConsoleUser{name, uid, home};
}
