/*
 * Checks AppRemovalFootprintBuilder against bundles laid out on disk, each in its own caseN folder
 * under one shared temporary directory. collectBundleURLs finds an app's first-level app
 * extensions and login items. build joins the caller's name and identifier with Info.plist values
 * from the app and those nested bundles, and derives match tokens from them. It also takes app
 * group identifiers from either an executable's code signature or an entitlements property list,
 * searched in a fixed order.
 */
#include "TestSupport.h"

#include "../platform/MachOFixture.h"
#include "XmlPropertyList.h"
#include "model/AppRemovalFootprintBuilder.h"
#include "model/StandardizedPath.h"

namespace {

// Keeps only each URL's path, so results compare against plain strings.
QStringList paths(const QList<QUrl>& urls) {
    QStringList result;
    for (const QUrl& url : urls)
        result.append(url.path());
    return result;
}

// Wraps any value under the application-groups entitlement key, so rows can pass lists, single
// strings or mixed types.
QByteArray groupsPlist(const QVariant& groups) {
    return testsupport::xmlPropertyList(QVariantMap{{"com.apple.security.application-groups", groups}});
}

} // namespace

class AppRemovalFootprintBuilderTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_counter = 0;

    // The counter is incremented before use, so the first bundle is case1/Tool.app and no two
    // tests share a folder.
    QString freshBundle() { return m_dir.path() + QString("/case%1/Tool.app").arg(++m_counter); }

