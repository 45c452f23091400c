/*
 * Tests for PropertyList cover round trips through its binary writer and the test support's XML
 * writer. They also cover refusal of malformed, undecodable, too deep or amplifying lists, and
 * exact reading of dates and integers beyond 32 bits. Helpers in the anonymous namespace build
 * byte streams by hand through testsupport::BinaryPropertyList, so the cases include lists that no
 * writer would produce. Most slots call PropertyList::read and check either whether its
 * optional-like result holds a value or the QVariant inside it. readMessage and
 * XpcFrame::decodeBody exercise the stricter message path, and readFile the file path.
 */
#include "TestSupport.h"

#include "BinaryPropertyList.h"
#include "XmlPropertyList.h"
#include "platform/PropertyList.h"
#include "platform/xpc/XpcFrame.h"

#include <bit>
#include <functional>

#include <QDateTime>
#include <QStringEncoder>
#include <QTimeZone>

namespace {

// A property list whose nesting is count times level deep for libplist, each level hiding a closing tag
// from a reader that does not skip what libplist skips; the nesting is never closed.
QByteArray hiddenNesting(const QByteArray& level, int count, const QByteArray& prologue = {}) {
    // The prologue goes between the declaration and the plist tag so that a document type can
    // stand before the root.
    QByteArray xml = "<?xml version=\"1.0\"?>" + prologue + "<plist version=\"1.0\">";
    // Callers pass a count of 1,000,000. With the 22-byte comment level, for example, the result
    // is about 22 MB, so one reserve replaces repeated growth.
    xml.reserve(xml.size() + level.size() * count);
    for (int i = 0; i < count; ++i)
        xml += level;
    // No closing plist tag is added, so the document is never complete.
    return xml;
}

// A binary property list of arrays: object i holds the references refs(i) (to objects of the list),
// the last object is an empty array, object 0 is the top.
QByteArray binaryArrays(quint32 count, const std::function<QList<quint32>(quint32)>& refs) {
    testsupport::BinaryPropertyList list;
    for (quint32 i = 0; i < count; ++i)
        list.array(i + 1 < count ? refs(i) : QList<quint32>{});
    return list.bytes();
}

// As the rows use it, the result holds a "path" entry and a payload of size bytes (a string, or
// data when data is true) referred to count times from the array under "copies".
QByteArray amplified(bool data, qsizetype size, quint32 count) {
    return testsupport::amplifiedPropertyList("path", "/tmp/item", data, size, count);
}

// The element under test becomes item 0 of the top array, which is why callers read
// toList().value(0).
QByteArray xmlArrayOf(const QByteArray& element) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" + element +
           "</array></plist>";
}

// A binary list whose root array holds the one object given whole, marker included.
QByteArray binaryArrayOf(const QByteArray& object) {
    testsupport::BinaryPropertyList list;
    // Object 0 is the root array referring to object 1, and raw appends the given bytes unchanged
    // as object 1.
    list.array({1});
    list.raw(object);
    return list.bytes();
}

QByteArray binaryDate(double seconds) {
    // bit_cast keeps the exact bits of the double, so values such as NaN and 1e300 reach the
    // reader as written, big-endian after the one-byte marker.
    return '\x33' + testsupport::BinaryPropertyList::bigEndian(std::bit_cast<quint64>(seconds), 8);
}

} // namespace

