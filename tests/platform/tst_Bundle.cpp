/*
 * Tests Bundle. The main bundle's compiled-in info dictionary must carry a fixed display name and
 * identifier, a version of three dotted numbers and the update keys. Bundle::fromInfoPlist must
 * read binary and XML property lists written to a temporary file. It must report no info
 * dictionary for an array or for bytes that do not parse.
 */
#include "TestSupport.h"

#include "XmlPropertyList.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <QRegularExpression>

class BundleTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void mainBundleIsCompiledIn() {
        const Bundle& bundle = Bundle::main();
        QVERIFY(bundle.hasInfoDictionary());
        QCOMPARE(bundle.displayName(), "Brivane Virur");
        QCOMPARE(bundle.bundleIdentifier(), "com.brivane.Virur");
        // The short version must be exactly three dot-separated runs of digits, such as 1.4.2.
        QVERIFY2(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(bundle.shortVersionString()).hasMatch(),
                 qPrintable(bundle.shortVersionString()));
        // The update settings are always there, as strings, empty in a build without updates.
        QVERIFY(bundle.stringForInfoDictionaryKey("SUFeedURL"));
        QVERIFY(bundle.stringForInfoDictionaryKey("SUPublicEDKey"));
    }

    void infoPlistFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("hasInfo");
        QTest::addColumn<QString>("version");
        // CFBundleVersion is stored as an integer, so it must not be read back as a version
        // string.
        const QVariantMap info{{"CFBundleShortVersionString", "2.3"}, {"CFBundleVersion", qint64(230)}};
        QTest::newRow("binary dictionary") << PropertyList::writeBinary(info) << true << "2.3";
        QTest::newRow("XML dictionary") << testsupport::xmlPropertyList(info) << true << "2.3";
        QTest::newRow("an array") << testsupport::xmlPropertyList(QVariantList{"a"}) << false << "";
        QTest::newRow("not a property list") << QByteArray("{ broken") << false << "";
    }
    void infoPlistFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, hasInfo);
        QFETCH(QString, version);
        // Every row overwrites the same Info.plist in the temporary directory.
        testsupport::writeFile(m_dir.path() + "/Info.plist", bytes);
        const Bundle bundle = Bundle::fromInfoPlist(m_dir.path() + "/Info.plist");
        QCOMPARE(bundle.hasInfoDictionary(), hasInfo);
        QCOMPARE(bundle.shortVersionString(), version);
        // A CFBundleVersion that is not a string does not count.
        QCOMPARE(bundle.version(), version);
        // A key whose value is not a string gives no string at all, not an empty one.
        QVERIFY(!bundle.stringForInfoDictionaryKey("CFBundleVersion"));
    }
};

BV_TEST_MAIN(BundleTest)
#include "tst_Bundle.moc"
