#include "PropertyListXmlReader.h"

#include "platform/PropertyList.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include <locale.h>

namespace {

// XML 1.0 allows UTF-8 text to begin with a byte-order mark, and UTF-16 text with or without one. The
// text is read as UTF-8, so that a declared encoding cannot change how it reads; none, with the reason
// in error, when it does not decode exactly (a decoder would patch it with U+FFFD, turning one name into
// another).
std::optional<QByteArray> utf8Text(const QByteArray& bytes, QString& error) {
    std::optional<QStringConverter::Encoding> utf16;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (!QByteArrayView(bytes).sliced(3).isValidUtf8()) {
            error = PropertyList::invalidUtf8();
            return std::nullopt;
        }
        return bytes.sliced(3);
    }
    if (bytes.size() >= 2) {
        const auto first = uchar(bytes[0]);
        const auto second = uchar(bytes[1]);
        // Without a mark the text begins with "<" or space: one byte of its first character is zero.
        if ((first == 0xFE && second == 0xFF) || (first == 0 && second != 0))
            utf16 = QStringConverter::Utf16BE;
        else if ((first == 0xFF && second == 0xFE) || (first != 0 && second == 0))
            utf16 = QStringConverter::Utf16LE;
    }
    if (!utf16) {
        if (!QByteArrayView(bytes).isValidUtf8()) {
            error = PropertyList::invalidUtf8();
            return std::nullopt;
        }
        return bytes;
    }
    QStringDecoder decoder(*utf16, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || !text.isValidUtf16()) {
        error = QStringLiteral("The property list is UTF-16 text that does not decode.");
        return std::nullopt;
    }
    return text.toUtf8();
}

// A character that XML text may hold, written out or by reference.
bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Reads the XML that property lists are written in, straight from UTF-8 text in one pass: markup that
// carries no value (the declaration, the document type, comments, processing instructions) is passed
// over, text is taken with its character and predefined entity references resolved, CDATA sections as
// written and line ends as "\n". An information property list of 300,000 keys takes a fraction of what a
// general XML reader takes.
class Reader {
public:
    explicit Reader(const QByteArray& text)
        : m_at(text.constData())
        , m_end(text.constData() + text.size()) {}

    std::optional<QVariant> read() {
        std::optional<Tag> tag = nextTag();
        if (!tag || tag->closing)
            return fail(PropertyList::notAPropertyList());
        std::optional<QVariant> value;
        if (tag->name == "plist") {
            if (tag->empty)
                return fail(PropertyList::notAPropertyList());
            const std::optional<Tag> inner = nextTag();
            if (!inner || inner->closing)
                return fail(PropertyList::notAPropertyList());
            value = element(*inner, 0);
            const std::optional<Tag> end = value ? nextTag() : std::nullopt;
            if (value && (!end || !end->closing || end->name != "plist"))
                return fail(PropertyList::notAPropertyList()); // a second value in the plist element
        } else {
            value = element(*tag, 0);
        }
        if (!value)
            return std::nullopt;
        // Nothing but markup without values may follow.
        if (!skipMisc() || m_at != m_end)
            return fail(PropertyList::notAPropertyList());
        return value;
    }

    QString error;

private:
    struct Tag {
        std::string_view name;
        bool closing = false;
        bool empty = false; // "<name/>"
    };

    std::nullopt_t fail(QString reason) {
        if (error.isEmpty())
            error = std::move(reason);
        return std::nullopt;
    }

