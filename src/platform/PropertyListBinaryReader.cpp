#include "PropertyListBinaryReader.h"

#include "platform/PropertyList.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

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
        quint64 offset = 0;  // where the marker is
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
    int offsetSize() const { return m_offsetSize; }

    // None when the object's header or contents reach outside the objects.
    std::optional<Object> object(quint64 index) const {
        const quint64 offset = bigEndian(m_data + m_table + index * quint64(m_offsetSize), m_offsetSize);
        if (offset < 8 || offset >= m_table)
            return std::nullopt;
        Object object;
        object.offset = offset;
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

// The object graph of a binary list, walked without recursion: its height (a reference cycle counts as
// too deep) and its size with every reference copied out, as a reader of the tree meets an object
// once per reference to it. Empty when both are within bounds, else the reason to refuse.
QString binaryExpansionProblem(const BinaryLayout& layout, qint64 expandedLimit) {
    const QString tooDeep =
        QStringLiteral("The property list nests deeper than %1 levels or refers to itself.")
            .arg(PropertyList::maximumDepth);
    const QString tooLarge =
        QStringLiteral(
            "The property list expands to more than %1 bytes once its shared objects are copied out.")
            .arg(expandedLimit);
    const quint64 limit = quint64(expandedLimit);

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
        // What the object takes in the file: marker, length, contents or references, offset entry.
        expanded[index] = object->payload - object->offset + object->bytes + quint64(layout.offsetSize());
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
        return PropertyList::notAPropertyList();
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
            return PropertyList::notAPropertyList();
        if (state[child] == open)
            return tooDeep;
        if (state[child] == done) {
            if (!absorb(frame.index, child))
                return tooLarge;
        } else if (!enter(child)) {
            return PropertyList::notAPropertyList();
        }
    }
    return expanded[layout.top()] > limit ? tooLarge : QString();
}

// The tree of a list that binaryExpansionProblem accepted: every object reached lies within the list,
// and the recursion is as deep as the list's height.
class Converter {
public:
    explicit Converter(const BinaryLayout& layout)
        : m_layout(layout) {}

    std::optional<QVariant> convert(quint64 index) {
        const auto object = m_layout.object(index);
        if (!object)
            return fail(PropertyList::notAPropertyList());
        const uchar* contents = m_layout.contents(*object);
        const int low = object->marker & 0xF;
        switch (object->kind) {
        case 0x0:
            if (object->marker == 0x08 || object->marker == 0x09)
                return QVariant(object->marker == 0x09);
            return fail(PropertyList::notAPropertyList());
        case 0x1:
            return integer(contents, low);
        case 0x2:
            if (low == 2)
                return QVariant(double(std::bit_cast<float>(qFromBigEndian<quint32>(contents))));
            if (low == 3)
                return QVariant(std::bit_cast<double>(qFromBigEndian<quint64>(contents)));
            return fail(PropertyList::notAPropertyList());
        case 0x3:
            if (object->marker != 0x33)
                return fail(PropertyList::notAPropertyList());
            return date(std::bit_cast<double>(qFromBigEndian<quint64>(contents)));
        case 0x4:
            return QVariant(QByteArray(reinterpret_cast<const char*>(contents), qsizetype(object->bytes)));
        case 0x5:
            return ascii(contents, object->bytes);
        case 0x6:
            return utf16(contents, object->length);
        case 0x8:
            if (object->bytes > 8)
                return fail(PropertyList::notAPropertyList());
            return QVariant::fromValue(PropertyList::Uid{bigEndian(contents, int(object->bytes))});
        case 0xA:
        case 0xC: {
            QVariantList list;
            list.reserve(qsizetype(object->length));
            for (quint64 i = 0; i < object->length; ++i) {
                auto element = convert(m_layout.reference(*object, i));
                if (!element)
                    return std::nullopt;
                list.append(std::move(*element));
            }
            return QVariant(list);
        }
        case 0xD: {
            QVariantMap map;
            const quint64 count = object->length / 2;
            for (quint64 i = 0; i < count; ++i) {
                const auto key = convert(m_layout.reference(*object, i));
                if (!key)
                    return std::nullopt;
                if (key->typeId() != QMetaType::QString)
                    return fail(PropertyList::notAPropertyList());
                auto value = convert(m_layout.reference(*object, count + i));
                if (!value)
                    return std::nullopt;
                map.insert(key->toString(), std::move(*value));
            }
            return QVariant(map);
        }
        default:
            return fail(PropertyList::notAPropertyList());
        }
    }

    QString error;

private:
    std::nullopt_t fail(QString reason) {
        if (error.isEmpty())
            error = std::move(reason);
        return std::nullopt;
    }

    // One, two and four bytes are unsigned, eight signed, sixteen an unsigned value above the signed
    // range (or a negative one, sign-extended).
    std::optional<QVariant> integer(const uchar* contents, int low) {
        if (low <= 3) {
            const quint64 value = bigEndian(contents, 1 << low);
            return QVariant(qint64(value));
        }
        if (low != 4)
            return fail(PropertyList::notAPropertyList());
        const quint64 high = bigEndian(contents, 8);
        const quint64 value = bigEndian(contents + 8, 8);
        if (high == 0)
            return value <= quint64(std::numeric_limits<qint64>::max()) ? QVariant(qint64(value))
                                                                         : QVariant(value);
        if (high == std::numeric_limits<quint64>::max() && qint64(value) < 0)
            return QVariant(qint64(value));
        return fail(PropertyList::notAPropertyList());
    }

    std::optional<QVariant> date(double seconds) {
        if (!std::isfinite(seconds) || std::abs(seconds) > PropertyList::largestDateSeconds)
            return fail(PropertyList::dateOutOfRange());
        return QVariant(PropertyList::referenceDate().addMSecs(std::llround(seconds * 1000)));
    }

    // Strings name files: one that does not decode exactly is refused, never patched with U+FFFD into
    // the name of some other file.
    std::optional<QVariant> ascii(const uchar* contents, quint64 size) {
        const QByteArrayView bytes(contents, qsizetype(size));
        if (!bytes.isValidUtf8())
            return fail(PropertyList::invalidUtf8());
        if (bytes.contains('\0'))
            return fail(PropertyList::holdsNul());
        return QVariant(PropertyList::fromUtf8(bytes));
    }

    // Every code unit as written, a leading byte-order mark included: it is a character of the name.
    std::optional<QVariant> utf16(const uchar* contents, quint64 units) {
        QString text(qsizetype(units), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (quint64 i = 0; i < units; ++i) {
            out[i] = qFromBigEndian<quint16>(contents + 2 * i);
            if (out[i] == 0)
                return fail(PropertyList::holdsNul());
        }
        if (!text.isValidUtf16())
            return fail(
                QStringLiteral("The property list holds a string with an unpaired UTF-16 surrogate."));
        return QVariant(text);
    }

    const BinaryLayout& m_layout;
};

} // namespace

std::optional<QVariant> PropertyListBinaryReader::read(const QByteArray& bytes, qint64 expandedLimit,
                                                       QString& error) {
    const BinaryLayout layout(bytes);
    if (!layout.valid()) {
        error = PropertyList::notAPropertyList();
        return std::nullopt;
    }
    error = binaryExpansionProblem(layout, expandedLimit);
    if (!error.isEmpty())
        return std::nullopt;
    Converter converter(layout);
    std::optional<QVariant> value = converter.convert(layout.top());
    if (!value)
        error = converter.error;
    return value;
}
