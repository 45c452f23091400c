/*
 * Checks AppRemovalFootprint as a value type. A footprint survives a round trip through JSON and
 * through a binary property list unchanged. Both readers reject a missing key or a wrongly typed
 * value but ignore unknown keys. Equality and qHash depend on list order. allIdentifiers merges
 * lists without duplicates, and standardizedPath cleans paths lexically. sample() builds the
 * single footprint that all these checks compare against.
 */
#include "TestSupport.h"

#include "model/AppRemovalFootprint.h"
#include "model/StandardizedPath.h"
#include "platform/PropertyList.h"

#include <QJsonDocument>

class AppRemovalFootprintTest : public QObject {
    Q_OBJECT

    static AppRemovalFootprint sample() {
        // The eight values fill the members in order: bundle path, known names, bundle
        // identifiers, group identifiers, executable names, extension paths, an empty login item
        // list, and match tokens. The accented name exercises non-ASCII encoding in both formats.
        return {"/Applications/Photo Studio.app",
                {"Photo Studio", QString::fromUtf8("Éditeur")},
                {"com.example.PhotoStudio"},
                {"group.com.example.shared"},
                {"PhotoStudio"},
                {"/Applications/Photo Studio.app/Contents/PlugIns/Share.appex"},
                {},
                {"photo", "studio"}};
    }

private Q_SLOTS:
    void survivesBothEncodings() {
        const AppRemovalFootprint footprint = sample();
        // The JSON is written to bytes and parsed again, so text encoding is part of the round
        // trip.
        const QByteArray json = QJsonDocument(footprint.toJson()).toJson();
        QCOMPARE(AppRemovalFootprint::fromJson(QJsonDocument::fromJson(json).object()), footprint);

        const QByteArray plist = footprint.toPropertyList();
        // "bplist00" is the header of a binary property list, so the writer must produce the
        // binary form and not XML.
        QVERIFY(plist.startsWith("bplist00"));
        QCOMPARE(AppRemovalFootprint::fromPropertyList(plist), footprint);
        // One map entry per member; a new member needs a new key here.
        QCOMPARE(footprint.toVariantMap().size(), 8);
    }

    void readingRequiresEveryKeyWithItsType_data() {
        QTest::addColumn<QString>("key");
        // Each row changes one key of the sample's map and is then read back through both formats.
        QTest::addColumn<QVariant>("value"); // invalid: the key is removed
        QTest::addColumn<bool>("readable");
        QTest::newRow("missing matchTokens") << "matchTokens" << QVariant() << false;
        QTest::newRow("missing appBundlePath") << "appBundlePath" << QVariant() << false;
        // An empty list stands where a string is required.
        QTest::newRow("path of wrong type") << "appBundlePath" << QVariant(QVariantList{}) << false;
        QTest::newRow("list of wrong type") << "knownNames" << QVariant("Photo Studio") << false;
        QTest::newRow("element of wrong type")
            << "loginItemPaths" << QVariant(QVariantList{"/a", 3}) << false;
        // An unknown key is ignored, and the result must still equal the sample.
        QTest::newRow("extra key ignored") << "somethingElse" << QVariant(12) << true;
    }
    void readingRequiresEveryKeyWithItsType() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, readable);
        QVariantMap map = sample().toVariantMap();
        if (value.isValid())
            map.insert(key, value);
        else
            map.remove(key);
        const auto fromJson = AppRemovalFootprint::fromJson(QJsonObject::fromVariantMap(map));
        // The same edited map is fed to both readers, so their key and type rules must agree row
        // by row.
        const auto fromPlist = AppRemovalFootprint::fromPropertyList(PropertyList::writeBinary(map));
        QCOMPARE(fromJson.has_value(), readable);
        QCOMPARE(fromPlist.has_value(), readable);
        if (readable) {
            QCOMPARE(*fromJson, sample());
            QCOMPARE(*fromPlist, sample());
        }
    }

    void unreadablePropertyLists() {
        // Rejected inputs: empty bytes, a binary header followed by junk, and a valid property
        // list whose root is an array, not a dictionary.
        QVERIFY(!AppRemovalFootprint::fromPropertyList({}));
        QVERIFY(!AppRemovalFootprint::fromPropertyList("bplist00garbage"));
        QVERIFY(!AppRemovalFootprint::fromPropertyList(PropertyList::writeBinary(QVariantList{"a"})));
    }

    void equalityAndHashCoverListOrder() {
        AppRemovalFootprint a = sample();
        AppRemovalFootprint b = sample();
        QCOMPARE(qHash(a), qHash(b));
        // Reversing {"photo", "studio"} keeps the same elements but must still make the footprints
        // unequal.
        std::reverse(b.matchTokens.begin(), b.matchTokens.end());
        QVERIFY(a != b);
        b = sample();
        b.loginItemPaths = {"/x"};
        QVERIFY(a != b);
    }

    void allIdentifiersIsOneNormalizedList() {
        AppRemovalFootprint footprint = sample();
        footprint.executableNames.append("Photo Studio");
        // The expected list drops the added duplicate "Photo Studio" and is in code point order:
        // "P" before "c", "g" before "É".
        QCOMPARE(footprint.allIdentifiers(),
                 (QStringList{"Photo Studio", "PhotoStudio", "com.example.PhotoStudio",
                              "group.com.example.shared", QString::fromUtf8("Éditeur")}));
    }

    void standardizedPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("standardized");
        // Cleaning is purely textual: "." is dropped and ".." removes the previous segment, so
        // /Users/a/./b/../c becomes /Users/a/c.
        QTest::newRow("dot and dot-dot") << "/Users/a/./b/../c"
                                         << "/Users/a/c";
        QTest::newRow("trailing slash") << "/Applications/Tool.app/"
                                        << "/Applications/Tool.app";
        QTest::newRow("double slash") << "/a//b"
                                      << "/a/b";
        // A ".." above the root stays at the root, and the tilde in the row below is kept as a
        // literal name.
        QTest::newRow("above the root") << "/../a"
                                        << "/a";
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("relative") << "x/../y" << QDir::currentPath() + "/y";
        QTest::newRow("tilde not expanded") << "~/Library" << QDir::currentPath() + "/~/Library";
    }
    void standardizedPaths() {
        QFETCH(QString, path);
        QFETCH(QString, standardized);
        QCOMPARE(standardizedPath(path), standardized);
        // Only absolute paths also go through the QUrl overload, because a relative path gives no
        // absolute file URL.
        if (path.startsWith('/'))
            QCOMPARE(standardizedPath(QUrl::fromLocalFile(path)), standardized);
    }

    void standardizingKeepsSymbolicLinks() {
        QTemporaryDir dir;
        QVERIFY(QFile::link(dir.path(), dir.path() + "/link"));
        // The link is not resolved, and x need not exist: "link/./x" becomes "link/x", not the
        // link's target.
        QCOMPARE(standardizedPath(dir.path() + "/link/./x"), dir.path() + "/link/x");
    }
};

BV_TEST_MAIN(AppRemovalFootprintTest)
#include "tst_AppRemovalFootprint.moc"
