// The browser native-messaging manifest reader: JSON with the comments browsers accept.

#include "FuzzChecks.h"

#include "model/Registration.h"

// Both readers get the same bytes: comment stripping and the manifest reader are checked against
// each other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const std::optional<QByteArray> plain = withoutJsonComments(bytes);
    // Taking comments out only drops bytes, so the plain text can never be longer than the input.
    if (plain && plain->size() > bytes.size())
        fuzz::broken("taking the comments out made the manifest longer");
    const std::optional<Registration> registration = Registration::ofManifest(bytes);
    // What the stripper refuses, the manifest reader must refuse too.
    if (registration && !plain)
        fuzz::broken("a manifest with a comment left open was read");
    // Called only to run it on a parsed registration; the result is dropped.
    if (registration)
        (void)registration->runs();
    return 0;
}
