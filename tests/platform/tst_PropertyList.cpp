#include "TestSupport.h"

#include "platform/PropertyList.h"

#include <QDateTime>
#include <QTimeZone>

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

    void unsupportedTypesAreNotWritten() {
        QVERIFY(PropertyList::writeBinary(
                    QVariantMap{{"a", QVariant::fromValue(QObject::staticMetaObject.className())}})
                    .isEmpty());
    }
};

BV_TEST_MAIN(PropertyListTest)
#include "tst_PropertyList.moc"
