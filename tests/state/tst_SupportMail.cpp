/*
 * Checks the mailto link that SupportMail builds from bundle info, a system name and a device
 * name. It also checks how SystemInfo turns raw model bytes into a device string. The data rows
 * fix which bundle keys supply the subject and the version, and how missing, blank or non-string
 * values fall back to defaults.
 */
#include "TestSupport.h"

#include "platform/SystemInfo.h"
#include "state/SupportMail.h"

#include <QUrl>
#include <QUrlQuery>

class SupportMailTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void subjectAndVersion_data() {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("versionLine");
        // Surrounding spaces and newlines are trimmed from both the display name and the version.
        QTest::newRow("trimmed display name")
            << QVariantMap{{"CFBundleDisplayName", "  Tool \n"}, {"CFBundleShortVersionString", " 2.3 "}}
            << "Support for Tool"
            << "Version: 2.3";
        QTest::newRow("no names, no version") << QVariantMap{} << "Support for Brivane Virur"
                                              << "Version: 1.0";
        // A non-string display name is passed over in favour of CFBundleName.
        QTest::newRow("display name not a string")
            << QVariantMap{{"CFBundleDisplayName", 7}, {"CFBundleName", "Bundle"}} << "Support for Bundle"
            << "Version: 1.0";
        // A display name made only of spaces trims to empty and is used as it is, with no fallback
        // to CFBundleName.
        QTest::newRow("empty display name is kept")
            << QVariantMap{{"CFBundleDisplayName", "   "}, {"CFBundleName", "Bundle"}} << "Support for "
            << "Version: 1.0";
        QTest::newRow("version not a string")
            << QVariantMap{{"CFBundleName", "B"}, {"CFBundleShortVersionString", 3}} << "Support for B"
            << "Version: 1.0";
    }
    void subjectAndVersion() {
        QFETCH(QVariantMap, info);
        QFETCH(QString, subject);
        QFETCH(QString, versionLine);
        const QUrl url(SupportMail::link(info, "Debian 12", "Box"), QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), subject);
        // The body starts with an empty line and a "---" line, so index 2 is the App line and
        // index 3 the Version line. The App value is the subject without its twelve-character
        // "Support for " prefix.
        const QStringList lines = query.queryItemValue("body", QUrl::FullyDecoded).split(u'\n');
        QCOMPARE(lines.value(2), QString("App: ") + subject.mid(QString("Support for ").size()));
        QCOMPARE(lines.value(3), versionLine);
    }

    void encodedLink() {
        const QVariantMap info{{"CFBundleDisplayName", "A&B Tool"}, {"CFBundleShortVersionString", "1.2"}};
        // The fourth argument is the recipient. Spaces and newlines come out as %20 and %0A while
        // the slash in the system name stays as it is, and an empty device leaves "Device: " with
        // nothing after it.
        const QString link = SupportMail::link(info, "Debian GNU/Linux 12", "", "help@example.com");
        QCOMPARE(link, QStringLiteral("mailto:help@example.com?subject=Support%20for%20A&B%20Tool"
                                      "&body=%0A---%0AApp:%20A&B%20Tool%0AVersion:%201.2"
                                      "%0AmacOS:%20Debian%20GNU/Linux%2012%0ADevice:%20"));
    }

    void deviceFromRawValue_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("model");
        QTest::newRow("sysfs line") << QByteArray("ThinkPad X1\n") << "ThinkPad X1";
        QTest::newRow("device tree, zero ended")
            << QByteArray("Raspberry Pi 4\0junk", 19) << "Raspberry Pi 4";
        // The 0xff byte is not valid UTF-8 and must turn into U+FFFD instead of being dropped.
        QTest::newRow("invalid UTF-8 replaced") << QByteArray("Box\xff") << QString("Box") + QChar(0xfffd);
        QTest::newRow("empty") << QByteArray() << "";
    }
    void deviceFromRawValue() {
        QFETCH(QByteArray, raw);
        QFETCH(QString, model);
        QCOMPARE(SystemInfo::modelFromRawValue(raw), model);
    }
};

BV_TEST_MAIN(SupportMailTest)
#include "tst_SupportMail.moc"
