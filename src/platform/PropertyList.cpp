#include "PropertyList.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QtEndian>

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

quint64 bigEndian(const uchar* bytes, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The objects of a binary property list as its trailer lays them out: objects from the header up to
// the offset table, then the table, then the trailer.
class BinaryLayout {
public:
    struct Object {
        uchar marker = 0;
        int kind = 0;        // the marker's high nibble
        quint64 payload = 0; // where the contents begin
        quint64 length = 0;  // characters, bytes or references; a dictionary's keys and values both
        quint64 bytes = 0;   // the contents' size
    };

    explicit BinaryLayout(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.constData()))
        , m_size(quint64(bytes.size())) {
        constexpr quint64 trailerLength = 32;
        if (m_size < 8 + trailerLength + 2)
            return;
        const uchar* trailer = m_data + m_size - trailerLength;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = bigEndian(trailer + 8, 8);
        m_top = bigEndian(trailer + 16, 8);
        m_table = bigEndian(trailer + 24, 8);
        const quint64 objectsEnd = m_size - trailerLength;
        m_valid = m_offsetSize >= 1 && m_offsetSize <= 8 && m_refSize >= 1 && m_refSize <= 8 && m_count > 0 &&
                  m_top < m_count && m_table > 8 && m_table <= objectsEnd &&
                  (objectsEnd - m_table) / quint64(m_offsetSize) >= m_count;
    }

    bool valid() const { return m_valid; }
    quint64 count() const { return m_count; }
    quint64 top() const { return m_top; }

    // None when the object's header or contents reach outside the objects.
    std::optional<Object> object(quint64 index) const {
        const quint64 offset = bigEndian(m_data + m_table + index * quint64(m_offsetSize), m_offsetSize);
        if (offset < 8 || offset >= m_table)
            return std::nullopt;
        Object object;
        object.marker = m_data[offset];
        object.kind = object.marker >> 4;
        object.payload = offset + 1;
        const quint64 low = object.marker & 0xF;
        quint64 unit = 0;
        switch (object.kind) {
        case 0x1: // integer, real, date and UID: a fixed size
        case 0x2:
            object.bytes = low <= 4 ? quint64(1) << low : 0;
            break;
        case 0x3:
            object.bytes = 8;
            break;
        case 0x8:
            object.bytes = low + 1;
            break;
        case 0x4: // data and ASCII strings count bytes, UTF-16 strings code units, containers references
        case 0x5:
            unit = 1;
            break;
        case 0x6:
            unit = 2;
            break;
        case 0xA:
        case 0xC:
        case 0xD:
            unit = quint64(m_refSize);
            break;
        default:
            break;
        }
        if (unit > 0) {
            object.length = low;
            if (low == 0xF) {
                const quint64 at = object.payload;
                if (at >= m_table || (m_data[at] >> 4) != 0x1)
                    return std::nullopt;
                const int lengthSize = 1 << (m_data[at] & 0xF);
                if (lengthSize > 8 || at + 1 + quint64(lengthSize) > m_table)
                    return std::nullopt;
                object.length = bigEndian(m_data + at + 1, lengthSize);
                object.payload = at + 1 + quint64(lengthSize);
            }
            if (object.kind == 0xD) {
                if (object.length > std::numeric_limits<quint64>::max() / 2)
                    return std::nullopt;
                object.length *= 2;
            }
            if (object.length > (m_table - object.payload) / unit)
                return std::nullopt;
            object.bytes = object.length * unit;
        }
        if (object.bytes > m_table - object.payload)
            return std::nullopt;
        return object;
    }

    quint64 reference(const Object& container, quint64 i) const {
        return bigEndian(m_data + container.payload + i * quint64(m_refSize), m_refSize);
    }

    const uchar* contents(const Object& object) const { return m_data + object.payload; }

private:
    const uchar* m_data;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_top = 0;
    quint64 m_table = 0;
    bool m_valid = false;
};

QString notAPropertyList() {
    return QStringLiteral("The data is not a property list.");
}

