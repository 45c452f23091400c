/*
 * Frames messages as a 4-byte big-endian body length followed by a binary property list, and
 * decodes only bodies whose root is a dictionary.
 */
#include "XpcFrame.h"

#include "platform/PropertyList.h"

#include <QtEndian>

QByteArray XpcFrame::encode(const QVariantMap& message) {
    const QByteArray body = PropertyList::writeBinary(message);
    // An empty body is refused too, so every frame written meets bodyLength's lower bound; a
    // 300-byte body gets the header 00 00 01 2C.
    if (body.isEmpty() || body.size() > qsizetype(maximumLength))
        return {};
    QByteArray frame(headerLength, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

std::optional<quint32> XpcFrame::bodyLength(const char header[headerLength]) {
    // Read as unsigned, so no length is negative; 0 and anything above maximumLength give none.
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length < 1 || length > maximumLength)
        return std::nullopt;
    return length;
}

std::optional<QVariantMap> XpcFrame::decodeBody(const QByteArray& body, QString* error) {
    const std::optional<QVariant> root = PropertyList::readMessage(body, error);
    if (!root)
        return std::nullopt;
    if (root->typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = QStringLiteral("The message is not a dictionary.");
        return std::nullopt;
    }
    return root->toMap();
}