private Q_SLOTS:
    void collectsFirstLevelExtensionsAndLoginItems() {
        const QString app = freshBundle();
        testsupport::makeBundle(app, {});
        // Upper.APPEX shows the suffix match ignores case. The hidden .appex, the .app in PlugIns
        // and the text file are all left out.
        for (const char* name : {"Share.appex", "Upper.APPEX", ".Hidden.appex", "Wrong.app", "notes.txt"})
            testsupport::makeFolder(app + "/Contents/PlugIns/" + name);
        // Deep.appex sits inside Share.appex, so it is not collected: only the first level counts.
        testsupport::makeFolder(app + "/Contents/PlugIns/Share.appex/Contents/PlugIns/Deep.appex");
        testsupport::writeFile(app + "/Contents/PlugIns/File.appex"); // taken on its name alone
        testsupport::makeFolder(app + "/Contents/Library/LoginItems/Launcher.app");
        // An .appex under LoginItems is ignored; only .app bundles count there.
        testsupport::makeFolder(app + "/Contents/Library/LoginItems/Wrong.appex");

        const QString parent = QFileInfo(app).path();
        // "/./x/../Tool.app" must clean to the bundle path, and every result is built from the
        // cleaned path.
        const auto urls =
            AppRemovalFootprintBuilder().collectBundleURLs(QUrl::fromLocalFile(parent + "/./x/../Tool.app"));
        // Results come in name order: File, Share, Upper.
        const QStringList extensions{app + "/Contents/PlugIns/File.appex",
                                     app + "/Contents/PlugIns/Share.appex",
                                     app + "/Contents/PlugIns/Upper.APPEX"};
        const QStringList loginItems{app + "/Contents/Library/LoginItems/Launcher.app"};
        QCOMPARE(paths(urls.appExtensions), extensions);
        QCOMPARE(paths(urls.loginItems), loginItems);
        // allBundles lists the app first, then login items, then extensions.
        QCOMPARE(paths(urls.allBundles), QStringList{app} + loginItems + extensions);
    }

    void missingNestedFoldersAndInfoGiveOnlyTheCallersValues() {
        const QString app = freshBundle();
        testsupport::makeFolder(app);
        const AppRemovalFootprint footprint =
            AppRemovalFootprintBuilder().build(QUrl::fromLocalFile(app + "/"), "Tool", "Tool.app");
        QCOMPARE(footprint.appBundlePath, app);
        QCOMPARE(footprint.knownNames, QStringList{"Tool"});
        QCOMPARE(footprint.bundleIdentifiers, QStringList{"Tool.app"});
        QVERIFY(footprint.appGroupIdentifiers.isEmpty());
        QVERIFY(footprint.executableNames.isEmpty());
        QVERIFY(footprint.appExtensionPaths.isEmpty());
        QVERIFY(footprint.loginItemPaths.isEmpty());
        // Tokens come from the caller's values alone: "Tool" gives "tool", and "Tool.app" gives
        // "toolapp" once lowercased without the dot.
        QCOMPARE(footprint.matchTokens, (QStringList{"tool", "toolapp"}));
    }

    void gathersEveryBundlesNamesIdentifiersAndExecutables() {
        const QString app = freshBundle();
        testsupport::makeBundle(app, {{"CFBundleDisplayName", "Photo Studio"},
                                      {"CFBundleName", "PS"},
                                      {"CFBundleIdentifier", "com.example.PhotoStudio"},
                                      {"CFBundleExecutable", "PhotoStudio"}});
        // A display name that is not a string gives way to the bundle name; an empty one is taken as it is.
        testsupport::makeBundle(app + "/Contents/PlugIns/Share.appex",
                                {{"CFBundleDisplayName", 12},
                                 {"CFBundleName", "Share"},
                                 {"CFBundleIdentifier", "com.example.PhotoStudio.Share"},
                                 {"CFBundleExecutable", 7}},
                                true);
        // Helper's empty display name wins over its bundle name, and its identifier repeats the
        // app's.
        testsupport::makeBundle(app + "/Contents/Library/LoginItems/Helper.app",
                                {{"CFBundleDisplayName", ""},
                                 {"CFBundleName", "Ignored Name"},
                                 {"CFBundleIdentifier", "com.example.PhotoStudio"},
                                 {"CFBundleExecutable", "PhotoStudioHelper"}});
        // Broken.appex has an unreadable Info.plist but is still listed by name among the
        // extension paths.
        testsupport::writeFile(app + "/Contents/PlugIns/Broken.appex/Contents/Info.plist", "not a plist");

        const AppRemovalFootprint footprint =
            AppRemovalFootprintBuilder().build(QUrl::fromLocalFile(app), "  ", "com.example.PhotoStudio");
        // The blank caller name and Helper's empty name are left out, "PS" loses to the display
        // name, and Share's non-string display name falls back to "Share".
        QCOMPARE(footprint.knownNames, (QStringList{"Photo Studio", "Share"}));
        // The repeated app identifier is kept once.
        QCOMPARE(footprint.bundleIdentifiers,
                 (QStringList{"com.example.PhotoStudio", "com.example.PhotoStudio.Share"}));
        // Share's numeric executable is dropped.
        QCOMPARE(footprint.executableNames, (QStringList{"PhotoStudio", "PhotoStudioHelper"}));
        QCOMPARE(footprint.appExtensionPaths, (QStringList{app + "/Contents/PlugIns/Broken.appex",
                                                           app + "/Contents/PlugIns/Share.appex"}));
        QCOMPARE(footprint.loginItemPaths, QStringList{app + "/Contents/Library/LoginItems/Helper.app"});
        // Tokens are built from the raw lists, blanks and repeats included, in the order caller,
        // app, Share, Helper; groups are empty. Normalizing happens only afterwards.
        QCOMPARE(footprint.matchTokens,
                 AppRemovalFootprint::normalizeStrings(AppRemovalFootprint::makeMatchTokens(
                     {"  ", "Photo Studio", "Share", ""},
                     {"com.example.PhotoStudio", "com.example.PhotoStudio", "com.example.PhotoStudio.Share"},
                     {}, {"PhotoStudio", "PhotoStudioHelper"})));
        QVERIFY(footprint.matchTokens.contains("photostudio"));
        // "Ignored Name" is never read, so none of its words become tokens.
        QVERIFY(!footprint.matchTokens.contains("ignored"));
    }

    void entitlementSources_data() {
        QTest::addColumn<QByteArray>("executable"); // empty: unsigned
        QTest::addColumn<QByteArray>("contents");   // Contents/Entitlements.plist, empty: missing
        QTest::addColumn<QByteArray>("resources");  // Contents/Resources/Entitlements.plist
        QTest::addColumn<QByteArray>("root");       // Entitlements.plist at the bundle's top
        QTest::addColumn<QStringList>("groups");
        const QByteArray listed = groupsPlist(QStringList{"group.listed"});
        const QByteArray second = groupsPlist(QStringList{"group.second"});
        // A signature's entitlements win over the property list files. Non-"group." entries are
        // kept, sorted by code point.
        QTest::newRow("signature first")
            << macho::thin(macho::signatureWith({"group.signed", "TEAM.shared"})) << listed << QByteArray()
            << QByteArray() << QStringList{"TEAM.shared", "group.signed"};
        // A signature that has entitlements but no groups ends the search with nothing; the files
        // are not read.
        QTest::newRow("signed without groups: no fallback")
            << macho::thin(
                   macho::superBlob({{5, macho::entitlementsBlob(testsupport::xmlPropertyList(
                                             QVariantMap{{"com.apple.security.app-sandbox", true}}))}}))
            << listed << QByteArray() << QByteArray() << QStringList{};
        // A signature without entitlements falls through to the first file, and the second is not
        // read.
        QTest::newRow("signature without entitlements: property list")
            << macho::thin(std::nullopt) << listed << second << QByteArray() << QStringList{"group.listed"};
        QTest::newRow("unreadable first file: the second")
            << QByteArray() << QByteArray("garbage") << second << QByteArray() << QStringList{"group.second"};
        // A readable file whose root is not a dictionary is skipped like an unreadable one.
        QTest::newRow("first not a dictionary: the second")
            << QByteArray() << testsupport::xmlPropertyList(QVariantList{"group.x"}) << second << QByteArray()
            << QStringList{"group.second"};
        QTest::newRow("top of the bundle last")
            << QByteArray() << QByteArray() << QByteArray() << listed << QStringList{"group.listed"};
        // The first readable dictionary is final: a single string instead of a list yields no
        // groups, and the next file is not consulted.
        QTest::newRow("a single string")
            << QByteArray() << groupsPlist("group.single") << second << QByteArray() << QStringList{};
        // One non-string element rejects the whole list.
        QTest::newRow("a list with a number") << QByteArray() << groupsPlist(QVariantList{"group.a", 3})
                                              << QByteArray() << QByteArray() << QStringList{};
    }
    // Only the non-empty columns are written; with no file at Contents/MacOS/Tool, the bundle
    // counts as unsigned.
    void entitlementSources() {
        QFETCH(QByteArray, executable);
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, resources);
        QFETCH(QByteArray, root);
        QFETCH(QStringList, groups);
        const QString app = freshBundle();
        testsupport::makeBundle(app, {{"CFBundleExecutable", "Tool"}});
        if (!executable.isEmpty())
            testsupport::writeFile(app + "/Contents/MacOS/Tool", executable);
        if (!contents.isEmpty())
            testsupport::writeFile(app + "/Contents/Entitlements.plist", contents);
        if (!resources.isEmpty())
            testsupport::writeFile(app + "/Contents/Resources/Entitlements.plist", resources);
        if (!root.isEmpty())
            testsupport::writeFile(app + "/Entitlements.plist", root);
        QCOMPARE(
            AppRemovalFootprintBuilder().build(QUrl::fromLocalFile(app), "Tool", "id").appGroupIdentifiers,
            groups);
    }

    // The app's file gives {b, a} and the widget's signature gives {a, c}; the merged result drops
    // the repeat and sorts to a, b, c.
    void nestedBundlesAddTheirGroups() {
        const QString app = freshBundle();
        testsupport::makeBundle(app, {});
        testsupport::writeFile(app + "/Contents/Entitlements.plist",
                               groupsPlist(QStringList{"group.b", "group.a"}));
        const QString widget = app + "/Contents/PlugIns/Widget.appex";
        testsupport::makeBundle(widget, {{"CFBundleExecutable", "Widget"}});
        testsupport::writeFile(widget + "/Contents/MacOS/Widget",
                               macho::thin(macho::signatureWith({"group.a", "group.c"})));
        QCOMPARE(
            AppRemovalFootprintBuilder().build(QUrl::fromLocalFile(app), "Tool", "id").appGroupIdentifiers,
            (QStringList{"group.a", "group.b", "group.c"}));
    }
};

BV_TEST_MAIN(AppRemovalFootprintBuilderTest)
#include "tst_AppRemovalFootprintBuilder.moc"
