// The XML property-list reader: information property lists, launch agents, entitlements, settings.

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString error;
    const auto value = PropertyList::read(fuzz::bytesOf(data, size), &error);
    if (value)
        fuzz::expectRoundTrip(*value);
    else if (error.isEmpty())
        fuzz::broken("a list was refused without a reason");
    return 0;
}
