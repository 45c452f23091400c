/*
 * Tests for the application scanner. It lists the top-level ".app" bundles in each scan folder,
 * expanding "~". A metadata index can add bundles that the listing cannot see, and the results are
 * sorted by name. Each bundle is read into an installed app, with the name, identifier and version
 * taken from its Info.plist, falling back to the file name when the plist is unreadable, malformed
 * or too large. The tests also check icon loading at the screen's pixel ratio, optional leaving
 * out of Apple applications, and sizing when a single bundle is scanned. `initTestCase` builds the
 * shared Applications folder once; the other tests make their own folders under the temporary
 * directory.
 */
#include "TestSupport.h"

#include "BinaryPropertyList.h"
#include "XmlPropertyList.h"
#include "model/AppScanner.h"
#include "model/CachedApp.h"
#include "model/SizeCalculator.h"
#include "platform/MetadataQuery.h"
#include "platform/PropertyList.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// Icon files store their type lengths as 4-byte big-endian numbers.
QByteArray bigEndian32(quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// An index that answers with fixed paths, as the system's would for bundles the listing cannot see.
class FixedIndex final : public MetadataQuery {
public:
    // Stands in for the system index with a fixed answer. It records the scopes it was asked
    // about, so the test can check that "~" was expanded.
    explicit FixedIndex(QStringList paths)
        : m_paths(std::move(paths)) {}
    QStringList applicationBundlePaths(const QStringList& scopes) const override {
        scopesAsked = scopes;
        return m_paths;
    }
    // Mutable because it is written from the const query method.
    mutable QStringList scopesAsked;

private:
    QStringList m_paths;
};

QStringList names(const QList<InstalledApp>& apps) {
    QStringList result;
    for (const InstalledApp& app : apps)
        result.append(app.name);
    return result;
}

const InstalledApp* find(const QList<InstalledApp>& apps, const QString& name) {
    for (const InstalledApp& app : apps)
        if (app.name == name)
            return &app;
    return nullptr;
}

} // namespace

class AppScannerTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_apps;
    SizeCalculator m_calculator;

    // Defaults to the test's Applications folder plus "~/Applications", which is empty in the test
    // home. It blocks on the scan coroutine until the list is ready.
    QList<InstalledApp> scan(const std::shared_ptr<const MetadataQuery>& index, bool includeSystemApps,
                             QStringList scanPaths = {}) {
        const AppScanner scanner(
            m_calculator, scanPaths.isEmpty() ? QStringList{m_apps, "~/Applications"} : scanPaths, index);
        return QCoro::waitFor(scanner.scanApplications(includeSystemApps));
    }

