#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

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

// The lowercased form (canonicalForm of toLower) and the compact form of one text after another, made
// into buffers that are reused from one text to the next. Plain ASCII text, nearly every name in a
// Library, is done without Unicode tables and without allocating.
class TextForms {
public:
    void assign(QStringView text);

    bool isAscii() const { return m_ascii; }
    const QString& lowercased() const { return m_lowercased; }
    const QString& compact() const { return m_compact; }

private:
    QString m_lowercased, m_compact;
    bool m_ascii = true;
};

// Every string of a property-list or JSON value, depth first: strings, array elements, and each
// dictionary key followed by the strings of its value.
QStringList collectStrings(const QVariant& value);
