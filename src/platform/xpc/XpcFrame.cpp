#include "XpcFrame.h"

#include "platform/PropertyList.h"

#include <QtEndian>

QByteArray XpcFrame::encode(const QVariantMap& message) {
    const QByteArray body = PropertyList::writeBinary(message);
    if (body.isEmpty() || body.size() > qsizetype(maximumLength))
        return {};
    QByteArray frame(headerLength, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

std::optional<quint32> XpcFrame::bodyLength(const char header[headerLength]) {
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length < 1 || length > maximumLength)
        return std::nullopt;
    return length;
}

std::optional<QVariantMap> XpcFrame::decodeBody(const QByteArray& body) {
    // The reader also takes XML; the wire carries binary only.
    if (!body.startsWith("bplist00"))
        return std::nullopt;
    const std::optional<QVariant> root = PropertyList::read(body);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}
