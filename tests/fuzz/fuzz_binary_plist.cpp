// The binary property-list reader, as files and as helper messages meet it.

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QString error;
    const auto value = PropertyList::read(bytes, &error);
    if (value)
        fuzz::expectRoundTrip(*value);
    else if (error.isEmpty())
        fuzz::broken("a list was refused without a reason");
    const auto message = PropertyList::readMessage(bytes);
    if (message && !value)
        fuzz::broken("a message was read that the file reader refuses");
    return 0;
}
