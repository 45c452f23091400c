#include "TextRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

QString canonicalForm(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

QString composedLowercase(const QString& text) {
    return canonicalForm(text.toLower());
}

namespace {

// Below U+0300 there are no combining marks, joiners or surrogates: every character but the CR of a
// CR LF pair is a cluster of its own.
bool isSimpleText(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x300 || c == QLatin1Char('\r'))
            return false;
    }
    return true;
}

} // namespace

qsizetype graphemeLength(const QString& text) {
    if (text.isEmpty())
        return 0;
    if (isSimpleText(text))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

namespace {

// Calls visit(code point, its code units) for each code point of text; a lone surrogate is a code
// point of its own.
template <typename Visit> void forEachCodePoint(const QString& text, Visit&& visit) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t codePoint = text.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        visit(codePoint, QStringView(text).sliced(i, width));
        i += width;
    }
}

} // namespace

QString foldedLowercase(const QString& text) {
    // ASCII has nothing to decompose or strip, and folds to its lower case.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    forEachCodePoint(decomposed, [&](char32_t codePoint, QStringView units) {
        // A lone surrogate reads as the replacement character, as it does in UCS-4.
        if (QChar::isSurrogate(codePoint))
            stripped.append(QChar(QChar::ReplacementCharacter));
        else if (QChar::category(codePoint) != QChar::Mark_NonSpacing)
            stripped.append(units);
    });
    return stripped.normalized(QString::NormalizationForm_C).toCaseFolded().toLower();
}

bool isAlphanumeric(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

namespace {

// Splits folded text at every character that is not alphanumeric; empty parts are dropped.
QStringList alphanumericParts(const QString& folded) {
    QStringList parts;
    QString part;
    forEachCodePoint(folded, [&](char32_t codePoint, QStringView units) {
        if (isAlphanumeric(codePoint)) {
            part.append(units);
        } else if (!part.isEmpty()) {
            parts.append(part);
            part.clear();
        }
    });
    if (!part.isEmpty())
        parts.append(part);
    return parts;
}

} // namespace

namespace {

bool isAsciiUpper(QChar c) {
    return c.unicode() >= 'A' && c.unicode() <= 'Z';
}

bool isAsciiLower(QChar c) {
    return c.unicode() >= 'a' && c.unicode() <= 'z';
}

bool isAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The replacement of "([a-z0-9])([A-Z])" by "$1 $2", matches taken from left to right without
// overlapping, written into spaced. Written out because it runs for every entry of every search folder.
void spaceBeforeCapitals(QStringView text, QString& spaced) {
    const qsizetype size = text.size();
    spaced.resize(size * 2);
    QChar* out = spaced.data();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        *out++ = c;
        if ((isAsciiLower(c) || isAsciiDigit(c)) && i + 1 < size && isAsciiUpper(text.at(i + 1))) {
            *out++ = QLatin1Char(' ');
            *out++ = text.at(++i);
        }
    }
    spaced.truncate(out - spaced.data());
}

// The replacement of "([A-Z]+)([A-Z][a-z])" by "$1 $2": every maximal run of at least two capitals that
// is followed by a small letter is split before its last capital.
void spaceBeforeWordInCapitals(QStringView text, QString& spaced) {
    const qsizetype size = text.size();
    spaced.resize(size * 2);
    QChar* out = spaced.data();
    for (qsizetype i = 0; i < size;) {
        if (!isAsciiUpper(text.at(i))) {
            *out++ = text.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < size && isAsciiUpper(text.at(end)))
            ++end;
        const bool split = end - i >= 2 && end < size && isAsciiLower(text.at(end));
        for (; i < end; ++i) {
            if (split && i == end - 1)
                *out++ = QLatin1Char(' ');
            *out++ = text.at(i);
        }
    }
    spaced.truncate(out - spaced.data());
}

// Both replacements of the camel-case split; first is scratch space.
void spaceCamelCase(QStringView text, QString& first, QString& spaced) {
    spaceBeforeCapitals(text, first);
    spaceBeforeWordInCapitals(first, spaced);
}

} // namespace

QStringList splitCamelCaseWords(const QString& text) {
    QString first, spaced;
    spaceCamelCase(text, first, spaced);

    QStringList words;
    for (const QString& part : alphanumericParts(foldedLowercase(spaced))) {
        if (graphemeLength(part) > 1)
            words.append(part);
    }
    return words;
}

