#include "PropertyList.h"

#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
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

std::optional<QVariant> toVariant(plist_t node, int depth) {
    if (depth > PropertyList::maximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        QString text = QString::fromUtf8(value);
        free(value);
        return QVariant(text);
    }
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        QByteArray data(value, static_cast<qsizetype>(length));
        free(value);
        return QVariant(data);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return QVariant(referenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto element = toVariant(plist_array_get_item(node, i), depth + 1);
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
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key)
                break;
            auto element = toVariant(value, depth + 1);
            const QString name = QString::fromUtf8(key);
            free(key);
            if (!element) {
                free(iter);
                return std::nullopt;
            }
            map.insert(name, std::move(*element));
        }
        free(iter);
        return QVariant(map);
    }
    default:
        // Keys and UIDs carry nothing a caller reads; they become null.
        return QVariant();
    }
}

plist_t fromVariant(const QVariant& value, int depth) {
    if (depth > PropertyList::maximumDepth)
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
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

quint64 bigEndian(const uchar* bytes, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Whether every string object of a binary property list is free of NUL characters. libplist ends the
// process on such a string (an assertion) when it is read out, so no input may hold one;
// anything this walk cannot account for is refused as well.
bool stringsHoldNoNul(const QByteArray& body) {
    constexpr qsizetype trailerLength = 32;
    const auto* bytes = reinterpret_cast<const uchar*>(body.constData());
    const quint64 size = quint64(body.size());
    if (body.size() < 8 + trailerLength)
        return false;
    const uchar* trailer = bytes + size - trailerLength;
    const int offsetSize = trailer[6];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    const quint64 objectsEnd = size - trailerLength;
    if (offsetSize < 1 || offsetSize > 8 || table > objectsEnd || count > objectsEnd ||
        (objectsEnd - table) / quint64(offsetSize) < count)
        return false;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 offset = bigEndian(bytes + table + i * quint64(offsetSize), offsetSize);
        if (offset < 8 || offset >= table)
            return false;
        const int type = bytes[offset] >> 4;
        if (type != 0x5 && type != 0x6) // ASCII and UTF-16 strings
            continue;
        quint64 position = offset + 1;
        quint64 length = bytes[offset] & 0xf;
        if (length == 0xf) {
            if (position >= table || (bytes[position] >> 4) != 0x1)
                return false;
            const int lengthSize = 1 << (bytes[position] & 0xf);
            if (lengthSize > 8 || position + 1 + quint64(lengthSize) > table)
                return false;
            length = bigEndian(bytes + position + 1, lengthSize);
            position += 1 + quint64(lengthSize);
        }
        const quint64 unit = type == 0x5 ? 1 : 2;
        if (length > (table - position) / unit)
            return false;
        for (quint64 at = position; at < position + length * unit; at += unit) {
            if (bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0))
                return false;
        }
    }
    return true;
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

// Heights of the object graph of a binary property list, walked without recursion; a reference
// cycle counts as too deep. Containers referenced many times would also be copied out in full, so a
// graph that expands to far more nodes than the file has bytes is refused too. Malformed tables are
// left to libplist to refuse.
bool binaryNestsTooDeep(const QByteArray& bytes) {
    if (bytes.size() < 40)
        return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const auto size = static_cast<quint64>(bytes.size());
    const uchar* trailer = data + size - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count ||
        table >= size || count > (size - table) / quint64(offsetSize))
        return false;

    const auto offsetOf = [&](quint64 object) {
        return bigEndian(data + table + object * offsetSize, offsetSize);
    };
    // The references of a container object, as [first, count); none for anything else.
    const auto references = [&](quint64 object, quint64& first, quint64& refs) {
        refs = 0;
        const quint64 offset = offsetOf(object);
        if (offset >= size)
            return;
        const uchar marker = data[offset];
        const int kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return;
        quint64 n = marker & 0xF;
        first = offset + 1;
        if (n == 0xF) {
            if (first >= size || (data[first] >> 4) != 0x1)
                return;
            const int lengthSize = 1 << (data[first] & 0xF);
            if (lengthSize > 8 || first + 1 + lengthSize > size)
                return;
            n = bigEndian(data + first + 1, lengthSize);
            first += 1 + lengthSize;
        }
        if (kind == 0xD)
            n *= 2;
        if (n > (size - first) / quint64(refSize))
            return;
        refs = n;
    };

    enum : uchar { unseen, open, done };
    std::vector<uchar> state(count, unseen);
    std::vector<int> height(count, 0);
    const quint64 nodeLimit = 4 * size + 1024;
    std::vector<quint64> nodes(count, 1); // expanded size of each object's tree
    struct Frame {
        quint64 object, first, refs, next;
    };
    std::vector<Frame> stack;
    const auto enter = [&](quint64 object) {
        Frame frame{object, 0, 0, 0};
        references(object, frame.first, frame.refs);
        state[object] = open;
        stack.push_back(frame);
    };
    enter(top);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.refs) {
            state[frame.object] = done;
            const int h = height[frame.object] + 1;
            if (h > PropertyList::maximumDepth + 1)
                return true;
            if (nodes[frame.object] > nodeLimit)
                return true;
            const quint64 expanded = nodes[frame.object];
            stack.pop_back();
            if (!stack.empty()) {
                height[stack.back().object] = std::max(height[stack.back().object], h);
                nodes[stack.back().object] += expanded;
            }
            continue;
        }
        const quint64 child = bigEndian(data + frame.first + frame.next++ * refSize, refSize);
        if (child >= count)
            continue;
        if (state[child] == open)
            return true;
        if (state[child] == done) {
            height[frame.object] = std::max(height[frame.object], height[child] + 1);
            nodes[frame.object] += nodes[child];
        } else
            enter(child);
    }
    return false;
}

} // namespace

std::optional<QVariant> PropertyList::read(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    const auto length = static_cast<uint32_t>(bytes.size());
    if (plist_is_binary(bytes.constData(), length) ? binaryNestsTooDeep(bytes) || !stringsHoldNoNul(bytes)
                                                   : !XmlNesting(bytes).acceptable())
        return std::nullopt;
    plist_t node = nullptr;
    plist_from_memory(bytes.constData(), length, &node);
    if (!node)
        return std::nullopt;
    PlistPtr root(node, &plist_free);
    return toVariant(root.get(), 0);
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
