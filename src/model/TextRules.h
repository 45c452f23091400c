#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The text rules on which all matching rests, shared by the application and the helper.

// Canonically equivalent texts compare equal through this form (NFC).
QString canonicalForm(const QString& text);

// Lowercased, then composed, so that "contains" and "holds" treat canonically equivalent text alike.
QString composedLowercase(const QString& text);

// Length in user-perceived characters.
qsizetype graphemeLength(const QString& text);

// Case and diacritics folded, then lower-cased.
QString foldedLowercase(const QString& text);

// Letters, marks and digits of any script.
bool isAlphanumeric(char32_t codePoint);

QStringList splitCamelCaseWords(const QString& text);

// The folded text with every character that is not alphanumeric removed.
QString compactForm(const QString& text);

// The words of the text, then its compact form when that has at least six characters.
QStringList tokenCandidates(const QString& text);

// Distinct token candidates of at least four characters; no stop words are removed.
QSet<QString> leftoverTokens(const QString& text);

// Whether a place in a text (0 to its length) is a word edge: either end of the text, next to a
// character that is not a letter, mark or digit, between a small letter and a capital, or between a
// letter and a digit ("PyCharm|2025", "Evernote|Helper", "app2|helper"). Lowercased text has lost its
// capitals: TextForms keeps the edges of the text as written.
bool isWordEdge(QStringView text, qsizetype position);

// Whether needle occurs in haystack starting and ending at word edges, so that "mpv" is not found in
// "mpvx" nor "com" in "telecom". An empty needle is never found. Linear in the two lengths.
bool containsAtWordEdges(QStringView haystack, QStringView needle);
// Whether haystack begins with prefix and the prefix ends at a word edge.
bool beginsAtWordEdge(QStringView haystack, QStringView prefix);

// Every place where needle occurs in haystack, in order, in time linear in the two lengths: calls
// found(position) until it returns true; returns whether it did. Overlapping occurrences count.
template <typename Found> bool forEachOccurrence(QStringView haystack, QStringView needle, Found&& found);

// Whether an identifier or a name says enough to be looked for inside longer texts: a bundle or group
// identifier needs two non-empty dot-separated parts, a name or executable name three characters once
// folded. Shorter ones ("com", "Go") are inside the names of other applications' files too; they still
// match a name exactly.
bool isDistinctiveIdentifier(QStringView identifier);
bool isDistinctiveName(const QString& name);

// The lowercased form (canonicalForm of toLower) and the compact form of one text after another, made
// into buffers that are reused from one text to the next. Plain ASCII text, nearly every name in a
// Library, is done without Unicode tables and without allocating.
class TextForms {
public:
    void assign(QStringView text);

    bool isAscii() const { return m_ascii; }
    const QString& lowercased() const { return m_lowercased; }
    const QString& compact() const { return m_compact; }
    // Whether a place in the lowercased form is a word edge of the text as written.
    bool isLowercasedEdge(qsizetype position) const { return m_lowercasedEdges[size_t(position)] != 0; }
    // Whether a place in the compact form was a word edge of the text: the compact form has no
    // separators left, so its edges are kept here, one per place from 0 to its length.
    bool isCompactEdge(qsizetype position) const { return m_compactEdges[size_t(position)] != 0; }
    // Whether lowercasedNeedle occurs in the lowercased form between word edges of the text as written,
    // or at its start.
    bool containsAtWordEdges(QStringView lowercasedNeedle) const;
    bool beginsAtWordEdge(QStringView lowercasedPrefix) const;
    bool compactContainsAtWordEdges(QStringView compactNeedle) const;
    // Whether a word of the text's camel-case split can begin at a place of the compact form.
    bool mayStartWord(qsizetype position) const { return m_wordStarts[size_t(position)] != 0; }

private:
    QString m_lowercased, m_compact;
    std::vector<char> m_lowercasedEdges, m_compactEdges, m_wordStarts;
    bool m_ascii = true;
};

template <typename Found> bool forEachOccurrence(QStringView haystack, QStringView needle, Found&& found) {
    // Knuth, Morris and Pratt: a failure table of the needle, then one pass over the haystack.
    const qsizetype size = needle.size();
    if (size == 0 || size > haystack.size())
        return false;
    std::vector<qsizetype> border(size_t(size) + 1, 0);
    border[0] = -1;
    for (qsizetype i = 1, k = -1; i <= size; ++i) {
        while (k >= 0 && needle.at(k) != needle.at(i - 1))
            k = border[size_t(k)];
        border[size_t(i)] = ++k;
    }
    for (qsizetype at = 0, matched = 0; at < haystack.size(); ++at) {
        while (matched >= 0 && (matched == size || needle.at(matched) != haystack.at(at)))
            matched = border[size_t(matched)];
        if (++matched == size && found(at + 1 - size))
            return true;
    }
    return false;
}

// Every string of a property-list or JSON value, depth first: strings, array elements, and each
// dictionary key followed by the strings of its value.
QStringList collectStrings(const QVariant& value);

// The runs of letters and digits of a lowercased text ("protonmail" of "com.protonmail.bridge").
template <typename Visit> void forEachSeparatedWord(const QString& lowercasedIdentifier, Visit&& visit) {
    const QStringView text(lowercasedIdentifier);
    for (qsizetype start = 0, end = 0; start < text.size(); start = end + 1) {
        end = start;
        while (end < text.size() && text.at(end).isLetterOrNumber())
            ++end;
        if (end > start)
            visit(text.sliced(start, end - start));
    }
}
