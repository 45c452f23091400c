#include "TextRules.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

QString canonicalForm(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

qsizetype graphemeLength(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString foldedLowercase(const QString& text)
{
    const QList<uint> decomposed = text.normalized(QString::NormalizationForm_D).toUcs4();
    QList<uint> kept;
    kept.reserve(decomposed.size());
    for (uint codePoint : decomposed) {
        if (QChar::category(char32_t(codePoint)) != QChar::Mark_NonSpacing)
            kept.append(codePoint);
    }
    const QString stripped = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
    return stripped.normalized(QString::NormalizationForm_C).toCaseFolded().toLower();
}

bool isAlphanumeric(char32_t codePoint)
{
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
QStringList alphanumericParts(const QString& folded)
{
    QStringList parts;
    QString current;
    for (char32_t codePoint : folded.toUcs4()) {
        if (isAlphanumeric(codePoint)) {
            current.append(QString::fromUcs4(&codePoint, 1));
        } else if (!current.isEmpty()) {
            parts.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

} // namespace

QStringList splitCamelCaseWords(const QString& text)
{
    static const QRegularExpression lowerThenUpper(QStringLiteral("([a-z0-9])([A-Z])"));
    static const QRegularExpression upperRunThenWord(QStringLiteral("([A-Z]+)([A-Z][a-z])"));
    QString spaced = text;
    spaced.replace(lowerThenUpper, QStringLiteral("\\1 \\2"));
    spaced.replace(upperRunThenWord, QStringLiteral("\\1 \\2"));

    QStringList words;
    for (const QString& part : alphanumericParts(foldedLowercase(spaced))) {
        if (graphemeLength(part) > 1)
            words.append(part);
    }
    return words;
}

QString compactForm(const QString& text)
{
    return alphanumericParts(foldedLowercase(text)).join(QString());
}

QStringList tokenCandidates(const QString& text)
{
    QStringList candidates = splitCamelCaseWords(text);
    const QString compact = compactForm(text);
    if (graphemeLength(compact) >= 6)
        candidates.append(compact);
    return candidates;
}

QSet<QString> leftoverTokens(const QString& text)
{
    QSet<QString> tokens;
    for (const QString& candidate : tokenCandidates(text)) {
        if (graphemeLength(candidate) >= 4)
            tokens.insert(candidate);
    }
    return tokens;
}

namespace {

void appendStrings(const QVariant& value, QStringList& strings)
{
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

QStringList collectStrings(const QVariant& value)
{
    QStringList strings;
    appendStrings(value, strings);
    return strings;
}
