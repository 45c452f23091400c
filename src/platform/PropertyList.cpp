/*
 * Front door to the property-list readers and writer. read sends bytes starting with "bplist00" to
 * the binary reader and anything else to the XML reader, turning any escaping exception into a
 * refusal with a reason. readMessage narrows read to small binary lists with a tighter expansion
 * bound, and readFile passes a size-checked file's bytes to read. The reason sentences live here
 * so that every reader reports them the same way.
 */
#include "PropertyList.h"

#include "platform/PropertyListBinaryReader.h"
#include "platform/PropertyListBinaryWriter.h"
#include "platform/PropertyListXmlReader.h"

#include <QStringDecoder>
#include <QTimeZone>

QString PropertyList::fromUtf8(QByteArrayView bytes) {
    // Without a byte-order mark, fromUtf8 suffices. With one, ConvertInitialBom keeps U+FEFF as
    // the first character, so "\xEF\xBB\xBFa" decodes to two characters rather than one.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

const QDateTime& PropertyList::referenceDate() {
    // The date is built once, on first use, and shared by every caller.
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
    return read(bytes, expandedLimit, error);
}

std::optional<QVariant> PropertyList::read(const QByteArray& bytes, qint64 expansionLimit, QString* error) {
    QString reason;
    std::optional<QVariant> value;
    // The readers throw nothing of their own; whatever still escapes them (memory running out) refuses
    // this one list instead of ending the program.
    try {
        // Empty bytes are refused before either reader sees them. Any other input without the
        // binary magic goes to the XML reader, whatever it holds.
        if (bytes.isEmpty())
            reason = notAPropertyList();
        else if (bytes.startsWith("bplist00"))
            value = PropertyListBinaryReader::read(bytes, expansionLimit, reason);
        else
            value = PropertyListXmlReader::read(bytes, reason);
    } catch (const std::exception& exception) {
        value.reset();
        reason = QStringLiteral("The property list could not be read (%1).")
                     .arg(QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        value.reset();
        reason = QStringLiteral("The property list could not be read.");
    }
    // The reason is written only on failure, so after success the caller's error string is left
    // untouched.
    if (!value && error)
        *error = reason;
    return value;
}

std::optional<QVariant> PropertyList::readMessage(const QByteArray& bytes, QString* error) {
    QString reason;
    // Size is checked before the magic, and only binary lists get through; a small XML message is
    // still refused.
    if (bytes.size() > messageLimit)
        reason = QStringLiteral("The message is larger than %1 bytes.").arg(messageLimit);
    else if (!bytes.startsWith("bplist00"))
        reason = QStringLiteral("The message is not a binary property list.");
    else
        return read(bytes, messageExpandedLimit, error);
    if (error)
        *error = reason;
    return std::nullopt;
}

std::optional<QVariant> PropertyList::readFile(const QString& path, RegularFile::Links links) {
    const auto bytes = RegularFile::read(path, RegularFile::propertyListLimit, links);
    // When RegularFile refuses the file, the result is none with no reason given, since read is
    // never called.
    return bytes ? read(*bytes) : std::nullopt;
}

QByteArray PropertyList::writeBinary(const QVariant& value) {
    return PropertyListBinaryWriter::write(value);
}
