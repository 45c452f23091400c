#include "PropertyList.h"

#include "platform/PropertyListBinaryReader.h"
#include "platform/PropertyListBinaryWriter.h"
#include "platform/PropertyListXmlReader.h"

#include <QStringDecoder>
#include <QTimeZone>

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace {

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

plist_t fromVariant(const QVariant& value, int depth) {
    if (depth > PropertyList::maximumDepth)
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // libplist 2.2 writes every integer as a signed one.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return nullptr;
        [[fallthrough]];
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return plist_new_string(utf8.constData());
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), static_cast<uint64_t>(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 msecs = PropertyList::referenceDate().msecsTo(value.toDateTime());
        const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
            return nullptr;
        return plist_new_date(static_cast<int32_t>(seconds),
                              static_cast<int32_t>((msecs - seconds * 1000) * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& element : value.toList()) {
            plist_t child = fromVariant(element, depth + 1);
            if (!child) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t child = fromVariant(it.value(), depth + 1);
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    default:
        if (value.metaType() == QMetaType::fromType<PropertyList::Uid>())
            return plist_new_uid(value.value<PropertyList::Uid>().value);
        return nullptr;
    }
}

} // namespace

QString PropertyList::fromUtf8(QByteArrayView bytes) {
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

const QDateTime& PropertyList::referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

QString PropertyList::notAPropertyList() {
    return QStringLiteral("The data is not a property list.");
}

QString PropertyList::tooDeep() {
    return QStringLiteral("The property list nests deeper than %1 levels.").arg(maximumDepth);
}

QString PropertyList::invalidUtf8() {
    return QStringLiteral("The property list holds a string that is not valid UTF-8.");
}

QString PropertyList::holdsNul() {
    return QStringLiteral("The property list holds a string with a NUL character.");
}

QString PropertyList::dateOutOfRange() {
    return QStringLiteral("The property list holds a date out of range.");
}

std::optional<QVariant> PropertyList::read(const QByteArray& bytes, QString* error) {
    QString reason;
    std::optional<QVariant> value;
    if (bytes.isEmpty())
        reason = notAPropertyList();
    else if (bytes.startsWith("bplist00"))
        value = PropertyListBinaryReader::read(bytes, reason);
    else
        value = PropertyListXmlReader::read(bytes, reason);
    if (!value && error)
        *error = reason;
    return value;
}

std::optional<QVariant> PropertyList::readMessage(const QByteArray& bytes, QString* error) {
    QString reason;
    if (bytes.size() > messageLimit)
        reason = QStringLiteral("The message is larger than %1 bytes.").arg(messageLimit);
    else if (!bytes.startsWith("bplist00"))
        reason = QStringLiteral("The message is not a binary property list.");
    else
        return read(bytes, error);
    if (error)
        *error = reason;
    return std::nullopt;
}

std::optional<QVariant> PropertyList::readFile(const QString& path, RegularFile::Links links) {
    const auto bytes = RegularFile::read(path, RegularFile::propertyListLimit, links);
    return bytes ? read(*bytes) : std::nullopt;
}

QByteArray PropertyList::writeBinary(const QVariant& value) {
    return PropertyListBinaryWriter::write(value);
}

QByteArray PropertyList::writeXml(const QVariant& value) {
    PlistPtr root(fromVariant(value, 0), &plist_free);
    if (!root)
        return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &bytes, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_xml_free(bytes);
    return result;
}
