/*
 * Builds XML property-list text from a QVariant tree for test fixtures. A local Writer appends one
 * indented element per value and recurses into arrays and dicts, one tab deeper at each level. Its
 * ok flag turns false as soon as any value has an unsupported type. The caller wraps the root in
 * the XML declaration, doctype and plist element, then returns an empty array if any value
 * anywhere in the tree failed.
 */
#pragma once

#include "platform/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <cmath>

namespace testsupport {

// A variant tree written as an XML property list the way Apple's writer lays one out, for fixtures in
// the form the programs meet most; the programs themselves write only binary lists. Dates are written to
// the second; an unsupported type writes nothing, so that the fixture is plainly not a property list.
inline QByteArray xmlPropertyList(const QVariant& value) {
    struct Writer {
        QByteArray out;
        bool ok = true;

        // Only &, < and > are replaced, which is enough for text inside an element; the ampersand
        // goes first so the entities added after it are not escaped a second time.
        static QByteArray escaped(const QString& text) {
            return text.toUtf8().replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
        }
        void write(const QVariant& value, int indent) {
            const QByteArray pad(indent, '\t');
            // Dispatch is on the exact stored type, so a variant holding any type not listed here
            // falls to default even if it could convert to one that is.
            switch (value.typeId()) {
            case QMetaType::Bool:
                out += pad + (value.toBool() ? "<true/>\n" : "<false/>\n");
                return;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
                out += pad + "<integer>" + QByteArray::number(value.toLongLong()) + "</integer>\n";
                return;
            // Unsigned values are read with toULongLong so those above the signed 64-bit range
            // keep their digits instead of coming out negative.
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                out += pad + "<integer>" + QByteArray::number(value.toULongLong()) + "</integer>\n";
                return;
            case QMetaType::Float:
            case QMetaType::Double: {
                const double number = value.toDouble();
                // Seventeen significant digits let a double read back as the same value; NaN and
                // the infinities have no digit form, so they are written as words.
                const QByteArray text = std::isnan(number) ? QByteArray("nan")
                                        : std::isinf(number)
                                            ? QByteArray(number > 0 ? "+infinity" : "-infinity")
                                            : QByteArray::number(number, 'g', 17);
                out += pad + "<real>" + text + "</real>\n";
                return;
            }
            case QMetaType::QString:
                out += pad + "<string>" + escaped(value.toString()) + "</string>\n";
                return;
            case QMetaType::QByteArray:
                out += pad + "<data>" + value.toByteArray().toBase64() + "</data>\n";
                return;
            // Converted to UTC and written in ISO form, which carries no fraction of a second, so
            // any milliseconds are dropped.
            case QMetaType::QDateTime:
                out +=
                    pad + "<date>" + value.toDateTime().toUTC().toString(Qt::ISODate).toUtf8() + "</date>\n";
                return;
            case QMetaType::QStringList:
            case QMetaType::QVariantList:
                out += pad + "<array>\n";
                for (const QVariant& element : value.toList())
                    write(element, indent + 1);
                out += pad + "</array>\n";
                return;
            case QMetaType::QVariantMap: {
                out += pad + "<dict>\n";
                const QVariantMap map = value.toMap();
                for (auto it = map.cbegin(); it != map.cend(); ++it) {
                    // Keys come out in QVariantMap order, which is sorted by key, and sit one tab
                    // deeper than the dict tag, level with their values.
                    out += pad + "\t<key>" + escaped(it.key()) + "</key>\n";
                    write(it.value(), indent + 1);
                }
                out += pad + "</dict>\n";
                return;
            }
            default:
                // Nothing is written for this value but the walk goes on, so the whole text is
                // thrown away at the end rather than cut off here.
                ok = false;
            }
        }
    } writer;
    writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                 "<plist version=\"1.0\">\n";
    writer.write(value, 0);
    writer.out += "</plist>\n";
    return writer.ok ? writer.out : QByteArray();
}

} // namespace testsupport