// The first string of a binary list that would not come out of libplist exactly as written, as the
// reason to refuse it; empty when there is none. libplist ends the process (an assertion) when it reads
// out a string holding NUL, and drops an unpaired surrogate from a UTF-16 string, so that a name of one
// item would become the name of another. Anything this walk cannot account for is refused as well.
QString binaryStringProblem(const BinaryLayout& layout) {
    for (quint64 i = 0; i < layout.count(); ++i) {
        const auto object = layout.object(i);
        if (!object)
            return notAPropertyList();
        if (object->kind != 0x5 && object->kind != 0x6)
            continue;
        const uchar* text = layout.contents(*object);
        if (object->kind == 0x5) {
            if (std::memchr(text, 0, object->bytes))
                return QStringLiteral("The property list holds a string with a NUL character.");
            continue;
        }
        bool highBefore = false;
        for (quint64 at = 0; at < object->bytes; at += 2) {
            const char16_t unit = char16_t((text[at] << 8) | text[at + 1]);
            if (unit == 0)
                return QStringLiteral("The property list holds a string with a NUL character.");
            const bool low = QChar::isLowSurrogate(unit);
            if (highBefore != low)
                return QStringLiteral("The property list holds a string with an unpaired UTF-16 surrogate.");
            highBefore = QChar::isHighSurrogate(unit);
        }
        if (highBefore)
            return QStringLiteral("The property list holds a string with an unpaired UTF-16 surrogate.");
    }
    return {};
}

// The sole object of libplist's binary form of one node: its marker and contents. libplist 2.2 keeps
// dates and integers whole but hands dates out as 32-bit seconds and cannot tell an unsigned integer
// above 2^63 from a negative one through its getters; its binary writer keeps both whole.
std::optional<std::pair<uchar, QByteArray>> binaryForm(plist_t node) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    const QByteArray written(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    const BinaryLayout layout(written);
    const auto object = layout.valid() ? layout.object(layout.top()) : std::nullopt;
    if (!object)
        return std::nullopt;
    return std::pair(object->marker, written.mid(qsizetype(object->payload), qsizetype(object->bytes)));
}

// The variant tree of a libplist tree; on failure the reason is left in error.
class Converter {
public:
    std::optional<QVariant> convert(plist_t node, int depth) {
        if (depth > PropertyList::maximumDepth)
            return fail(QStringLiteral("The property list nests deeper than %1 levels.")
                            .arg(PropertyList::maximumDepth));
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return QVariant(value != 0);
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            if (value <= uint64_t(std::numeric_limits<qint64>::max()))
                return QVariant(qint64(value));
            const auto form = binaryForm(node);
            if (!form)
                return fail(notAPropertyList());
            // Sixteen bytes: an unsigned value; eight: a negative one.
            return form->first == 0x14 ? QVariant(quint64(value)) : QVariant(qint64(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return QVariant(value);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* value = plist_get_string_ptr(node, &length);
            return text(value, length);
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* value = plist_get_data_ptr(node, &length);
            return QVariant(QByteArray(value, qsizetype(length)));
        }
        case PLIST_DATE:
            return date(node);
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t count = plist_array_get_size(node);
            list.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                auto element = convert(plist_array_get_item(node, i), depth + 1);
                if (!element)
                    return std::nullopt;
                list.append(std::move(*element));
            }
            return QVariant(list);
        }
        case PLIST_DICT: {
            QVariantMap map;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            std::unique_ptr<void, decltype(&free)> iterOwner(iter, &free);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                if (!key)
                    break;
                const std::optional<QVariant> name = text(key, std::strlen(key));
                free(key);
                if (!name)
                    return std::nullopt;
                auto element = convert(value, depth + 1);
                if (!element)
                    return std::nullopt;
                map.insert(name->toString(), std::move(*element));
            }
            return QVariant(map);
        }
        default:
            // Keys and UIDs carry nothing a caller reads; they become null.
            return QVariant();
        }
    }

    QString error;

