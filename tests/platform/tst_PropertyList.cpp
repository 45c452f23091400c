#include "TestSupport.h"

#include "platform/PropertyList.h"

#include <functional>

#include <QDateTime>
#include <QTimeZone>

namespace {

// A property list whose nesting is count times level deep for libplist, each level hiding a closing tag
// from a reader that does not skip what libplist skips; the nesting is never closed.
QByteArray hiddenNesting(const QByteArray& level, int count, const QByteArray& prologue = {}) {
    QByteArray xml = "<?xml version=\"1.0\"?>" + prologue + "<plist version=\"1.0\">";
    xml.reserve(xml.size() + level.size() * count);
    for (int i = 0; i < count; ++i)
        xml += level;
    return xml;
}

// A binary property list of arrays: object i holds the references refs(i) (to objects of the list),
// the last object is an empty array, object 0 is the top.
QByteArray binaryArrays(quint32 count, const std::function<QList<quint32>(quint32)>& refs) {
    QByteArray bytes = "bplist00";
    QList<quint32> offsets;
    const auto be = [&bytes](quint64 value, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes += char((value >> (8 * i)) & 0xFF);
    };
    for (quint32 i = 0; i < count; ++i) {
        offsets.append(quint32(bytes.size()));
        const QList<quint32> children = i + 1 < count ? refs(i) : QList<quint32>{};
        bytes += char(0xA0 | children.size());
        for (quint32 child : children)
            be(child, 4);
    }
    const quint64 table = quint64(bytes.size());
    for (quint32 offset : offsets)
        be(offset, 4);
    bytes += QByteArray(6, '\0');
    bytes += char(4); // offset size
    bytes += char(4); // reference size
    be(count, 8);
    be(0, 8);
    be(table, 8);
    return bytes;
}

} // namespace

class PropertyListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        for (const QByteArray& bytes : {PropertyList::writeBinary(value), PropertyList::writeXml(value)}) {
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
            QCOMPARE(map.value("date").toDateTime().toSecsSinceEpoch(),
                     value.value("date").toDateTime().toSecsSinceEpoch());
            QCOMPARE(map.value("array").toList().at(2).toMap().value("k").toString(), QString("v"));
        }
    }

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

    void rejectsWhatIsNotAPropertyList_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello");
        QTest::newRow("truncated binary") << PropertyList::writeBinary(QVariantMap{{"a", "b"}}).left(20);
        QTest::newRow("truncated xml") << PropertyList::writeXml(QVariantMap{{"a", "b"}}).left(60);
    }
    void rejectsWhatIsNotAPropertyList() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!PropertyList::read(bytes));
    }

    void deepNestingIsRefused() {
        QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        const int depth = 100000;
        for (int i = 0; i < depth; ++i)
            xml += "<array>";
        for (int i = 0; i < depth; ++i)
            xml += "</array>";
        xml += "</plist>";
        QVERIFY(!PropertyList::read(xml));

        QVariant nested = QVariantList{};
        for (int i = 0; i < PropertyList::maximumDepth + 5; ++i)
            nested = QVariantList{nested};
        QVERIFY(PropertyList::writeBinary(nested).isEmpty());
    }

    // Closing tags inside comments, CDATA, processing instructions, quoted attributes or the document
    // type close nothing for libplist: counted as closing, they would let nesting deep enough to overflow
    // its stack through.
    void hiddenNestingIsRefused_data() {
        QTest::addColumn<QByteArray>("xml");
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
        const auto chain = [](quint32 i) { return QList<quint32>{i + 1}; };
        QTest::newRow("shallow chain") << binaryArrays(100, chain) << true;
        QTest::newRow("deep chain") << binaryArrays(1000000, chain) << false;
        QTest::newRow("cycle") << binaryArrays(2, [](quint32) { return QList<quint32>{0}; }) << false;
        // Shallow, but each level refers to the next twice: 2^40 arrays once copied out.
        const auto doubling = [](quint32 i) { return QList<quint32>{i + 1, i + 1}; };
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
        QTest::newRow("ASCII value") << QVariant(QVariantMap{{"k", "aXb"}}) << QByteArray("aXb")
                                     << QByteArray("a\0b", 3);
        QTest::newRow("ASCII key") << QVariant(QVariantMap{{"kXy", 1}}) << QByteArray("kXy")
                                   << QByteArray("k\0y", 3);
        QTest::newRow("UTF-16 value") << QVariant(QVariantList{QString::fromUtf8("é\u00e9X")})
                                      << QByteArray("\0X", 2) << QByteArray("\0\0", 2);
    }
    void binaryStringsHoldingNulAreRefused() {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, replacement);
        QByteArray bytes = PropertyList::writeBinary(value);
        QVERIFY(PropertyList::read(bytes));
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
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\" [ <!ENTITY e \"]>\"> ]>\n"
                               "<plist version=\"1.0\"><!-- </dict> <array> --><dict>\n"
                               "<?note \"?> </dict>\" ?><key>a</key><string>x<![CDATA[<array></dict>]]>"
                               "<!-- </string> -->y</string>\n"
                               "<key>b</key><array/><key>c</key><array ><integer> 7 </integer></array >"
                               "<key>deep</key>" +
                               deep + "</dict></plist>";
        const auto read = PropertyList::read(xml);
        QVERIFY(read);
        const QVariantMap map = read->toMap();
        QCOMPARE(map.value("a").toString(), QString("x<array></dict>y"));
        QCOMPARE(map.value("b").toList(), QVariantList{});
        QCOMPARE(map.value("c").toList(), QVariantList{qint64(7)});
        QVariant inner = map.value("deep");
        for (int i = 0; i < PropertyList::maximumDepth - 1; ++i)
            inner = inner.toList().value(0);
        QCOMPARE(inner, QVariant(true));
    }

    void unsupportedTypesAreNotWritten() {
        QVERIFY(PropertyList::writeBinary(
                    QVariantMap{{"a", QVariant::fromValue(QObject::staticMetaObject.className())}})
                    .isEmpty());
    }
};

BV_TEST_MAIN(PropertyListTest)
#include "tst_PropertyList.moc"