QString compactForm(const QString& text) {
    const QString folded = foldedLowercase(text);
    QString compact;
    compact.reserve(folded.size());
    forEachCodePoint(folded, [&](char32_t codePoint, QStringView units) {
        if (isAlphanumeric(codePoint))
            compact.append(units);
    });
    return compact;
}

QStringList tokenCandidates(const QString& text) {
    QStringList candidates = splitCamelCaseWords(text);
    const QString compact = compactForm(text);
    if (graphemeLength(compact) >= 6)
        candidates.append(compact);
    return candidates;
}

QSet<QString> leftoverTokens(const QString& text) {
    QSet<QString> tokens;
    for (const QString& candidate : tokenCandidates(text)) {
        if (graphemeLength(candidate) >= 4)
            tokens.insert(candidate);
    }
    return tokens;
}

namespace {

// The code point that begins at position, and the one that ends there; a lone surrogate stands for
// itself.
char32_t codePointAt(QStringView text, qsizetype position) {
    const QChar c = text.at(position);
    if (c.isHighSurrogate() && position + 1 < text.size() && text.at(position + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(position + 1));
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype position) {
    const QChar c = text.at(position - 1);
    if (c.isLowSurrogate() && position >= 2 && text.at(position - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(position - 2), c);
    return c.unicode();
}

} // namespace

namespace {

bool isAlphanumericAsciiOr(char32_t codePoint) {
    if (codePoint < 0x80)
        return (codePoint >= 'a' && codePoint <= 'z') || (codePoint >= 'A' && codePoint <= 'Z') ||
               (codePoint >= '0' && codePoint <= '9');
    return isAlphanumeric(codePoint);
}

} // namespace

namespace {

bool isDecimalDigit(char32_t codePoint) {
    return codePoint < 0x80 ? codePoint >= '0' && codePoint <= '9'
                            : QChar::category(codePoint) == QChar::Number_DecimalDigit;
}

bool isLowercaseLetter(char32_t codePoint) {
    return codePoint < 0x80 ? codePoint >= 'a' && codePoint <= 'z'
                            : QChar::category(codePoint) == QChar::Letter_Lowercase;
}

bool isUppercaseLetter(char32_t codePoint) {
    return codePoint < 0x80 ? codePoint >= 'A' && codePoint <= 'Z'
                            : QChar::category(codePoint) == QChar::Letter_Uppercase;
}

// Between two letters, marks or digits: a small letter then a capital, or a letter and a digit.
bool isInnerWordEdge(char32_t before, char32_t after) {
    if (isLowercaseLetter(before) && isUppercaseLetter(after))
        return true;
    return isDecimalDigit(before) != isDecimalDigit(after) &&
           QChar::category(before) != QChar::Mark_NonSpacing &&
           QChar::category(after) != QChar::Mark_NonSpacing;
}

} // namespace

bool isWordEdge(QStringView text, qsizetype position) {
    if (position <= 0 || position >= text.size())
        return true;
    const char32_t before = codePointBefore(text, position), after = codePointAt(text, position);
    return !isAlphanumericAsciiOr(before) || !isAlphanumericAsciiOr(after) || isInnerWordEdge(before, after);
}

bool containsAtWordEdges(QStringView haystack, QStringView needle) {
    return forEachOccurrence(haystack, needle, [&](qsizetype at) {
        return isWordEdge(haystack, at) && isWordEdge(haystack, at + needle.size());
    });
}

bool beginsAtWordEdge(QStringView haystack, QStringView prefix) {
    return !prefix.isEmpty() && haystack.startsWith(prefix) && isWordEdge(haystack, prefix.size());
}

bool TextForms::containsAtWordEdges(QStringView lowercasedNeedle) const {
    return forEachOccurrence(m_lowercased, lowercasedNeedle, [&](qsizetype at) {
        return isLowercasedEdge(at) && isLowercasedEdge(at + lowercasedNeedle.size());
    });
}

bool TextForms::compactContainsAtWordEdges(QStringView compactNeedle) const {
    return forEachOccurrence(m_compact, compactNeedle, [&](qsizetype at) {
        return isCompactEdge(at) && isCompactEdge(at + compactNeedle.size());
    });
}

bool TextForms::beginsAtWordEdge(QStringView lowercasedPrefix) const {
    return !lowercasedPrefix.isEmpty() && m_lowercased.startsWith(lowercasedPrefix) &&
           isLowercasedEdge(lowercasedPrefix.size());
}

bool isDistinctiveIdentifier(QStringView identifier) {
    int parts = 0;
    for (QStringView part : identifier.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (!part.isEmpty() && ++parts >= 2)
            return true;
    }
    return false;
}

bool isDistinctiveName(const QString& name) {
    return graphemeLength(foldedLowercase(name)) >= 3;
}

void TextForms::assign(QStringView text) {
    m_ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    m_compactEdges.assign(size_t(text.size()) + 1, 0);
    m_wordStarts.assign(size_t(text.size()) + 1, 0);
    if (!m_ascii) {
        const QString copy = text.toString();
        m_lowercased = canonicalForm(copy.toLower());
        // Where lowercasing changed the length, places no longer line up with the text as written: the
        // lowercased form's own edges stand in.
        const QStringView written = m_lowercased.size() == text.size() ? text : QStringView(m_lowercased);
        m_lowercasedEdges.resize(size_t(m_lowercased.size()) + 1);
        for (qsizetype at = 0; at <= m_lowercased.size(); ++at)
            m_lowercasedEdges[size_t(at)] = isWordEdge(written, at);
        const QString folded = foldedLowercase(copy);
        m_compact.clear();
        m_compact.reserve(folded.size());
        m_compactEdges.assign(size_t(folded.size()) + 1, 0);
        bool separated = true;
        char32_t previous = 0;
        forEachCodePoint(folded, [&](char32_t codePoint, QStringView units) {
            if (!isAlphanumeric(codePoint)) {
                separated = true;
                return;
            }
            // Folding has dropped the capitals; a letter next to a digit is still an edge.
            if (separated || isInnerWordEdge(previous, codePoint))
                m_compactEdges[size_t(m_compact.size())] = 1;
            separated = false;
            previous = codePoint;
            m_compact.append(units);
        });
        m_compactEdges[size_t(m_compact.size())] = 1;
        // Where camel case splits beyond ASCII is not worked out here: any place may begin a word.
        m_wordStarts.assign(size_t(m_compact.size()) + 1, 1);
        return;
    }
    // ASCII has nothing to compose or strip, folds to its lower case, and its only letters, marks and
    // digits are A-Z, a-z and 0-9.
    m_lowercased.resize(text.size());
    m_compact.resize(text.size());
    m_lowercasedEdges.assign(size_t(text.size()) + 1, 1);
    QChar* lowercased = m_lowercased.data();
    QChar* compact = m_compact.data();
    bool separated = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar lower = isAsciiUpper(c) ? QChar(c.unicode() + 32) : c;
        *lowercased++ = lower;
        if (isAsciiLower(lower) || isAsciiDigit(lower)) {
            const size_t at = size_t(compact - m_compact.data());
            const QChar before = i > 0 ? text.at(i - 1) : QChar();
            const bool innerEdge = !separated && isInnerWordEdge(before.unicode(), c.unicode());
            if (i > 0 && !separated && !innerEdge)
                m_lowercasedEdges[size_t(i)] = 0;
            if (separated || innerEdge)
                m_compactEdges[at] = 1;
            // The two places where camel case puts a blank.
            const bool afterLowerOrDigit = isAsciiLower(before) || isAsciiDigit(before);
            const bool capitalBeforeSmall =
                isAsciiUpper(before) && i + 1 < text.size() && isAsciiLower(text.at(i + 1));
            if (separated || (isAsciiUpper(c) && (afterLowerOrDigit || capitalBeforeSmall)))
                m_wordStarts[at] = 1;
            separated = false;
            *compact++ = lower;
        } else {
            separated = true;
        }
    }
    m_compactEdges[size_t(compact - m_compact.data())] = 1;
    m_compact.truncate(compact - m_compact.data());
}

namespace {

void appendStrings(const QVariant& value, QStringList& strings) {
    switch (value.typeId()) {
    case QMetaType::QString:
        strings.append(value.toString());
        break;
    case QMetaType::QStringList:
        strings.append(value.toStringList());
        break;
    case QMetaType::QVariantList:
        for (const QVariant& element : value.toList())
            appendStrings(element, strings);
        break;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            strings.append(it.key());
            appendStrings(it.value(), strings);
        }
        break;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            strings.append(it.key());
            appendStrings(it.value(), strings);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

QStringList collectStrings(const QVariant& value) {
    QStringList strings;
    appendStrings(value, strings);
    return strings;
}