private:
    std::nullopt_t fail(QString reason) {
        error = std::move(reason);
        return std::nullopt;
    }

    // Strings name files: one that does not decode exactly is refused, never patched with U+FFFD
    // into the name of some other file.
    std::optional<QVariant> text(const char* value, uint64_t length) {
        const QByteArrayView bytes(value, qsizetype(length));
        if (!bytes.isValidUtf8())
            return fail(QStringLiteral("The property list holds a string that is not valid UTF-8."));
        if (bytes.contains('\0'))
            return fail(QStringLiteral("The property list holds a string with a NUL character."));
        return QVariant(QString::fromUtf8(bytes));
    }

    std::optional<QVariant> date(plist_t node) {
        const auto form = binaryForm(node);
        if (!form || form->first != 0x33 || form->second.size() != 8)
            return fail(notAPropertyList());
        const double seconds = std::bit_cast<double>(
            qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(form->second.constData())));
        // About three million years either way: far beyond any date a file carries, well within QDateTime.
        if (!std::isfinite(seconds) || std::abs(seconds) > 1e14)
            return fail(QStringLiteral("The property list holds a date out of range."));
        return QVariant(referenceDate().addMSecs(std::llround(seconds * 1000)));
    }
};

// The variant tree of an XML property list, read in one pass: libplist 2.2's XML reader takes time that
// grows with the square of a dictionary's keys, seconds for an information property list of a few
// megabytes. The text is given decoded, so that a declared encoding cannot change how it reads.
class XmlReader {
public:
    explicit XmlReader(const QString& text)
        : m_xml(text) {}

    std::optional<QVariant> read() {
        if (!m_xml.readNextStartElement())
            return fail(notAPropertyList());
        std::optional<QVariant> value;
        if (m_xml.name() == QLatin1String("plist")) {
            if (!m_xml.readNextStartElement())
                return fail(notAPropertyList());
            value = element(0);
            if (value && m_xml.readNextStartElement())
                return fail(notAPropertyList()); // a second value in the plist element
        } else {
            value = element(0);
        }
        if (!value)
            return std::nullopt;
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            return fail(notAPropertyList());
        return value;
    }

    QString error;

private:
    std::nullopt_t fail(QString reason) {
        if (error.isEmpty())
            error = std::move(reason);
        return std::nullopt;
    }

    // The text of an element that holds no other; none after a reader error.
    std::optional<QString> elementText() {
        QString text = m_xml.readElementText();
        if (m_xml.hasError())
            return fail(notAPropertyList());
        // A character reference can name what no UTF-8 file can hold.
        if (!text.isValidUtf16())
            return fail(QStringLiteral("The property list holds a string that is not valid UTF-8."));
        if (text.contains(QChar(0)))
            return fail(QStringLiteral("The property list holds a string with a NUL character."));
        return text;
    }

