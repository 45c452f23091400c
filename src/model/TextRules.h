#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The text rules on which all matching rests, shared by the application and the helper.

// Canonically equivalent texts compare equal through this form (NFC).
QString canonicalForm(const QString& text);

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

// Whether a place in a text (0 to its length) is a word edge: either end of the text, or next to a
// character that is not a letter, mark or digit.
bool isWordEdge(QStringView text, qsizetype position);

// Whether needle occurs in haystack starting and ending at word edges, so that "mpv" is not found in
// "ff2mpv" nor "com" in "telecom". An empty needle is never found.
bool containsAtWordEdges(QStringView haystack, QStringView needle);
// Whether haystack begins with prefix and the prefix ends at a word edge.
bool beginsAtWordEdge(QStringView haystack, QStringView prefix);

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
    // Whether a place in the compact form was a word edge of the text: the compact form has no
    // separators left, so its edges are kept here, one per place from 0 to its length.
    bool isCompactEdge(qsizetype position) const { return m_compactEdges[size_t(position)] != 0; }
    // Whether a word of the text's camel-case split can begin at a place of the compact form.
    bool mayStartWord(qsizetype position) const { return m_wordStarts[size_t(position)] != 0; }

private:
    QString m_lowercased, m_compact;
    std::vector<char> m_compactEdges, m_wordStarts;
    bool m_ascii = true;
};

// Every string of a property-list or JSON value, depth first: strings, array elements, and each
// dictionary key followed by the strings of its value.
QStringList collectStrings(const QVariant& value);