    bool startsWith(std::string_view text) const {
        return size_t(m_end - m_at) >= text.size() && std::string_view(m_at, text.size()) == text;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipSpace() {
        while (m_at != m_end && isSpace(*m_at))
            ++m_at;
    }

    // Past marker, or false at the end of the text.
    bool skipPast(std::string_view marker) {
        const std::string_view rest(m_at, size_t(m_end - m_at));
        const size_t found = rest.find(marker);
        if (found == std::string_view::npos)
            return false;
        m_at += found + marker.size();
        return true;
    }

    // From "<" of a comment, processing instruction or CDATA section past its end; false when m_at
    // stands on none of them or it does not end. CDATA is only passed over where text is not kept.
    bool skipMarkup() {
        if (startsWith("<!--"))
            return (m_at += 4, skipPast("-->"));
        if (startsWith("<?"))
            return (m_at += 2, skipPast("?>"));
        return false;
    }

    // The document type, with its internal subset and quoted parts, from "<!DOCTYPE" past its end.
    bool skipDocumentType() {
        m_at += 9;
        bool subset = false;
        while (m_at != m_end) {
            const char c = *m_at;
            if (c == '"' || c == '\'') {
                const char* close = static_cast<const char*>(std::memchr(m_at + 1, c, size_t(m_end - m_at - 1)));
                if (!close)
                    return false;
                m_at = close + 1;
            } else if (subset && startsWith("<!--")) {
                if (!skipMarkup())
                    return false;
            } else {
                ++m_at;
                if (c == '[')
                    subset = true;
                else if (c == ']')
                    subset = false;
                else if (c == '>' && !subset)
                    return true;
            }
        }
        return false;
    }

    // Spaces, comments, processing instructions and the document type; false when one does not end.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--") || startsWith("<?")) {
                if (!skipMarkup())
                    return false;
            } else if (startsWith("<!DOCTYPE")) {
                if (!skipDocumentType())
                    return false;
            } else {
                return true;
            }
        }
    }

    // The tag at m_at, after markup without values and any text (which is not kept) before it.
    std::optional<Tag> nextTag() {
        for (;;) {
            const char* open = static_cast<const char*>(std::memchr(m_at, '<', size_t(m_end - m_at)));
            if (!open)
                return std::nullopt;
            m_at = open;
            if (startsWith("<!--") || startsWith("<?")) {
                if (!skipMarkup())
                    return std::nullopt;
                continue;
            }
            if (startsWith("<!DOCTYPE")) {
                if (!skipDocumentType())
                    return std::nullopt;
                continue;
            }
            if (startsWith("<![CDATA[")) {
                m_at += 9;
                if (!skipPast("]]>"))
                    return std::nullopt;
                continue;
            }
            return tag();
        }
    }

    // The tag that begins at m_at; its attributes are passed over.
    std::optional<Tag> tag() {
        Tag tag;
        ++m_at;
        if (m_at != m_end && *m_at == '/') {
            tag.closing = true;
            ++m_at;
        }
        const char* name = m_at;
        while (m_at != m_end && !isSpace(*m_at) && *m_at != '/' && *m_at != '>' && *m_at != '<')
            ++m_at;
        tag.name = std::string_view(name, size_t(m_at - name));
        if (tag.name.empty())
            return std::nullopt;
        while (m_at != m_end && *m_at != '>') {
            const char c = *m_at;
            if (c == '"' || c == '\'') {
                if (tag.closing)
                    return std::nullopt;
                const char* close = static_cast<const char*>(std::memchr(m_at + 1, c, size_t(m_end - m_at - 1)));
                if (!close)
                    return std::nullopt;
                // The value is not kept, but a reference in it must be one, as in text.
                QString value;
                if (!append(value, std::string_view(m_at + 1, size_t(close - m_at - 1))))
                    return std::nullopt;
                m_at = close + 1;
                continue;
            }
            if (c == '<')
                return std::nullopt;
            if (c == '/') {
                if (tag.closing || m_at + 1 == m_end || m_at[1] != '>')
                    return std::nullopt;
                tag.empty = true;
            }
            ++m_at;
        }
        if (m_at == m_end)
            return std::nullopt;
        ++m_at;
        return tag;
    }

    // The text of the element whose start tag was just read, up to and past its end tag.
    std::optional<QString> text(const Tag& start) {
        if (start.empty)
            return QString();
        QString result;
        for (;;) {
            const char* open = static_cast<const char*>(std::memchr(m_at, '<', size_t(m_end - m_at)));
            if (!open)
                return fail(PropertyList::notAPropertyList());
            if (!append(result, std::string_view(m_at, size_t(open - m_at))))
                return std::nullopt;
            m_at = open;
            if (startsWith("<![CDATA[")) {
                const char* from = m_at + 9;
                m_at = from;
                if (!skipPast("]]>"))
                    return fail(PropertyList::notAPropertyList());
                if (!appendVerbatim(result, std::string_view(from, size_t(m_at - 3 - from))))
                    return std::nullopt;
                continue;
            }
            if (startsWith("<!--") || startsWith("<?")) {
                if (!skipMarkup())
                    return fail(PropertyList::notAPropertyList());
                continue;
            }
            const std::optional<Tag> end = tag();
            if (!end || !end->closing || end->name != start.name)
                return fail(PropertyList::notAPropertyList());
            if (result.contains(QChar(0)))
                return fail(PropertyList::holdsNul());
            return result;
        }
    }

    // Characters as written, but with line ends as "\n".
    bool appendVerbatim(QString& result, std::string_view raw) {
        for (const char c : raw) {
            // Checked as characters are: the text is valid UTF-8, so only single bytes can be controls.
            if (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                fail(PropertyList::notAPropertyList());
                return false;
            }
        }
        if (raw.find('\r') == std::string_view::npos) {
            if (result.isEmpty())
                result = PropertyList::fromUtf8(QByteArrayView(raw.data(), qsizetype(raw.size())));
            else
                result += PropertyList::fromUtf8(QByteArrayView(raw.data(), qsizetype(raw.size())));
            return true;
        }
        QString part = PropertyList::fromUtf8(QByteArrayView(raw.data(), qsizetype(raw.size())));
        part.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        part.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        result += part;
        return true;
    }

    // Text between markup, with its references resolved.
    bool append(QString& result, std::string_view raw) {
        for (;;) {
            const size_t amp = raw.find('&');
            if (!appendVerbatim(result, raw.substr(0, amp)))
                return false;
            if (amp == std::string_view::npos)
                return true;
            raw.remove_prefix(amp + 1);
            const size_t semicolon = raw.find(';');
            if (semicolon == std::string_view::npos) {
                fail(PropertyList::notAPropertyList());
                return false;
            }
            const std::string_view name = raw.substr(0, semicolon);
            raw.remove_prefix(semicolon + 1);
            if (name == "lt")
                result += QLatin1Char('<');
            else if (name == "gt")
                result += QLatin1Char('>');
            else if (name == "amp")
                result += QLatin1Char('&');
            else if (name == "quot")
                result += QLatin1Char('"');
            else if (name == "apos")
                result += QLatin1Char('\'');
            else if (!appendCharacterReference(result, name))
                return false;
        }
    }

    bool appendCharacterReference(QString& result, std::string_view name) {
        // "#" and decimal digits or "#x" and hexadecimal ones; any other name is an undeclared entity.
        const bool hex = name.starts_with("#x");
        const std::string_view digits = hex                     ? name.substr(2)
                                        : name.starts_with('#') ? name.substr(1)
                                                                : std::string_view();
        bool ok = !digits.empty();
        char32_t code = 0;
        for (const char c : digits) {
            const int digit = c >= '0' && c <= '9'                 ? c - '0'
                              : hex && c >= 'a' && c <= 'f'        ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F'        ? c - 'A' + 10
                                                                   : -1;
            if (digit < 0 || code > 0x10FFFF) {
                ok = false;
                break;
            }
            code = code * (hex ? 16 : 10) + char32_t(digit);
        }
        // References to what no XML text may hold, a surrogate among them.
        if (!ok || !isXmlCharacter(code)) {
            fail(PropertyList::notAPropertyList());
            return false;
        }
        result += QString::fromUcs4(&code, 1);
        return true;
    }

    // The value of the element whose start tag is start; the reader ends past its end tag.
    std::optional<QVariant> element(const Tag& start, int depth) {
        if (depth > PropertyList::maximumDepth)
            return fail(PropertyList::tooDeep());
        const std::string_view name = start.name;
        if (name == "dict") {
            QVariantMap map;
            if (start.empty)
                return QVariant(map);
            for (;;) {
                const std::optional<Tag> keyTag = nextTag();
                if (!keyTag)
                    return fail(PropertyList::notAPropertyList());
                if (keyTag->closing) {
                    if (keyTag->name != name)
                        return fail(PropertyList::notAPropertyList());
                    return QVariant(map);
                }
                if (keyTag->name != "key")
                    return fail(PropertyList::notAPropertyList());
                std::optional<QString> key = text(*keyTag);
                if (!key)
                    return std::nullopt;
                const std::optional<Tag> valueTag = nextTag();
                if (!valueTag || valueTag->closing)
                    return fail(PropertyList::notAPropertyList());
                auto value = element(*valueTag, depth + 1);
                if (!value)
                    return std::nullopt;
                // Keys mostly come sorted: each then goes in at the end without a search of the tree.
                map.insert(map.cend(), std::move(*key), std::move(*value));
            }
        }
        if (name == "array") {
            QVariantList list;
            if (start.empty)
                return QVariant(list);
            for (;;) {
                const std::optional<Tag> tag = nextTag();
                if (!tag)
                    return fail(PropertyList::notAPropertyList());
                if (tag->closing) {
                    if (tag->name != name)
                        return fail(PropertyList::notAPropertyList());
                    return QVariant(list);
                }
                auto value = element(*tag, depth + 1);
                if (!value)
                    return std::nullopt;
                list.append(std::move(*value));
            }
        }
        const bool isTrue = name == "true";
        if (isTrue || name == "false") {
            const auto content = text(start);
            return content ? std::optional<QVariant>(isTrue) : std::nullopt;
        }
        if (name == "string") {
            const auto content = text(start);
            return content ? std::optional<QVariant>(*content) : std::nullopt;
        }
        if (name == "integer") {
            const auto content = text(start);
            return content ? integer(content->trimmed()) : std::nullopt;
        }
        if (name == "real") {
            const auto content = text(start);
            if (!content)
                return std::nullopt;
            const std::optional<double> value = real(content->trimmed());
            return value ? std::optional<QVariant>(*value) : fail(PropertyList::notAPropertyList());
        }
        if (name == "data") {
            const auto content = text(start);
            if (!content)
                return std::nullopt;
            // Characters outside the alphabet, padding included, are passed over, as Apple's reader does.
            return QVariant(QByteArray::fromBase64(content->toLatin1()));
        }
        if (name == "date") {
            const auto content = text(start);
            return content ? date(content->trimmed()) : std::nullopt;
        }
        return fail(PropertyList::notAPropertyList());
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
            return fail(PropertyList::notAPropertyList());
        if (negative) {
            if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
                return fail(PropertyList::notAPropertyList());
            return QVariant(qint64(0 - magnitude));
        }
        if (magnitude <= quint64(std::numeric_limits<qint64>::max()))
            return QVariant(qint64(magnitude));
        return QVariant(magnitude);
    }

    // A decimal number, or "inf", "infinity" or "nan" in any case, with an optional sign, as Python's
    // float() reads them: single "_" between digits, "1e400" infinite and "1e-400" zero.
    static std::optional<double> real(const QString& text) {
        const bool negative = text.startsWith(u'-');
        const QString body = negative || text.startsWith(u'+') ? text.mid(1) : text;
        constexpr double infinity = std::numeric_limits<double>::infinity();
        const QString word = body.toLower();
        if (word == QLatin1String("inf") || word == QLatin1String("infinity"))
            return negative ? -infinity : infinity;
        if (word == QLatin1String("nan"))
            return std::numeric_limits<double>::quiet_NaN();
        const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
        std::string plain;
        plain.reserve(size_t(body.size()));
        for (qsizetype i = 0; i < body.size(); ++i) {
            const char16_t c = body.at(i).unicode();
            if (c == u'_') {
                if (i == 0 || !isDigit(body.at(i - 1).unicode()) || i + 1 == body.size() ||
                    !isDigit(body.at(i + 1).unicode()))
                    return std::nullopt;
                continue;
            }
            if (c >= 0x80)
                return std::nullopt;
            plain += char(c);
        }
        // What is left must be plain decimal: strtod would also take a sign, hexadecimal, "nan(...)".
        if (plain.empty() || !(isDigit(char16_t(plain[0])) || plain[0] == '.') ||
            plain.find_first_not_of("0123456789.eE+-") != std::string::npos)
            return std::nullopt;
        // Correctly rounded, infinite past the largest double and zero or subnormal below the smallest,
        // as Python's float() gives them; in the C locale, whatever the user's.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        char* end = nullptr;
        const double value = strtod_l(plain.c_str(), &end, c);
        if (end != plain.c_str() + plain.size())
            return std::nullopt;
        return negative ? -value : value;
    }

    // An ISO 8601 date, in UTC unless it names its offset; a date alone is its midnight in UTC.
    std::optional<QVariant> date(const QString& text) {
        QDateTime value = QDateTime::fromString(text, Qt::ISODate);
        if (!value.isValid())
            return fail(PropertyList::notAPropertyList());
        if (value.timeSpec() == Qt::LocalTime)
            value.setTimeZone(QTimeZone::utc());
        value = value.toUTC();
        if (std::abs(double(PropertyList::referenceDate().msecsTo(value)) / 1000) >
            PropertyList::largestDateSeconds)
            return fail(PropertyList::dateOutOfRange());
        return QVariant(value);
    }

    const char* m_at;
    const char* m_end;
};

} // namespace

std::optional<QVariant> PropertyListXmlReader::read(const QByteArray& bytes, QString& error) {
    const std::optional<QByteArray> text = utf8Text(bytes, error);
    if (!text)
        return std::nullopt;
    Reader reader(*text);
    std::optional<QVariant> value = reader.read();
    if (!value)
        error = reader.error;
    return value;
}