    // The value of the element the reader stands on; the reader ends on its end.
    std::optional<QVariant> element(int depth) {
        if (depth > PropertyList::maximumDepth)
            return fail(QStringLiteral("The property list nests deeper than %1 levels.")
                            .arg(PropertyList::maximumDepth));
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict")) {
            QVariantMap map;
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != QLatin1String("key"))
                    return fail(notAPropertyList());
                const std::optional<QString> key = elementText();
                if (!key)
                    return std::nullopt;
                if (!m_xml.readNextStartElement())
                    return fail(notAPropertyList());
                auto value = element(depth + 1);
                if (!value)
                    return std::nullopt;
                map.insert(*key, std::move(*value));
            }
            return m_xml.hasError() ? fail(notAPropertyList()) : std::optional<QVariant>(map);
        }
        if (name == QLatin1String("array")) {
            QVariantList list;
            while (m_xml.readNextStartElement()) {
                auto value = element(depth + 1);
                if (!value)
                    return std::nullopt;
                list.append(std::move(*value));
            }
            return m_xml.hasError() ? fail(notAPropertyList()) : std::optional<QVariant>(list);
        }
        const bool isTrue = name == QLatin1String("true");
        if (isTrue || name == QLatin1String("false")) {
            const auto text = elementText();
            return text ? std::optional<QVariant>(isTrue) : std::nullopt;
        }
        if (name == QLatin1String("string")) {
            const auto text = elementText();
            return text ? std::optional<QVariant>(*text) : std::nullopt;
        }
        if (name == QLatin1String("integer")) {
            const auto text = elementText();
            return text ? integer(text->trimmed()) : std::nullopt;
        }
        if (name == QLatin1String("real")) {
            const auto text = elementText();
            if (!text)
                return std::nullopt;
            bool ok = false;
            const double value = text->trimmed().toDouble(&ok);
            return ok ? std::optional<QVariant>(value) : fail(notAPropertyList());
        }
        if (name == QLatin1String("data")) {
            const auto text = elementText();
            if (!text)
                return std::nullopt;
            return QVariant(QByteArray::fromBase64(text->toLatin1()));
        }
        if (name == QLatin1String("date")) {
            const auto text = elementText();
            return text ? date(text->trimmed()) : std::nullopt;
        }
        return fail(notAPropertyList());
    }

    // Decimal or hexadecimal; a value above the signed range is unsigned, as in the binary form.
    std::optional<QVariant> integer(const QString& text) {
        bool ok = false;
        if (text.isEmpty())
            return QVariant(qint64(0));
        const bool negative = text.startsWith(QLatin1Char('-'));
        const QString digits = negative || text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
        const bool hex = digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X"));
        const quint64 magnitude = hex ? digits.mid(2).toULongLong(&ok, 16) : digits.toULongLong(&ok, 10);
        if (!ok)
            return fail(notAPropertyList());
        if (negative) {
            if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
                return fail(notAPropertyList());
            return QVariant(qint64(0 - magnitude));
        }
        if (magnitude <= quint64(std::numeric_limits<qint64>::max()))
            return QVariant(qint64(magnitude));
        return QVariant(magnitude);
    }

    std::optional<QVariant> date(const QString& text) {
        QDateTime value = QDateTime::fromString(text, Qt::ISODate);
        if (!value.isValid())
            return fail(notAPropertyList());
        value = value.toUTC();
        // The same range as a binary date: far beyond any date a file carries, well within QDateTime.
        if (std::abs(double(referenceDate().msecsTo(value)) / 1000) > 1e14)
            return fail(QStringLiteral("The property list holds a date out of range."));
        return QVariant(value);
    }

    QXmlStreamReader m_xml;
};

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
        const qint64 msecs = referenceDate().msecsTo(value.toDateTime());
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
        return nullptr;
    }
}

