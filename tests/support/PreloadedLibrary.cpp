// Preloaded into a signed client by the tests, as a caller's library of its own would be. With
// BV_TEST_HIDE_PRELOAD set it overwrites the LD_PRELOAD entry of its process's original environment once
// loaded, so that only the process's memory map still shows it.

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

__attribute__((constructor)) void hideFromTheEnvironment() {
    if (!std::getenv("BV_TEST_HIDE_PRELOAD"))
        return;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) == 0)
            std::memcpy(*entry, "XX", 2);
    }
}

} // namespace
