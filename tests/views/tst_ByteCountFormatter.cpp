/*
 * Runs byteCountFormatter().string over a table of byte counts paired with the exact text expected
 * for each. The table covers the points where rounding carries a value into the next unit,
 * trailing-zero removal, counts beyond a terabyte, and negative counts down to the smallest
 * qint64.
 */
#include "TestSupport.h"

#include "views/widgets/ByteCountFormatter.h"

#include <QLocale>

#include <limits>

// The rule: decimal units KB, MB, GB, TB (1 KB = 1000 bytes); fraction digits by unit (KB 0, MB 1, GB and
// TB 2) with trailing zeros dropped; never plain bytes, never the exact count; 0 is "Zero KB"; 1 to 999
// bytes show "1 KB"; negative counts keep their sign.
class ByteCountFormatterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sets the default locale to US English before any row runs, so the decimal point and the
    // comma grouping in the expected strings do not depend on the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void string_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "Zero KB";
        QTest::newRow("one byte") << qint64(1) << "1 KB";
        QTest::newRow("below half a KB") << qint64(499) << "1 KB";
        QTest::newRow("999 bytes") << qint64(999) << "1 KB";
        QTest::newRow("1000 bytes") << qint64(1000) << "1 KB";
        QTest::newRow("KB rounds half up") << qint64(1500) << "2 KB";
        QTest::newRow("largest KB") << qint64(999499) << "999 KB";
        // 999500 bytes is 999.5 KB, which rounds half up to 1000 KB and is shown as 1 MB.
        QTest::newRow("rounds into MB") << qint64(999500) << "1 MB";
        QTest::newRow("one MB") << qint64(1000000) << "1 MB";
        QTest::newRow("decimal MB") << qint64(1500000) << "1.5 MB";
        QTest::newRow("MB one digit") << qint64(12345678) << "12.3 MB";
        // 12000001 bytes is 12.000001 MB; one digit gives 12.0, and the trailing zero is dropped.
        QTest::newRow("MB trailing zero dropped") << qint64(12000001) << "12 MB";
        // 999950000 bytes is 999.95 MB, which rounds at one digit to 1000.0 MB and is shown as 1
        // GB.
        QTest::newRow("rounds into GB") << qint64(999950000) << "1 GB";
        QTest::newRow("GB two digits") << qint64(1234567890) << "1.23 GB";
        QTest::newRow("GB one trailing zero dropped") << qint64(1500000000) << "1.5 GB";
        QTest::newRow("GB whole") << qint64(2000000000) << "2 GB";
        QTest::newRow("TB") << qint64(3210000000000) << "3.21 TB";
        // 1500000000000000 bytes is 1500 TB; with no larger unit, the locale's grouping adds the
        // comma.
        QTest::newRow("beyond TB stays TB") << qint64(1500000000000000) << "1,500 TB";
        QTest::newRow("negative MB") << qint64(-1500000) << "-1.5 MB";
        QTest::newRow("negative byte") << qint64(-1) << "-1 KB";
        // The smallest qint64, -9223372036854775808 bytes, is about -9223372.04 TB to two digits,
        // with its sign kept.
        QTest::newRow("minimum") << std::numeric_limits<qint64>::min() << "-9,223,372.04 TB";
    }
    void string() {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(byteCountFormatter().string(bytes), expected);
    }
};

BV_TEST_MAIN(ByteCountFormatterTest)
#include "tst_ByteCountFormatter.moc"