QByteArray write(const QVariant& value, void (*writer)(plist_t, char**, uint32_t*), void (*release)(char*)) {
    PlistPtr root(fromVariant(value, 0), &plist_free);
    if (!root)
        return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    writer(root.get(), &bytes, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    release(bytes);
    return result;
}

// libplist parses and frees containers recursively, so nesting far deeper than maximumDepth would
// overflow the stack before toVariant could refuse it. These checks bound the nesting first.
//
// The XML check reads the text the way libplist's parser does: comments, processing instructions, the
// document type (quoted parts and an internal subset included) and the text of string-like elements,
// with its comments and CDATA sections, are skipped, so that tags hidden in them count as they do for
// libplist, that is not at all. Anything libplist would stop at is refused here too; only arrays and
// dictionaries nest.
class XmlNesting {
public:
    explicit XmlNesting(const QByteArray& bytes)
        : m_at(bytes.constData())
        , m_end(bytes.constData() + bytes.size()) {}

    // False when the text nests too deep or is not a property list that libplist could read.
    bool acceptable() {
        int depth = 0;
        for (;;) {
            skipSpace();
            if (m_at == m_end)
                return true;
            if (*m_at != '<' || ++m_at == m_end)
                return false;
            if (*m_at == '?') {
                if (!skipPast("?>", true))
                    return false;
            } else if (*m_at == '!') {
                if (startsWith("!--")) {
                    if (!skipComment())
                        return false;
                } else if (startsWith("!DOCTYPE")) {
                    m_at += 8;
                    if (!skipDocumentType())
                        return false;
                } else {
                    return false;
                }
            } else {
                const char* name = m_at;
                findAny(" \r\n\t<>", false);
                if (m_at == m_end)
                    return false;
                std::string_view tag(name, size_t(m_at - name));
                if (*m_at != '>')
                    findAny("<>", true);
                if (m_at == m_end || *m_at != '>')
                    return false;
                // "<array/>": the "/" belongs to the name read so far.
                const bool empty = m_at[-1] == '/';
                if (empty && size_t(m_at - name) - 1 < tag.size())
                    tag.remove_suffix(1);
                ++m_at;
                if (tag == "plist" || tag == "/plist")
                    continue;
                if (tag == "array" || tag == "dict") {
                    if (!empty && ++depth > PropertyList::maximumDepth + 1)
                        return false;
                } else if (tag == "/array" || tag == "/dict") {
                    if (--depth < 0)
                        return false;
                } else if (tag == "key" || tag == "string" || tag == "integer" || tag == "real" ||
                           tag == "true" || tag == "false" || tag == "data" || tag == "date") {
                    if (!empty && !skipText(tag))
                        return false;
                } else {
                    return false;
                }
            }
        }
    }

private:
    bool startsWith(std::string_view text) const {
        return size_t(m_end - m_at) >= text.size() && std::string_view(m_at, text.size()) == text;
    }

    void skipSpace() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\r' || *m_at == '\n'))
            ++m_at;
    }

    // Past a quoted part that starts at m_at; false when it does not end.
    bool skipQuoted() {
        const char* close = static_cast<const char*>(std::memchr(m_at + 1, '"', size_t(m_end - m_at - 1)));
        if (!close)
            return false;
        m_at = close + 1;
        return true;
    }

    // To the first of the characters, or the end.
    void findAny(std::string_view characters, bool skipQuotes) {
        while (m_at != m_end && characters.find(*m_at) == std::string_view::npos) {
            if (skipQuotes && *m_at == '"') {
                if (!skipQuoted()) {
                    m_at = m_end;
                    return;
                }
                continue;
            }
            ++m_at;
        }
    }

    bool skipPast(std::string_view marker, bool skipQuotes) {
        while (!startsWith(marker)) {
            if (m_at == m_end)
                return false;
            if (skipQuotes && *m_at == '"') {
                if (!skipQuoted())
                    return false;
                continue;
            }
            ++m_at;
        }
        m_at += marker.size();
        return true;
    }

    // From "!--" past the end of the comment; inside it nothing is quoted.
    bool skipComment() {
        m_at += 3;
        return skipPast("-->", false);
    }

    bool skipDocumentType() {
        for (;;) {
            findAny(" \t\r\n[>", true);
            if (m_at == m_end)
                return false;
            if (*m_at == '[')
                return skipPast("]>", true);
            if (*m_at == '>') {
                ++m_at;
                return true;
            }
            skipSpace();
        }
    }

    // The text of an element up to and past its closing tag, which must be the element's own.
    bool skipText(std::string_view tag) {
        for (;;) {
            const char* open = static_cast<const char*>(std::memchr(m_at, '<', size_t(m_end - m_at)));
            if (!open)
                return false;
            m_at = open + 1;
            if (startsWith("!--")) {
                if (!skipComment())
                    return false;
            } else if (startsWith("![CDATA[")) {
                m_at += 8;
                if (!skipPast("]]>", false))
                    return false;
            } else if (startsWith("/")) {
                ++m_at;
                break;
            } else {
                return false;
            }
        }
        if (!startsWith(tag))
            return false;
        m_at += tag.size();
        skipSpace();
        if (m_at == m_end || *m_at != '>')
            return false;
        ++m_at;
        return true;
    }

    const char* m_at;
    const char* m_end;
};