// m_dir is a temporary directory that holds the file written by amplifiedListsAreRefused for the
// length of the test object.
class PropertyListTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // The map mixes every scalar type with a nested array and dictionary, so a reader that changes
    // a type (a bool read as an integer, data read as a string) fails one of the typeId checks.
    void roundTripKeepsTypes() {
        const QVariantMap value{
            {"bool", true},
            {"int", qint64(-42)},
            {"big", qint64(1) << 40},
            {"real", 2.5},
            {"string", QString::fromUtf8("Ünïcödé")},
            {"data", QByteArray("\x00\x01\x02", 3)},
            {"date", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 250), QTimeZone::utc())},
            {"array", QVariantList{"a", false, QVariantMap{{"k", "v"}}}},
        };
        // The same expectations apply to binary and XML input, so the two parsers must agree.
        for (const QByteArray& bytes :
             {PropertyList::writeBinary(value), testsupport::xmlPropertyList(value)}) {
            const auto read = PropertyList::read(bytes);
            QVERIFY(read);
            const QVariantMap map = read->toMap();
            QCOMPARE(map.value("bool").typeId(), QMetaType::Bool);
            QCOMPARE(map.value("int").toLongLong(), -42);
            QCOMPARE(map.value("big").toLongLong(), qint64(1) << 40);
            QCOMPARE(map.value("real").typeId(), QMetaType::Double);
            QCOMPARE(map.value("real").toDouble(), 2.5);
            QCOMPARE(map.value("string").toString(), QString::fromUtf8("Ünïcödé"));
            QCOMPARE(map.value("data").typeId(), QMetaType::QByteArray);
            QCOMPARE(map.value("data").toByteArray(), QByteArray("\x00\x01\x02", 3));
            // Only whole seconds are compared here, so the 250 ms of the date are not checked in
            // this slot.
            QCOMPARE(map.value("date").toDateTime().toSecsSinceEpoch(),
                     value.value("date").toDateTime().toSecsSinceEpoch());
            QCOMPARE(map.value("array").toList().at(2).toMap().value("k").toString(), QString("v"));
        }
    }

    // A list written by hand with no writer involved, including an empty true element inside a
    // dictionary.
    void readsHandWrittenXml() {
        const QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
            "<string>com.example.Tool</string><key>LSUIElement</key><true/></dict></plist>";
        const auto read = PropertyList::read(xml);
        QVERIFY(read);
        QCOMPARE(read->toMap().value("CFBundleIdentifier").toString(), QString("com.example.Tool"));
        QCOMPARE(read->toMap().value("LSUIElement").toBool(), true);
    }

    // At the size limit, an information property list of 300,000 keys is read whole, as XML and in
    // binary form, where nothing is shared and so nothing expands.
    void largestDictionaryIsReadWhole() {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        constexpr int keys = 300000;
        QVariantMap entries;
        for (int i = 0; i < keys; ++i) {
            // Odd i gives true and even i gives false, so k0 is false and k299999 is true, as
            // checked below.
            xml += "<key>k" + QByteArray::number(i) + (i % 2 ? "</key><true/>" : "</key><false/>");
            entries.insert("k" + QString::number(i), bool(i % 2));
        }
        xml += "</dict></plist>";
        // If the key format grows past the limit, this check fails before the read does, which
        // keeps the test about reading whole rather than about the limit.
        QVERIFY(xml.size() <= RegularFile::propertyListLimit);
        // The same entries in binary form, with each key and value a separate object.
        const QByteArray binary = PropertyList::writeBinary(entries);
        for (const QByteArray& bytes : {xml, binary}) {
            QString error;
            const auto read = PropertyList::read(bytes, &error);
            QVERIFY2(read, qPrintable(error));
            const QVariantMap map = read->toMap();
            QCOMPARE(map.size(), keys);
            QCOMPARE(map.value("k0"), QVariant(false));
            QCOMPARE(map.value("k299999"), QVariant(true));
        }
    }

    void rejectsWhatIsNotAPropertyList_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello");
        // Twenty bytes cut the binary form before its trailer, and sixty bytes cut the XML form
        // inside the document.
        QTest::newRow("truncated binary") << PropertyList::writeBinary(QVariantMap{{"a", "b"}}).left(20);
        QTest::newRow("truncated xml") << testsupport::xmlPropertyList(QVariantMap{{"a", "b"}}).left(60);
        // A date that QDateTime cannot hold, and a NaN date, must refuse the whole list rather
        // than give an invalid date.
        QTest::newRow("date past any calendar") << binaryArrayOf(binaryDate(1e300));
        QTest::newRow("date not a number") << binaryArrayOf(binaryDate(std::nan("")));
    }
    void rejectsWhatIsNotAPropertyList() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!PropertyList::read(bytes));
    }

    // A reference that is no reference refuses the list it is in, wherever it stands; the empty one once
    // threw out of the reader and ended the program.
    void malformedReferencesAreRefused_data() {
        QTest::addColumn<QByteArray>("xml");
        // Each row pairs a bad reference with the same list carrying "&amp;", so a refusal can
        // come only from the reference.
        QTest::addColumn<QByteArray>("sound"); // the same list with a reference that is one
        const QList<std::pair<const char*, std::function<QByteArray(const QByteArray&)>>> places{
            {"string",
             [](const QByteArray& r) -> QByteArray { return xmlArrayOf("<string>a" + r + "b</string>"); }},
            {"key",
             [](const QByteArray& r) -> QByteArray {
                 return "<plist version=\"1.0\"><dict><key>k" + r + "</key><true/></dict></plist>";
             }},
            {"attribute",
             [](const QByteArray& r) -> QByteArray {
                 return "<plist version=\"1" + r + "\"><array><true/></array></plist>";
             }},
        };
        // Six malformed forms in three places make eighteen rows, named for example "&; in a
        // string".
        for (const char* reference : {"&;", "&", "&#;", "&#x;", "&unknown;", "&amp"}) {
            for (const auto& [place, make] : places)
                QTest::addRow("%s in a %s", reference, place) << make(reference) << make("&amp;");
        }
    }
    void malformedReferencesAreRefused() {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, sound);
        QString error;
        QVERIFY(!PropertyList::read(xml, &error));
        // The refusal must give exactly the generic text of notAPropertyList(), not some other
        // message.
        QCOMPARE(error, PropertyList::notAPropertyList());
        // The same error string is reused; the sound twin must read without error.
        QVERIFY2(PropertyList::read(sound, &error), qPrintable(error));
    }

    // Reals as Python's plistlib reads them: its float() takes infinities and NaN in any case, huge
    // exponents as infinity, tiny ones as zero, and digits grouped with "_".
    void realsAreReadAsPlistlibReadsThem_data() {
        QTest::addColumn<QByteArray>("text");
        // Rows with readable false carry 0.0, which is never compared because the slot returns
        // first.
        QTest::addColumn<double>("expected"); // NaN: read as NaN
        QTest::addColumn<bool>("readable");
        constexpr double infinity = std::numeric_limits<double>::infinity();
        QTest::newRow("+infinity") << QByteArray("+infinity") << infinity << true;
        QTest::newRow("-infinity") << QByteArray("-infinity") << -infinity << true;
        QTest::newRow("inf") << QByteArray("inf") << infinity << true;
        QTest::newRow("INF") << QByteArray("INF") << infinity << true;
        QTest::newRow("nan") << QByteArray("nan") << std::nan("") << true;
        QTest::newRow("NaN") << QByteArray("NaN") << std::nan("") << true;
        QTest::newRow("1e400") << QByteArray("1e400") << infinity << true;
        QTest::newRow("-1e400") << QByteArray("-1e400") << -infinity << true;
        // 0.001e312 is 1e309 in value, beyond a double, so the mantissa does not keep it finite.
        QTest::newRow("0.001e312") << QByteArray("0.001e312") << infinity << true;
        QTest::newRow("1e-400") << QByteArray("1e-400") << 0.0 << true;
        QTest::newRow("subnormal") << QByteArray("1e-320") << 1e-320 << true;
        QTest::newRow("spaces") << QByteArray(" 2.5 ") << 2.5 << true;
        QTest::newRow("+.5") << QByteArray("+.5") << 0.5 << true;
        QTest::newRow("5.") << QByteArray("5.") << 5.0 << true;
        // A single underscore between digits is accepted, but doubled or leading underscores are
        // refused.
        QTest::newRow("1_0") << QByteArray("1_0") << 10.0 << true;
        QTest::newRow("1__0") << QByteArray("1__0") << 0.0 << false;
        QTest::newRow("_1") << QByteArray("_1") << 0.0 << false;
        QTest::newRow("0x10") << QByteArray("0x10") << 0.0 << false;
        QTest::newRow("nan(1)") << QByteArray("nan(1)") << 0.0 << false;
        QTest::newRow("--1") << QByteArray("--1") << 0.0 << false;
        QTest::newRow("1e") << QByteArray("1e") << 0.0 << false;
        QTest::newRow("empty") << QByteArray() << 0.0 << false;
    }
    void realsAreReadAsPlistlibReadsThem() {
        QFETCH(QByteArray, text);
        QFETCH(double, expected);
        QFETCH(bool, readable);
        const auto read = PropertyList::read(xmlArrayOf("<real>" + text + "</real>"));
        QCOMPARE(read.has_value(), readable);
        if (!readable)
            return;
        const QVariant value = read->toList().value(0);
        QCOMPARE(value.typeId(), QMetaType::Double);
        // NaN never equals itself, so it is checked with isnan instead of QCOMPARE.
        if (std::isnan(expected))
            QVERIFY(std::isnan(value.toDouble()));
        else
            QCOMPARE(value.toDouble(), expected);
        // The binary writer carries them back.
        const auto again = PropertyList::read(PropertyList::writeBinary(*read));
        QVERIFY(again);
        QCOMPARE(std::isnan(again->toList().value(0).toDouble()), std::isnan(expected));
    }

    void deepNestingIsRefused() {
        QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        // The 100,000 arrays are well formed and all closed; depth alone must cause the refusal.
        const int depth = 100000;
        for (int i = 0; i < depth; ++i)
            xml += "<array>";
        for (int i = 0; i < depth; ++i)
            xml += "</array>";
        xml += "</plist>";
        QVERIFY(!PropertyList::read(xml));

        QVariant nested = QVariantList{};
        // The loop wraps an empty list maximumDepth + 5 times, giving maximumDepth + 6 nested
        // lists. The writer then returns empty bytes instead of writing.
        for (int i = 0; i < PropertyList::maximumDepth + 5; ++i)
            nested = QVariantList{nested};
        QVERIFY(PropertyList::writeBinary(nested).isEmpty());
    }

    // Closing tags inside comments, CDATA, processing instructions, quoted attributes or the document
    // type close nothing for libplist: counted as closing, they would let nesting deep enough to overflow
    // its stack through.
    void hiddenNestingIsRefused_data() {
        QTest::addColumn<QByteArray>("xml");
        // Each level opens one container and hides its closing tag where libplist does not count
        // it, a million times over.
        const int count = 1000000;
        QTest::newRow("comment") << hiddenNesting("<array><!--</array>-->", count);
        QTest::newRow("CDATA") << hiddenNesting("<dict><key><![CDATA[</dict>]]></key>", count);
        QTest::newRow("comment in a string")
            << hiddenNesting("<array><string><!--</array>--></string>", count);
        QTest::newRow("processing instruction") << hiddenNesting("<array><?x </array>?>", count);
        QTest::newRow("quoted processing instruction") << hiddenNesting("<array><?x \"?></array>\"?>", count);
        QTest::newRow("quoted attribute") << hiddenNesting("<array a=\"</array>\">", count);
        QByteArray closes;
        for (int i = 0; i < count; ++i)
            closes += "</array>";
        // All million closing tags sit in the internal subset of the document type, and the
        // million openings after it are never closed.
        QTest::newRow("document type")
            << hiddenNesting("<array>", count, "<!DOCTYPE plist [" + closes + "]>");
    }
    void hiddenNestingIsRefused() {
        QFETCH(QByteArray, xml);
        QVERIFY(!PropertyList::read(xml));
    }

    void binaryGraphsThatNestTooDeepAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        // Object i refers to i + 1, so a chain of 100 objects is 100 levels deep and is read. A
        // chain of 1,000,000 is refused.
        const auto chain = [](quint32 i) { return QList<quint32>{i + 1}; };
        QTest::newRow("shallow chain") << binaryArrays(100, chain) << true;
        QTest::newRow("deep chain") << binaryArrays(1000000, chain) << false;
        QTest::newRow("cycle") << binaryArrays(2, [](quint32) { return QList<quint32>{0}; }) << false;
        // Shallow, but each level refers to the next twice: 2^40 arrays once copied out.
        const auto doubling = [](quint32 i) { return QList<quint32>{i + 1, i + 1}; };
        // 41 objects are only 41 levels deep, but doubling at each of the 40 references gives 2^40
        // leaves once copied out.
        QTest::newRow("doubling") << binaryArrays(41, doubling) << false;
    }
    void binaryGraphsThatNestTooDeepAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QCOMPARE(PropertyList::read(bytes).has_value(), accepted);
    }

    // libplist ends the process when it reads out a string holding NUL; such lists are refused instead,
    // whether the NUL is in a key or a value, ASCII or UTF-16.
    void binaryStringsHoldingNulAreRefused_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QByteArray>("replacement");
        // Each marker appears once in the writer's output and is replaced by NUL bytes of the same
        // length, so every offset in the list stays valid.
        QTest::newRow("ASCII value") << QVariant(QVariantMap{{"k", "aXb"}}) << QByteArray("aXb")
                                     << QByteArray("a\0b", 3);
        QTest::newRow("ASCII key") << QVariant(QVariantMap{{"kXy", 1}}) << QByteArray("kXy")
                                   << QByteArray("k\0y", 3);
        // The non-ASCII é makes the writer store the string as big-endian UTF-16, so X is the two
        // bytes "\0X" and the replacement is one NUL unit.
        QTest::newRow("UTF-16 value") << QVariant(QVariantList{QString::fromUtf8("é\u00e9X")})
                                      << QByteArray("\0X", 2) << QByteArray("\0\0", 2);
    }
    void binaryStringsHoldingNulAreRefused() {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, replacement);
        QByteArray bytes = PropertyList::writeBinary(value);
        QVERIFY(PropertyList::read(bytes));
        // Exactly one occurrence guarantees that replace changes only the string meant.
        QCOMPARE(bytes.count(marker), 1);
        bytes.replace(marker, replacement);
        QVERIFY(!PropertyList::read(bytes));
    }

    // What the nesting check skips is still read as libplist reads it.
    void markupAroundTheValuesIsSkipped() {
        QByteArray deep;
        for (int i = 0; i < PropertyList::maximumDepth - 1; ++i)
            deep += "<array>";
        deep += "<true/>";
        for (int i = 0; i < PropertyList::maximumDepth - 1; ++i)
            deep += "</array>";
        // The markup includes an entity whose value holds "]>", a comment, a processing
        // instruction and CDATA that each hold tags, a comment inside a string, spaces inside tags
        // and spaces around an integer. None of these may change the nesting or the values.
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\" [ <!ENTITY e \"]>\"> ]>\n"
                               "<plist version=\"1.0\"><!-- </dict> <array> --><dict>\n"
                               "<?note </dict> ?><key>a</key><string>x<![CDATA[<array></dict>]]>"
                               "<!-- </string> -->y</string>\n"
                               "<key>b</key><array/><key>c</key><array ><integer> 7 </integer></array >"
                               "<key>deep</key>" +
                               deep + "</dict></plist>";
        const auto read = PropertyList::read(xml);
        QVERIFY(read);
        const QVariantMap map = read->toMap();
        // The CDATA text is kept and the comment in the string is dropped, joining x and y around
        // it.
        QCOMPARE(map.value("a").toString(), QString("x<array></dict>y"));
        QCOMPARE(map.value("b").toList(), QVariantList{});
        QCOMPARE(map.value("c").toList(), QVariantList{qint64(7)});
        QVariant inner = map.value("deep");
        // Descends the maximumDepth - 1 arrays to reach the true at the bottom.
        for (int i = 0; i < PropertyList::maximumDepth - 1; ++i)
            inner = inner.toList().value(0);
        QCOMPARE(inner, QVariant(true));
    }

    void unsupportedTypesAreNotWritten() {
        // A const char* variant is not a property-list type, so nothing is written.
        QVERIFY(PropertyList::writeBinary(
                    QVariantMap{{"a", QVariant::fromValue(QObject::staticMetaObject.className())}})
                    .isEmpty());
        // Dates beyond 32-bit seconds from 2001 are carried whole.
        const QVariantList old{QDateTime(QDate(1850, 1, 1), QTime(0, 0, 0, 250), QTimeZone::utc())};
        // The whole list is compared, so the 250 ms of the 1850 date must survive too.
        QCOMPARE(PropertyList::read(PropertyList::writeBinary(old))->toList(), old);
        // What the reader would refuse is not written either.
        QVERIFY(PropertyList::writeBinary(QVariantList{QString(QString("a") + QChar(0) + "b")}).isEmpty());
        QVERIFY(PropertyList::writeBinary(QVariantList{QString(QChar(0xD800))}).isEmpty());
    }

    // One payload referred to many times is refused before libplist copies it out once per reference,
    // as a helper message and as a file, without taking the memory that the copies would.
    void amplifiedListsAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("frame");
        // Both rows refer 12,500 times to a 100 KiB payload: 1,280,000,000 bytes once expanded,
        // from input under 160 KiB.
        QTest::newRow("string in a message") << amplified(false, 100 * 1024, 12500) << true;
        QTest::newRow("data in a file") << amplified(true, 100 * 1024, 12500) << false;
    }
    void amplifiedListsAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, frame);
        const qint64 expandedSize = qint64(100) * 1024 * 12500;
        QVERIFY(bytes.size() < 160 * 1024);
        // With address space capped at 1 GiB, building the 1.28 GB of copies could not succeed.
        // Peak growth must also stay under 1% of the expanded size, 12,800,000 bytes.
        const testsupport::AddressSpaceLimit limit(qint64(1) << 30);
        const testsupport::PeakMemory peak;
        // The message row goes through the frame decoder and the file row through readFile; both
        // must refuse before expanding.
        if (frame) {
            QVERIFY(bytes.size() <= PropertyList::messageLimit);
            QVERIFY(!XpcFrame::decodeBody(bytes));
        } else {
            testsupport::writeFile(m_dir.path() + "/Amplified.plist", bytes);
            QVERIFY(!PropertyList::readFile(m_dir.path() + "/Amplified.plist"));
        }
        QString error;
        // The direct reader is called again to obtain the error text, which must name the
        // expansion bound.
        QVERIFY(!(frame ? PropertyList::readMessage(bytes, &error) : PropertyList::read(bytes, &error)));
        QVERIFY2(error.contains("expands to more than"), qPrintable(error));
        QVERIFY2(peak.growth() < expandedSize / 100, qPrintable(QString::number(peak.growth())));
    }

    void sharingWithinTheBoundIsRead() {
        // 1,000 copies of 1,024 bytes, 1,024,000 bytes expanded, stay within the bound for general
        // lists.
        const auto read = PropertyList::read(amplified(false, 1024, 1000));
        QVERIFY(read);
        const QVariantList copies = read->toMap().value("copies").toList();
        QCOMPARE(copies.size(), 1000);
        QCOMPARE(copies.last().toString(), QString(1024, 'x'));
        // A helper message expands to a quarter of that at most.
        QVERIFY(PropertyList::readMessage(amplified(false, 1024, 900)));
        QString error;
        QVERIFY(!PropertyList::readMessage(amplified(false, 1024, 1100), &error));
        QVERIFY2(error.contains("expands to more than"), qPrintable(error));
    }

    void messagesAreBinaryAndSmall() {
        const QByteArray small = PropertyList::writeBinary(QVariantMap{{"path", "/tmp/a"}});
        QCOMPARE(PropertyList::readMessage(small)->toMap().value("path").toString(), QString("/tmp/a"));
        QString error;
        // Messages must be binary, so the same content as XML is refused with this exact text.
        QVERIFY(!PropertyList::readMessage(testsupport::xmlPropertyList(QVariantMap{{"path", "/tmp/a"}}),
                                           &error));
        QCOMPARE(error, QString("The message is not a binary property list."));
        const QByteArray large =
            PropertyList::writeBinary(QVariantMap{{"path", QString(PropertyList::messageLimit, 'a')}});
        QVERIFY(PropertyList::read(large));
        QVERIFY(!PropertyList::readMessage(large, &error));
        QVERIFY2(error.startsWith("The message is larger than"), qPrintable(error));
    }

    // A string that does not decode exactly is refused, never read as the name of another item:
    // "app\xff" would become its sibling "app\uFFFD", and "Caches/" with a lone surrogate would become
    // "Caches/" itself.
    void undecodableStringsAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        // A null expected string means the row must be refused with an error containing reason.
        QTest::addColumn<QString>("expected"); // null when refused
        QTest::addColumn<QString>("reason");
        const auto ascii = [](const QByteArray& text) {
            testsupport::BinaryPropertyList list;
            list.array({1});
            list.asciiString(text);
            return list.bytes();
        };
        const auto utf16 = [](const QList<char16_t>& units) {
            testsupport::BinaryPropertyList list;
            list.array({1});
            list.utf16String(units);
            return list.bytes();
        };
        const QList<char16_t> caches{u'C', u'a', u'c', u'h', u'e', u's', u'/'};
        const QString sibling = QString::fromUtf8("/Applications/app\uFFFD");
        const QString unpaired = "unpaired UTF-16 surrogate";
        QTest::newRow("XML, invalid UTF-8")
            << xmlArrayOf("<string>/Applications/app\xff</string>") << QString() << "not valid UTF-8";
        QTest::newRow("XML, the sibling")
            << xmlArrayOf("<string>/Applications/app\xef\xbf\xbd</string>") << sibling << "";
        QTest::newRow("XML, invalid UTF-8 in a key")
            << QByteArray("<plist version=\"1.0\"><dict><key>k\xc3</key><true/></dict></plist>") << QString()
            << "not valid UTF-8";
        QTest::newRow("XML, a surrogate by reference")
            << xmlArrayOf("<string>Caches/&#xD800;</string>") << QString() << "not a property list";
        // The two bytes form an overlong encoding of "/" and must not be read as a slash.
        QTest::newRow("XML, an overlong slash")
            << xmlArrayOf("<string>Caches\xc0\xaf</string>") << QString() << "not valid UTF-8";
        QTest::newRow("binary, invalid UTF-8")
            << ascii("/Applications/app\xff") << QString() << "not valid UTF-8";
        QTest::newRow("binary, the sibling") << ascii("/Applications/app\xef\xbf\xbd") << sibling << "";
        // Lone surrogates are refused at the end, before a letter, or as a low half alone, while a
        // proper pair decodes to one character.
        QTest::newRow("binary, a high surrogate at the end")
            << utf16(caches + QList<char16_t>{0xD800}) << QString() << unpaired;
        QTest::newRow("binary, a high surrogate before a letter")
            << utf16(caches + QList<char16_t>{0xD800, u'x'}) << QString() << unpaired;
        QTest::newRow("binary, a low surrogate alone")
            << utf16(caches + QList<char16_t>{0xDC00, u'x'}) << QString() << unpaired;
        QTest::newRow("binary, a surrogate pair") << utf16(caches + QList<char16_t>{0xD83D, 0xDE00})
                                                  << QString::fromUtf8("Caches/\U0001F600") << "";
    }
    void undecodableStringsAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QFETCH(QString, reason);
        QString error;
        const auto read = PropertyList::read(bytes, &error);
        // Refusal rows check the reason text, and accepted rows check the exact string at item 0.
        if (expected.isNull()) {
            QVERIFY(!read);
            QVERIFY2(error.contains(reason), qPrintable(error));
        } else {
            QVERIFY2(read, qPrintable(error));
            QCOMPARE(read->toList().value(0).toString(), expected);
        }
    }

    // Through the helper's frame decoder: the undecodable path is refused, its sibling arrives exactly.
    void undecodablePathsInMessagesAreRefused() {
        const auto body = [](const QByteArray& path) {
            testsupport::BinaryPropertyList list;
            // The dictionary's single pair has key object 1 and value object 2, the two strings
            // added next.
            list.dictionary({{1, 2}});
            list.asciiString("path");
            list.asciiString(path);
            return list.bytes();
        };
        QVERIFY(!XpcFrame::decodeBody(body("/Applications/app\xff")));
        const auto sibling = XpcFrame::decodeBody(body("/Applications/app\xef\xbf\xbd"));
        QVERIFY(sibling);
        QCOMPARE(sibling->value("path").toString(), QString::fromUtf8("/Applications/app\uFFFD"));
    }

    // XML 1.0 allows UTF-8 with a byte-order mark and UTF-16 with or without one.
    void otherTextEncodingsAreRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        const QString name = QString::fromUtf8("Ünïcödé \U0001F600");
        // The declared encoding and the actual bytes agree in every readable row, with the value
        // placed inside a CFBundleName string.
        const auto xml = [&](const char* encoding, const QString& value) {
            return QString("<?xml version=\"1.0\" encoding=\"%1\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>CFBundleName</key><string>%2</string></dict></plist>")
                .arg(encoding, value);
        };
        const auto encode = [](const QString& text, QStringConverter::Encoding encoding, bool mark) {
            QStringEncoder encoder(encoding,
                                   mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            return QByteArray(encoder.encode(text));
        };
        QTest::newRow("UTF-8 with a mark") << "\xEF\xBB\xBF" + xml("UTF-8", name).toUtf8() << true;
        QTest::newRow("UTF-16LE with a mark")
            << encode(xml("UTF-16", name), QStringConverter::Utf16LE, true) << true;
        QTest::newRow("UTF-16BE with a mark")
            << encode(xml("UTF-16", name), QStringConverter::Utf16BE, true) << true;
        QTest::newRow("UTF-16LE") << encode(xml("UTF-16", name), QStringConverter::Utf16LE, false) << true;
        QTest::newRow("UTF-16BE") << encode(xml("UTF-16", name), QStringConverter::Utf16BE, false) << true;
        QTest::newRow("UTF-16 cut inside a unit")
            << encode(xml("UTF-16", name), QStringConverter::Utf16LE, true).chopped(1) << false;
        // Splitting on the "@" placeholder gives the text before and after the value, so raw bytes
        // can be inserted between them.
        const QStringList halves = xml("UTF-16", "@").split('@');
        QTest::newRow("UTF-16 with an unpaired surrogate")
            << encode(halves[0] + "Caches/", QStringConverter::Utf16LE, true) + QByteArray("\x00\xD8", 2) +
                   encode(halves[1], QStringConverter::Utf16LE, false)
            << false;
    }
    void otherTextEncodingsAreRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QString error;
        const auto read = PropertyList::read(bytes, &error);
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(read->toMap().value("CFBundleName").toString(), QString::fromUtf8("Ünïcödé \U0001F600"));
        else
            QVERIFY(!error.isEmpty());
    }

    // A byte-order mark that leads a string is a character of it, in both forms, so that one file never
    // gives two names; the binary writer keeps it too.
    void leadingByteOrderMarkIsKept() {
        const QString name = QString(QChar(0xFEFF)) + "Tool";
        testsupport::BinaryPropertyList list;
        list.array({1});
        // The same name arrives three ways: hand-built UTF-16 with the mark as its first unit, XML
        // with the UTF-8 mark inside the string, and the binary writer's own output.
        list.utf16String({0xFEFF, u'T', u'o', u'o', u'l'});
        const QByteArray xml = xmlArrayOf("<string>\xEF\xBB\xBFTool</string>");
        for (const QByteArray& bytes : {list.bytes(), xml, PropertyList::writeBinary(QVariantList{name})}) {
            const auto read = PropertyList::read(bytes);
            QVERIFY(read);
            QCOMPARE(read->toList().value(0).toString(), name);
        }
    }

    // UIDs of keyed archives, and integers at the ends of both ranges, are written back as read.
    void binaryWriterGivesBackWhatWasRead() {
        // The map holds a UID, the largest unsigned and smallest signed 64-bit integers, and a
        // 21-character non-ASCII string both at the top and nested.
        const QVariantMap value{
            {"uid", QVariant::fromValue(PropertyList::Uid{300})},
            {"top", std::numeric_limits<quint64>::max()},
            {"bottom", std::numeric_limits<qint64>::min()},
            {"long", QString(QString(20, 'x') + QString::fromUtf8("é"))},
            {"nested", QVariantList{QVariantMap{{"long", QString(QString(20, 'x') + QString::fromUtf8("é"))}}}},
        };
        const auto read = PropertyList::read(PropertyList::writeBinary(value));
        QVERIFY(read);
        // The whole map is compared, so types must come back unchanged: a Uid stays a Uid, and the
        // top integer stays unsigned.
        QCOMPARE(read->toMap(), value);
    }

    // Dates before 1901 or after 2038, and unsigned integers above 2^63, which libplist 2.2's getters cut
    // to 32-bit seconds or read as negative.
    void valuesBeyondThirtyTwoBitsAreReadWhole_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected");
        const auto utc = [](int year, int month, int day, int hour = 0, int minute = 0, int ms = 0) {
            return QDateTime(QDate(year, month, day), QTime(hour, minute, 0, ms), QTimeZone::utc());
        };
        const QDateTime reference = utc(2001, 1, 1);
        // The binary form stores dates as seconds from 2001-01-01 UTC, so the 1850 and 1990 rows
        // give negative seconds with a fractional part for the milliseconds.
        const auto seconds = [&](const QDateTime& date) { return double(reference.msecsTo(date)) / 1000; };
        const quint64 top = quint64(1) << 63;
        QTest::newRow("XML date before 1901")
            << xmlArrayOf("<date>1850-01-01T00:00:00Z</date>") << QVariant(utc(1850, 1, 1));
        QTest::newRow("XML date after 2038")
            << xmlArrayOf("<date>2100-06-01T12:30:00Z</date>") << QVariant(utc(2100, 6, 1, 12, 30));
        QTest::newRow("binary date before 1901")
            << binaryArrayOf(binaryDate(seconds(utc(1850, 1, 1, 6, 0, 250))))
            << QVariant(utc(1850, 1, 1, 6, 0, 250));
        QTest::newRow("binary date after 2038")
            << binaryArrayOf(binaryDate(seconds(utc(2100, 6, 1, 12, 30, 500))))
            << QVariant(utc(2100, 6, 1, 12, 30, 500));
        QTest::newRow("binary date before 2001")
            << binaryArrayOf(binaryDate(seconds(utc(1990, 3, 4, 5, 6, 750))))
            << QVariant(utc(1990, 3, 4, 5, 6, 750));
        QTest::newRow("XML integer above 2^63") << xmlArrayOf("<integer>18446744073709551615</integer>")
                                                << QVariant(std::numeric_limits<quint64>::max());
        QTest::newRow("XML negative integer") << xmlArrayOf("<integer>-5</integer>") << QVariant(qint64(-5));
        QTest::newRow("binary sixteen-byte integer above 2^63")
            << binaryArrayOf('\x14' + QByteArray(8, '\0') +
                             testsupport::BinaryPropertyList::bigEndian(top + 1, 8))
            << QVariant(top + 1);
        QTest::newRow("binary eight-byte negative integer")
            << binaryArrayOf('\x13' + testsupport::BinaryPropertyList::bigEndian(quint64(-5), 8))
            << QVariant(qint64(-5));
    }
    void valuesBeyondThirtyTwoBitsAreReadWhole() {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        const auto read = PropertyList::read(bytes);
        QVERIFY(read);
        const QVariant value = read->toList().value(0);
        // Type is compared first, so -5 must come back as a signed integer and values above 2^63
        // as unsigned.
        QCOMPARE(value.typeId(), expected.typeId());
        if (expected.typeId() == QMetaType::QDateTime)
            QCOMPARE(value.toDateTime(), expected.toDateTime());
        else
            QCOMPARE(value.toULongLong(), expected.toULongLong());
    }
};

BV_TEST_MAIN(PropertyListTest)
#include "tst_PropertyList.moc"
