// Preloaded into a helper process by the tests: it reports a signed-in console user, so that the real
// helper program takes its container and Trash paths without touching the machine's own sessions.
//   BV_TEST_CONSOLE_UID   the user id of the seat0 session
//   BV_TEST_CONSOLE_HOME  that user's home folder, in place of the account's own
// An account of that id keeps its name; an id that no account has is called "bvconsole".
// Without both variables every call goes to the system's own functions.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/types.h>

namespace {

bool consoleUser(uid_t* uid, const char** home) {
    const char* id = std::getenv("BV_TEST_CONSOLE_UID");
    const char* folder = std::getenv("BV_TEST_CONSOLE_HOME");
    if (!id || !folder)
        return false;
    *uid = uid_t(std::strtoul(id, nullptr, 10));
    *home = folder;
    return true;
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int sd_seat_get_active(const char* seat, char** session, uid_t* uid) {
    uid_t user = 0;
    const char* home = nullptr;
    if (!consoleUser(&user, &home)) {
        using Real = int (*)(const char*, char**, uid_t*);
        const Real real = next<Real>("sd_seat_get_active");
        return real ? real(seat, session, uid) : -ENXIO;
    }
    if (session)
        *session = strdup("bvtest");
    if (uid)
        *uid = user;
    return 0;
}

int sd_session_is_active(const char* session) {
    uid_t user = 0;
    const char* home = nullptr;
    if (!consoleUser(&user, &home)) {
        using Real = int (*)(const char*);
        const Real real = next<Real>("sd_session_is_active");
        return real ? real(session) : -ENXIO;
    }
    return 1;
}

int sd_session_get_class(const char* session, char** sessionClass) {
    uid_t user = 0;
    const char* home = nullptr;
    if (!consoleUser(&user, &home)) {
        using Real = int (*)(const char*, char**);
        const Real real = next<Real>("sd_session_get_class");
        return real ? real(session, sessionClass) : -ENXIO;
    }
    *sessionClass = strdup("user");
    return 0;
}

int getpwuid_r(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** result) {
    uid_t user = 0;
    const char* home = nullptr;
    if (!consoleUser(&user, &home) || uid != user) {
        using Real = int (*)(uid_t, passwd*, char*, size_t, passwd**);
        return next<Real>("getpwuid_r")(uid, entry, buffer, size, result);
    }
    using Real = int (*)(uid_t, passwd*, char*, size_t, passwd**);
    passwd real{};
    passwd* found = nullptr;
    char realBuffer[4096];
    const bool exists = next<Real>("getpwuid_r")(uid, &real, realBuffer, sizeof realBuffer, &found) == 0 &&
                        found && found->pw_name;
    const char* name = exists ? found->pw_name : "bvconsole";
    const size_t nameLength = std::strlen(name) + 1;
    const size_t homeLength = std::strlen(home) + 1;
    if (size < nameLength + homeLength + 1) {
        *result = nullptr;
        return ERANGE;
    }
    std::memcpy(buffer, name, nameLength);
    std::memcpy(buffer + nameLength, home, homeLength);
    char* empty = buffer + nameLength + homeLength;
    *empty = '\0';
    entry->pw_name = buffer;
    entry->pw_passwd = empty;
    entry->pw_uid = user;
    entry->pw_gid = gid_t(user);
    entry->pw_gecos = empty;
    entry->pw_dir = buffer + nameLength;
    entry->pw_shell = empty;
    *result = entry;
    return 0;
}

} // extern "C"
