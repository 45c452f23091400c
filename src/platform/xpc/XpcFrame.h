#pragma once

#include "platform/PropertyList.h"

#include <QByteArray>
#include <QVariantMap>

#include <optional>

// One message on a helper socket: a 4-byte big-endian length, then that many bytes of a binary property
// list whose root is a dictionary.
class XpcFrame {
public:
    static constexpr quint32 headerLength = 4;
    // Requests and replies are small; a larger frame is refused before it is read.
    static constexpr quint32 maximumLength = quint32(PropertyList::messageLimit);

    // The whole frame, or empty when the message cannot be encoded or its body exceeds the bound.
    static QByteArray encode(const QVariantMap& message);
    // The body length a header announces, or none when it lies outside 1 to maximumLength.
    static std::optional<quint32> bodyLength(const char header[headerLength]);
    // The message of a body, or none unless it is a binary property list with a dictionary at its root;
    // error, when given, then says why.
    static std::optional<QVariantMap> decodeBody(const QByteArray& body, QString* error = nullptr);
};