private Q_SLOTS:
    // The icon keeps the screen's pixels: 48 points are 96 pixels at a scale of 2, drawn from the icon
    // file's element that fits them, not from a 48-pixel image stretched.
    void iconKeepsTheScreensPixels() {
        const QTemporaryDir elsewhere;
        const QString bundle = elsewhere.path() + "/Sharp.app";
        testsupport::makeBundle(bundle, {{"CFBundleIconFile", "Sharp"}});
        QByteArray body;
        // Two elements: a 64-pixel blue one (icp6) and a 128-pixel red one (ic07). Each has a
        // type, a length that includes its 8-byte header, and PNG data.
        for (const auto& [type, color] : {std::pair{"icp6", Qt::blue}, std::pair{"ic07", Qt::red}}) {
            QImage image(type == QByteArray("icp6") ? 64 : 128, type == QByteArray("icp6") ? 64 : 128,
                         QImage::Format_ARGB32);
            image.fill(color);
            QBuffer png;
            png.open(QIODevice::WriteOnly);
            image.save(&png, "PNG");
            body += QByteArray(type) + bigEndian32(quint32(png.data().size() + 8)) + png.data();
        }
        // The file header's length likewise counts its own 8 bytes plus all the elements.
        testsupport::writeFile(bundle + "/Contents/Resources/Sharp.icns",
                               "icns" + bigEndian32(quint32(body.size() + 8)) + body);
        for (const auto& [ratio, color] :
             {std::pair{1.0, QColor(Qt::blue)}, std::pair{2.0, QColor(Qt::red)}}) {
            // At ratio 1 the 48 pixels come from the 64-pixel blue element; at ratio 2 the 96
            // pixels come from the 128-pixel red one. The centre colour shows which element was
            // used.
            const QImage icon = AppScanner::loadIcon(QUrl::fromLocalFile(bundle), ratio);
            QCOMPARE(icon.size(), QSize(qRound(48 * ratio), qRound(48 * ratio)));
            QCOMPARE(icon.devicePixelRatio(), ratio);
            QCOMPARE(icon.deviceIndependentSize(), QSizeF(48, 48));
            QCOMPARE(icon.pixelColor(icon.width() / 2, icon.height() / 2), color);
        }
    }

    void initTestCase() {
        m_apps = m_dir.path() + "/Applications";
        testsupport::makeBundle(m_apps + "/zebra.app", {{"CFBundleIdentifier", "com.example.zebra"}});
        // The display name wins over CFBundleName, and with no short version string the version
        // falls back to CFBundleVersion.
        testsupport::makeBundle(m_apps + "/Apple.app", {{"CFBundleDisplayName", "Apple"},
                                                        {"CFBundleName", "Not Shown"},
                                                        {"CFBundleIdentifier", "com.example.apple"},
                                                        {"CFBundleVersion", "77"}});
        testsupport::makeBundle(m_apps + "/Banana.app",
                                {{"CFBundleName", "banana"},
                                 {"CFBundleIdentifier", "com.example.banana"},
                                 {"CFBundleShortVersionString", "1.2"},
                                 {"CFBundleVersion", "120"}},
                                true);
        // Safari's "com.apple." identifier makes it an Apple app, while "Com.Apple.Tool" differs
        // in case and does not.
        testsupport::makeBundle(m_apps + "/Safari.app", {{"CFBundleIdentifier", "com.apple.Safari"}});
        testsupport::makeBundle(m_apps + "/Tool.app", {{"CFBundleIdentifier", "Com.Apple.Tool"}});
        // A folder with no Info.plist, so every field falls back to the file name.
        testsupport::makeFolder(m_apps + "/com.apple.Thing.app");
        // Sub.app in a subfolder and the hidden bundle are out of reach of the listing. Only an
        // index can add them, and notes.txt is never a bundle.
        testsupport::makeBundle(m_apps + "/Utilities/Sub.app", {{"CFBundleIdentifier", "com.example.sub"}});
        testsupport::makeBundle(m_apps + "/.Hidden.app", {{"CFBundleIdentifier", "com.example.hidden"}});
        testsupport::writeFile(m_apps + "/notes.txt", "x");
    }

    void listingAloneFindsTheTopLevelBundlesSortedByName() {
        // No "~/Applications" in the test home: it contributes nothing.
        QVERIFY(!QFileInfo::exists(QDir::homePath() + "/Applications"));
        const QList<InstalledApp> apps = scan(MetadataQuery::emptyIndex(), true);
        // Sorted without regard to case, as "banana" and "com.apple.Thing" sit between "Apple" and
        // "Safari".
        QCOMPARE(names(apps), (QStringList{"Apple", "banana", "com.apple.Thing", "Safari", "Tool", "zebra"}));
        for (const InstalledApp& app : apps) {
            // A folder scan does not size bundles, so size stays at -1.
            QCOMPARE(app.size, -1);
            QCOMPARE(app.icon.size(), QSize(48, 48));
            QVERIFY(app.relatedFiles.isEmpty());
        }
    }

    void systemApplicationsAreLeftOutOnRequest() {
        // Safari and com.apple.Thing are left out; Tool stays, because its identifier's case does
        // not match.
        QCOMPARE(names(scan(MetadataQuery::emptyIndex(), false)),
                 (QStringList{"Apple", "banana", "Tool", "zebra"}));
    }

    void fieldsAndTheirFallbacks() {
        const QList<InstalledApp> apps = scan(MetadataQuery::emptyIndex(), true);
        const InstalledApp* apple = find(apps, "Apple");
        QVERIFY(apple);
        QCOMPARE(apple->id, m_apps + "/Apple.app");
        QCOMPARE(apple->path, QUrl::fromLocalFile(m_apps + "/Apple.app"));
        QCOMPARE(apple->bundleID, "com.example.apple");
        QCOMPARE(apple->version, "77");
        // The install date is the bundle's own modification date, the same one the cache stores.
        QCOMPARE(apple->installedAt, CachedApp::contentModificationDate(m_apps + "/Apple.app"));
        QVERIFY(apple->installedAt);
        QCOMPARE(apple->removalFootprint.get(),
                 AppRemovalFootprintBuilder().build(apple->path, "Apple", "com.example.apple"));
        QCOMPARE(find(apps, "banana")->version, "1.2");
        QCOMPARE(find(apps, "zebra")->version, std::nullopt);

        const InstalledApp* thing = find(apps, "com.apple.Thing");
        QVERIFY(thing);
        // The fallback identifier is the file name with its extension, and its "com.apple." start
        // makes the app count as an Apple app.
        QCOMPARE(thing->bundleID, "com.apple.Thing.app");
        QVERIFY(thing->isAppleApp);
        QCOMPARE(thing->version, std::nullopt);
        QCOMPARE(thing->removalFootprint->knownNames, QStringList{"com.apple.Thing"});
        QVERIFY(find(apps, "Safari")->isAppleApp);
        QVERIFY(!find(apps, "Tool")->isAppleApp);
    }

    void indexAddsWhatTheListingCannotSeeOnce() {
        // Of the index's paths, Sub and .Hidden are added, "/./Apple.app" cleans to a bundle
        // already listed so Apple appears once, and notes.txt is rejected.
        const auto index =
            std::make_shared<FixedIndex>(QStringList{m_apps + "/Utilities/Sub.app", m_apps + "/.Hidden.app",
                                                     m_apps + "/./Apple.app", m_apps + "/notes.txt"});
        QCOMPARE(names(scan(index, true)), (QStringList{".Hidden", "Apple", "banana", "com.apple.Thing",
                                                        "Safari", "Sub", "Tool", "zebra"}));
        QCOMPARE(index->scopesAsked, (QStringList{m_apps, QDir::homePath() + "/Applications"}));

        // The file-walking index reaches the subfolder by itself.
        QVERIFY(names(scan(MetadataQuery::fileSystemIndex(), true)).contains("Sub"));
    }

    void homeScanPathIsExpanded() {
        testsupport::makeBundle(QDir::homePath() + "/Applications/Mine.app",
                                {{"CFBundleIdentifier", "com.example.mine"}});
        const QList<InstalledApp> apps =
            scan(MetadataQuery::emptyIndex(), true, {"~/Applications", "/nonexistent"});
        // The home bundle is removed before checking, so other tests still find no
        // "~/Applications".
        QVERIFY(QDir(QDir::homePath() + "/Applications").removeRecursively());
        QCOMPARE(names(apps), QStringList{"Mine"});
        QCOMPARE(apps[0].id, QDir::homePath() + "/Applications/Mine.app");
    }

    void singleBundleIsSized_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("lower case") << "Sized.app" << true;
        // The ".app" check ignores case; a ".zip" folder is not accepted, even though it holds a
        // bundle.
        QTest::newRow("upper case") << "Upper.APP" << true;
        QTest::newRow("archive") << "Tool.zip" << false;
    }
    void singleBundleIsSized() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const QString bundle = m_dir.path() + "/dropped/" + name;
        testsupport::makeBundle(bundle, {{"CFBundleIdentifier", "com.example.dropped"}});
        testsupport::writeFile(bundle + "/Contents/MacOS/Tool", QByteArray(50000, 'x'));
        const AppScanner scanner(m_calculator, {m_apps}, MetadataQuery::emptyIndex());
        const auto app = QCoro::waitFor(scanner.scanApplication(QUrl::fromLocalFile(bundle)));
        QCOMPARE(app.has_value(), accepted);
        if (!accepted)
            return;
        // Scanning a single bundle sizes it, while `makeInstalledApp` alone leaves the size at -1,
        // as checked below.
        QCOMPARE(app->size, SizeCalculator::computeSize(bundle));
        QVERIFY(app->size >= 50000);
        QCOMPARE(app->bundleID, "com.example.dropped");
        QCOMPARE(app->icon.size(), QSize(48, 48));
        QVERIFY(!scanner.makeInstalledApp(QUrl::fromLocalFile(m_dir.path() + "/dropped/Tool.zip")));
        QCOMPARE(scanner.makeInstalledApp(QUrl::fromLocalFile(bundle))->size, -1);
    }

    void unreadableOrHostileInformationFallsBack() {
        const QString folder = m_dir.path() + "/Hostile";
        testsupport::makeBundle(folder + "/Locked.app", {{"CFBundleName", "Secret"}});
        // The plist can fail in four ways here: a named pipe that must not block the read, a
        // truncated XML file, a folder in the plist's place, and an entity reference with no name.
        testsupport::makeFolder(folder + "/Pipe.app/Contents");
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "/Pipe.app/Contents/Info.plist").constData(), 0600), 0);
        testsupport::writeFile(
            folder + "/Truncated.app/Contents/Info.plist",
            testsupport::xmlPropertyList(QVariantMap{{"CFBundleName", "Cut"}}).chopped(20));
        testsupport::makeFolder(folder + "/Nested.app/Contents/Info.plist"); // a folder in its place
        // An empty reference once threw out of the reader and left the scan waiting for ever.
        testsupport::writeFile(
            folder + "/Reference.app/Contents/Info.plist",
            "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>&;</string></dict></plist>");
        const AppScanner scanner(m_calculator, {folder}, MetadataQuery::emptyIndex());
        // A folder URL ending in "/" falls back to the same names.
        for (const char* name : {"Pipe", "Truncated", "Nested", "Reference"}) {
            // With or without a trailing "/", the id, name and identifier come out the same.
            for (const char* end : {"", "/"}) {
                const QString bundle = folder + "/" + name + ".app";
                const auto app = scanner.makeInstalledApp(QUrl::fromLocalFile(bundle + end));
                QVERIFY(app);
                QCOMPARE(app->id, bundle);
                QCOMPARE(app->name, name);
                QCOMPARE(app->bundleID, QString(name) + ".app");
                QCOMPARE(app->removalFootprint->knownNames, QStringList{name});
            }
        }

        const QString locked = folder + "/Locked.app/Contents/Info.plist";
        testsupport::openToEveryone(locked);
        // Once the plist is readable only by its owner, the unprivileged reader falls back to
        // "Locked".
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
        const auto seen = testsupport::runUnprivileged([&] {
            const auto app = scanner.makeInstalledApp(QUrl::fromLocalFile(folder + "/Locked.app"));
            return app ? (app->name + "|" + app->bundleID).toUtf8() : QByteArray("none");
        });
        QCOMPARE(seen, QByteArray("Locked|Locked.app"));

        // The whole scan finishes, with every bundle.
        const QList<InstalledApp> apps = QCoro::waitFor(scanner.scanApplications(true));
        QStringList names;
        for (const InstalledApp& app : apps)
            names << app.name;
        // The full scan runs as the test's own user, so it can read the locked plist and lists
        // that bundle as "Secret".
        QCOMPARE(names, (QStringList{"Nested", "Pipe", "Reference", "Secret", "Truncated"}));
    }

    // An Info.plist of 150 KB that refers 12,500 times to one 100 KB string would expand to 1.2 GB: it
    // is refused before anything copies it out, and the bundle falls back to its file name.
    void amplifiedInformationFallsBack() {
        const QString folder = m_dir.path() + "/Amplified";
        const qsizetype size = 100 * 1024;
        const quint32 count = 12500;
        testsupport::writeFile(
            folder + "/Bomb.app/Contents/Info.plist",
            testsupport::amplifiedPropertyList("CFBundleName", "Expanded", false, size, count));
        const AppScanner scanner(m_calculator, {folder}, MetadataQuery::emptyIndex());
        // The 1 GB address-space limit makes an expansion fail outright instead of only growing
        // the peak.
        const testsupport::AddressSpaceLimit limit(qint64(1) << 30);
        const testsupport::PeakMemory peak;
        const auto app = scanner.makeInstalledApp(QUrl::fromLocalFile(folder + "/Bomb.app"));
        QVERIFY(app);
        QCOMPARE(app->name, "Bomb");
        QCOMPARE(app->bundleID, "Bomb.app");
        // The limit is 100 KB times 12,500 divided by 100, which is 12,800,000 bytes.
        QVERIFY2(peak.growth() < qint64(size) * count / 100, qPrintable(QString::number(peak.growth())));
    }

    // Localized case-insensitive comparison: letter case and accents aside, characters one by one.
    void nameOrder_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("order");
        // Numbers are not compared by value: '1' sorts before '9', so "Tool 10" comes first.
        QTest::newRow("digits one by one") << QStringList{"Tool 9", "Tool 10"}
                                           << QStringList{"Tool 10", "Tool 9"};
        QTest::newRow("case ignored") << QStringList{"beta", "Alpha", "BETA Two"}
                                      << QStringList{"Alpha", "beta", "BETA Two"};
        // "Émile" sorts with the e's, ahead of "emu", rather than after "Z".
        QTest::newRow("accent beside its letter") << QStringList{"Zebra", "emu", "Émile"}
                                                  << QStringList{"Émile", "emu", "Zebra"};
    }
    void nameOrder() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, order);
        const QString folder = m_dir.path() + "/Order/" + QTest::currentDataTag();
        // Bundle files are named by index, so only CFBundleName can decide the order.
        for (const QString& name : names)
            testsupport::makeBundle(folder + "/" + QString::number(names.indexOf(name)) + ".app",
                                    {{"CFBundleName", name}});
        QCOMPARE(::names(scan(MetadataQuery::emptyIndex(), true, {folder})), order);
    }

    void manyBundlesInParallel() {
        const QString folder = m_dir.path() + "/Many";
        QStringList expected;
        for (int i = 0; i < 120; ++i) {
            // Zero-padded names make the order of creation match the sorted order, so 120 bundles
            // read in parallel must still come back in it.
            const QString name = QString("Tool %1").arg(i, 3, 10, QChar('0'));
            testsupport::makeBundle(folder + "/" + name + ".app", {{"CFBundleName", name}});
            expected.append(name);
        }
        QCOMPARE(names(scan(MetadataQuery::emptyIndex(), true, {folder})), expected);
    }
};

BV_TEST_MAIN(AppScannerTest)
#include "tst_AppScanner.moc"