// The object graph of a binary list, walked without recursion: its height (a reference cycle counts as
// too deep) and its size with every reference copied out, as libplist copies an object once per
// reference to it. Empty when both are within bounds, else the reason to refuse.
QString binaryExpansionProblem(const BinaryLayout& layout) {
    const QString tooDeep =
        QStringLiteral("The property list nests deeper than %1 levels or refers to itself.")
            .arg(PropertyList::maximumDepth);
    const QString tooLarge =
        QStringLiteral(
            "The property list expands to more than %1 bytes once its shared objects are copied out.")
            .arg(PropertyList::expandedLimit);
    constexpr quint64 limit = quint64(PropertyList::expandedLimit);

    enum : uchar { unseen, open, done };
    const quint64 count = layout.count();
    std::vector<uchar> state(count, unseen);
    std::vector<int> height(count, 0);
    std::vector<quint64> expanded(count, 0);
    struct Frame {
        quint64 index;
        BinaryLayout::Object object;
        quint64 next;
    };
    std::vector<Frame> stack;
    // False when the object does not lie within the objects.
    const auto enter = [&](quint64 index) {
        const auto object = layout.object(index);
        if (!object)
            return false;
        const bool container = object->kind == 0xA || object->kind == 0xC || object->kind == 0xD;
        const bool payload = object->kind == 0x4 || object->kind == 0x5 || object->kind == 0x6;
        expanded[index] = quint64(PropertyList::expandedObjectCost) + (payload ? object->bytes : 0);
        state[index] = open;
        stack.push_back(Frame{index, *object, 0});
        if (!container)
            stack.back().object.length = 0;
        return true;
    };
    // Counts a finished child into its parent; false when the parent grows past the bound.
    const auto absorb = [&](quint64 parent, quint64 child) {
        height[parent] = std::max(height[parent], height[child] + 1);
        expanded[parent] += expanded[child];
        return expanded[parent] <= limit;
    };
    if (!enter(layout.top()))
        return notAPropertyList();
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.object.length) {
            state[frame.index] = done;
            const quint64 index = frame.index;
            stack.pop_back();
            if (height[index] + 1 > PropertyList::maximumDepth + 1)
                return tooDeep;
            if (!stack.empty() && !absorb(stack.back().index, index))
                return tooLarge;
            continue;
        }
        const quint64 child = layout.reference(frame.object, frame.next++);
        if (child >= count)
            return notAPropertyList();
        if (state[child] == open)
            return tooDeep;
        if (state[child] == done) {
            if (!absorb(frame.index, child))
                return tooLarge;
        } else if (!enter(child)) {
            return notAPropertyList();
        }
    }
    return expanded[layout.top()] > limit ? tooLarge : QString();
}

// XML 1.0 allows UTF-8 text to begin with a byte-order mark, and UTF-16 text with or without one;
// libplist reads UTF-8 without a mark only. None when UTF-16 text does not decode exactly.
std::optional<QByteArray> asUtf8(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.mid(3);
    if (bytes.size() < 2)
        return bytes;
    const auto first = uchar(bytes[0]);
    const auto second = uchar(bytes[1]);
    QStringConverter::Encoding encoding;
    // Without a mark the text begins with "<" or space: one byte of its first character is zero.
    if ((first == 0xFE && second == 0xFF) || (first == 0 && second != 0))
        encoding = QStringConverter::Utf16BE;
    else if ((first == 0xFF && second == 0xFE) || (first != 0 && second == 0))
        encoding = QStringConverter::Utf16LE;
    else
        return bytes;
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || !text.isValidUtf16())
        return std::nullopt;
    return text.toUtf8();
}

} // namespace

std::optional<QVariant> PropertyList::read(const QByteArray& bytes, QString* error) {
    const auto refuse = [error](const QString& reason) -> std::optional<QVariant> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return refuse(notAPropertyList());
    if (!plist_is_binary(bytes.constData(), uint32_t(bytes.size()))) {
        const std::optional<QByteArray> utf8 = asUtf8(bytes);
        if (!utf8)
            return refuse(QStringLiteral("The property list is UTF-16 text that does not decode."));
        if (!XmlNesting(*utf8).acceptable())
            return refuse(
                QStringLiteral("The data is not a property list, or it nests deeper than %1 levels.")
                    .arg(maximumDepth));
        if (!QByteArrayView(*utf8).isValidUtf8())
            return refuse(QStringLiteral("The property list holds a string that is not valid UTF-8."));
        XmlReader reader(QString::fromUtf8(*utf8));
        std::optional<QVariant> value = reader.read();
        return value ? value : refuse(reader.error);
    }
    const BinaryLayout layout(bytes);
    if (!layout.valid())
        return refuse(notAPropertyList());
    for (const QString& problem : {binaryStringProblem(layout), binaryExpansionProblem(layout)}) {
        if (!problem.isEmpty())
            return refuse(problem);
    }
    plist_t node = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &node);
    if (!node)
        return refuse(notAPropertyList());
    PlistPtr root(node, &plist_free);
    Converter converter;
    std::optional<QVariant> value = converter.convert(root.get(), 0);
    return value ? value : refuse(converter.error);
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
    return write(value, plist_to_bin, plist_to_bin_free);
}

QByteArray PropertyList::writeXml(const QVariant& value) {
    return write(value, plist_to_xml, plist_to_xml_free);
}
