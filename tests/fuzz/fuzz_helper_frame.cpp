// A frame as the helper reads it from a connection: the length header, the body as a message, and the
// footprint data a request carries, which may be a property list of either form.

#include "FuzzChecks.h"
#include "model/AppRemovalFootprint.h"
#include "platform/xpc/XpcFrame.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < XpcFrame::headerLength)
        return 0;
    const auto length = XpcFrame::bodyLength(reinterpret_cast<const char*>(data));
    if (!length)
        return 0;
    const QByteArray body = fuzz::bytesOf(data + XpcFrame::headerLength,
                                          std::min<size_t>(*length, size - XpcFrame::headerLength));
    QString error;
    const auto message = XpcFrame::decodeBody(body, &error);
    if (!message) {
        if (error.isEmpty())
            fuzz::broken("a message was refused without a reason");
        return 0;
    }
    const QVariant footprint =
        message->value(QStringLiteral("arguments")).toMap().value(QStringLiteral("footprintData"));
    if (footprint.typeId() == QMetaType::QByteArray) {
        if (const auto decoded = AppRemovalFootprint::fromPropertyList(footprint.toByteArray())) {
            const auto again = AppRemovalFootprint::fromPropertyList(decoded->toPropertyList());
            if (!again || !(*again == *decoded))
                fuzz::broken("a footprint that was read did not read back the same once written");
        }
    }
    return 0;
}
