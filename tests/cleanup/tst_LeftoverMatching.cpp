/*
 * Checks how leftover files of a removed application are matched: the name and path rules, name
 * variants and prepared identifiers, the contents of launch agents and native messaging manifests,
 * and which entries are never read. Fixture footprints for made-up applications are built as the
 * cleanup code builds them. Most data rows are judged by matchesLeftover, with and without
 * prepared identifiers, and by a LeftoverFolderMatcher, so the one-shot rules and the search's
 * matcher must stay in step. Tests that read contents write real files under the QTemporaryDir
 * held by the test object and remove them afterwards, so later rows see a clean folder.
 */
#include "TestSupport.h"

#include "XmlPropertyList.h"
#include "model/OtherApplicationClaims.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a footprint the way the cleanup code does. Each list is normalized with normalizeStrings,
// but makeMatchTokens is handed the raw lists, so the tokens come from the same derivation a real
// footprint uses.
AppRemovalFootprint makeFootprint(const QString& bundlePath, const QStringList& names, const QStringList& ids,
                                  const QStringList& groups, const QStringList& executables) {
    AppRemovalFootprint footprint;
    footprint.appBundlePath = bundlePath;
    footprint.knownNames = AppRemovalFootprint::normalizeStrings(names);
    footprint.bundleIdentifiers = AppRemovalFootprint::normalizeStrings(ids);
    footprint.appGroupIdentifiers = AppRemovalFootprint::normalizeStrings(groups);
    footprint.executableNames = AppRemovalFootprint::normalizeStrings(executables);
    footprint.matchTokens = AppRemovalFootprint::makeMatchTokens(names, ids, groups, executables);
    return footprint;
}

// The tool fixture's bundle path; registration contents that point inside it make an agent or
// manifest the tool's.
const QString toolBundle = QStringLiteral("/Applications/Cool Tool Pro.app");
// An executable inside the tool's bundle, used as the program of launch agents that belong to the
// tool.
const QString toolExecutable = toolBundle + QStringLiteral("/Contents/MacOS/CoolTool");

// Maps a fixture name to a fixed footprint. Each call builds a fresh value, so a test may change
// its copy without touching other tests.
AppRemovalFootprint footprintOf(const QString& app) {
    if (app == "tool")
        return makeFootprint(toolBundle, {"Cool Tool Pro"}, {"com.example.CoolTool"},
                             {"group.com.example.cooltool", "ABCDE12345.com.example.shared"}, {"CoolTool"});
    if (app == "chrome")
        return makeFootprint("/Applications/Google Chrome.app", {"Google Chrome"}, {"com.google.Chrome"}, {},
                             {"Google Chrome"});
    if (app == "photo")
        return makeFootprint("/Applications/Photo Studio.app", {"Photo Studio"}, {"com.acme.photostudio"}, {},
                             {"PhotoStudioHelper"});
    if (app == "library")
        return makeFootprint("/Applications/Library Support.app", {"Library Support"}, {"org.libsupport.kit"},
                             {}, {"LibSupport"});
    if (app == "electro")
        return makeFootprint(QString::fromUtf8("/Applications/\u00c9lectro Pad-2.app"),
                             {QString::fromUtf8("\u00c9lectro Pad-2")}, {"fr.sonique.pad"}, {}, {"Pad"});
    // Names and identifiers too short to tell, and a name inside longer words.
    if (app == "go")
        return makeFootprint("/Applications/Go.app", {"Go"}, {"com.example.Go"}, {}, {"Go"});
    if (app == "com")
        return makeFootprint("/Applications/Comet Viewer.app", {"Comet Viewer"}, {"com"}, {},
                             {"CometViewer"});
    if (app == "c")
        return makeFootprint("/Applications/C Studio.app", {"C Studio"}, {"c"}, {"9Q8.c"}, {"CStudio"});
    if (app == "dot")
        return makeFootprint("/Applications/Dot Matrix.app", {"Dot Matrix"}, {"."}, {}, {"DotMatrix"});
    if (app == "mpv")
        return makeFootprint("/Applications/mpv.app", {"mpv"}, {"io.mpv"}, {}, {"mpv"});
    // A name that is another vendor's word; a vendor named like its application.
    if (app == "courier")
        return makeFootprint("/Applications/Courier.app", {"Courier"}, {"io.postbird.courier"}, {}, {"Courier"});
    if (app == "openemu")
        return makeFootprint("/Applications/OpenEmu.app", {"OpenEmu"}, {"org.openemu.OpenEmu"}, {}, {"OpenEmu"});
    if (app == "parcel")
        return makeFootprint("/Applications/Parcel.app", {"Parcel"}, {"com.getparcel.parcel"}, {}, {"Parcel"});
    if (app == "forge")
        return makeFootprint("/Applications/Forge.app", {"Forge"}, {"com.anvilworks.Forge"}, {}, {"Forge"});
    // A login item whose executable's name could be anyone's.
    if (app == "editor")
        return makeFootprint("/Applications/Sample Editor.app", {"Sample Editor", "Launcher"},
                             {"com.example.SampleEditor", "com.example.SampleEditor.Launcher"}, {},
                             {"SampleEditor", "Launcher"});
    // An identifier of one part.
    if (app == "digikam")
        return makeFootprint("/Applications/digiKam.app", {"digiKam"}, {"digikam"}, {}, {"digikam"});
    // An unknown fixture name ends the whole run here, so a mistyped name in a data row fails
    // loudly instead of matching nothing. qFatal does not return, so no value is needed after it.
    qFatal("unknown fixture application");
}

// Prepares the identifiers once per call and passes them in explicitly. The folder serves both as
// the entry's parent and as the search root, so only the name lies below the root.
bool matches(const QString& folder, const QString& name, FileType type,
             const AppRemovalFootprint& footprint) {
    const MatchIdentifiers identifiers = makeMatchIdentifiers(footprint);
    return matchesLeftover(name, folder + '/' + name, folder, type, footprint, &identifiers);
}

// The search's judgement of one entry of a folder.
bool folderMatcherAccepts(const QString& folder, const QString& name, FileType type,
                          const AppRemovalFootprint& footprint) {
    // The matcher takes the prepared identifiers through a shared pointer to const, so several
    // matchers can share one prepared set.
    LeftoverFolderMatcher matcher(
        folder, type, footprint,
        std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(footprint)));
    return matcher.matches(name);
}

// XML by default, binary on request, so registration rows can cover both encodings of the same
// dictionary.
QByteArray plist(const QVariant& value, bool binary = false) {
    return binary ? PropertyList::writeBinary(value) : testsupport::xmlPropertyList(value);
}

// A binary property list of arrays nested depth deep; with fanOut 2 every array holds its child twice,
// so the tree it describes doubles with each level.
QByteArray nestedBinary(int depth, int fanOut) {
    // Level i writes an array whose references all point to object i + 1, so depth d stores d
    // arrays and one leaf. With fanOut 1 and depth 100000 it is one long chain. With fanOut 2 and
    // depth 40 only 41 objects are stored, but following every reference would visit 2^40 leaves.
    QByteArray bytes = "bplist00";
    QList<quint32> offsets;
    for (int i = 0; i < depth; ++i) {
        // Each object's start is recorded for the offset table that follows the objects.
        offsets.append(quint32(bytes.size()));
        // The high nibble marks an array and the low nibble holds its count, so this encoding fits
        // only while fanOut is below 15.
        bytes.append(char(0xA0 | fanOut));
        for (int j = 0; j < fanOut; ++j) {
            // Each reference is four big-endian bytes, matching the reference size written at
            // trailer[7].
            const quint32 ref = qToBigEndian(quint32(i + 1));
            bytes.append(reinterpret_cast<const char*>(&ref), 4);
        }
    }
    // The leaf object closes the chain, and its offset is the last entry of the table.
    offsets.append(quint32(bytes.size()));
    bytes.append(char(0x09));
    // The offset table starts right after the objects; its position goes into the trailer's last
    // eight bytes.
    const quint64 table = quint64(bytes.size());
    for (quint32 offset : offsets) {
        const quint32 big = qToBigEndian(offset);
        bytes.append(reinterpret_cast<const char*>(&big), 4);
    }
    // The 32-byte trailer holds the offset entry size at byte 6, the reference size at byte 7, the
    // object count at bytes 8 to 15 and the table position at bytes 24 to 31. Bytes 16 to 23 stay
    // zero, so the root is object 0, the outermost array.
    QByteArray trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 4;
    qToBigEndian(quint64(offsets.size()), trailer.data() + 8);
    qToBigEndian(table, trailer.data() + 24);
    return bytes + trailer;
}

// A JSON object whose "path" names the tool's bundle, followed by depth nested empty arrays under
// "a". For example, depth 2 gives "a": [[]]. The matching row expects rejection even though the
// path names the bundle, so the depth alone must make the manifest count as unreadable.
QByteArray deepJson(int depth) {
    return "{\"path\": \"" + toolBundle.toUtf8() + "\", \"a\": " + QByteArray(depth, '[') +
           QByteArray(depth, ']') + "}";
}

} // namespace

// Tests of the leftover matching rules. m_dir gives each run its own scratch tree, and library()
// is the Library folder inside it that the content tests write to.
class LeftoverMatchingTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString library() const { return m_dir.path() + "/Library"; }

private Q_SLOTS:
    // The needles find every place where one of them occurs, overlapping ones and ones inside others
    // included, as a plain search of each finds them.
    void needlesFindWhatAPlainSearchFinds() {
        // A fixed seed keeps the 200 random rounds reproducible.
        QRandomGenerator random(7);
        // Strings are drawn from only four characters, one a dot and one beyond ASCII, so needles
        // repeat, overlap and sit inside each other often.
        const auto text = [&random](int length) {
            QString result;
            for (int i = 0; i < length; ++i)
                result.append(QChar(u"ab.\u00e9"[random.bounded(4)]));
            return result;
        };
        for (int round = 0; round < 200; ++round) {
            QSet<QString> first, second;
            // Six needles are split alternately between the two sets. The same string can land in
            // both sets, and the expected bitmask then records it as 3.
            for (int i = 0; i < 6; ++i)
                (i % 2 ? first : second).insert(text(1 + random.bounded(4)));
            // The Needles value holds pointers to the two sets, which must outlive it.
            const PreparedMatchIdentifiers::Needles needles{&first, &second};
            const QString haystack = text(random.bounded(30));
            QStringList expected, found;
            // Adding the sets gives their union, so a needle held by both is searched once. Bit 1
            // marks membership in first and bit 2 membership in second, as findEnding reports it.
            for (const QString& needle : first + second) {
                const unsigned sets =
                    (first.contains(needle) ? 1u : 0u) | (second.contains(needle) ? 2u : 0u);
                // Restarting at at + 1 rather than past the needle finds overlapping hits; for
                // example "aa" in "aaa" is found at 0 and at 1.
                for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
                    expected.append(QStringLiteral("%1 %2 %3").arg(at).arg(needle).arg(sets));
            }
            // Both boundary predicates accept every position, so no hit is filtered by where it
            // starts or ends.
            const auto anywhere = [](qsizetype) { return true; };
            // The callback receives the position just past the hit, so its start is end minus the
            // needle's length. The test expects every hit, so returning false must not end the
            // search.
            needles.findEnding(
                haystack, anywhere, anywhere, [&](const QString& needle, unsigned sets, qsizetype end) {
                    found.append(QStringLiteral("%1 %2 %3").arg(end - needle.size()).arg(needle).arg(sets));
                    return false;
                });
            // Only the set of hits is compared, not the order in which they are reported.
            expected.sort();
            found.sort();
            QCOMPARE(found, expected);
        }
    }

    void nameVariantsOfSpacedName() {
        // Variants come lowercased, then with spaces removed, hyphenated and underscored.
        const auto variants = nameVariants("Cool Tool Pro");
        // The expected list keeps its order and its duplicate "cooltoolpro", so the result is
        // compared as it comes, with no deduplication.
        QCOMPARE(
            QStringList(variants.begin(), variants.end()),
            (QStringList{"cool tool pro", "cooltoolpro", "cooltoolpro", "cool-tool-pro", "cool_tool_pro"}));
        // Only the plain space is replaced.
        QCOMPARE(nameVariants(QString::fromUtf8("A\u00a0B"))[3], QString::fromUtf8("a\u00a0b"));
    }

    void identifiersDropShortTokensAndEmptyVariants() {
        // The copy is changed only to feed makeMatchIdentifiers; the fixture itself stays as it
        // is.
        AppRemovalFootprint footprint = footprintOf("tool");
        // A name made only of punctuation: the test requires the name itself to stay among the
        // variants while no empty variant is kept.
        footprint.knownNames.append("--");
        // "pro" is dropped and "tool" kept, so a three-letter token is too short while a
        // four-letter one counts.
        footprint.matchTokens.append("pro");
        const MatchIdentifiers ids = makeMatchIdentifiers(footprint);
        QVERIFY(!ids.matchTokens.contains("pro"));
        QVERIFY(ids.matchTokens.contains("tool"));
        QVERIFY(!ids.appNameVariants.contains(QString()));
        QVERIFY(ids.appNameVariants.contains("--"));
        // The bundle path prefix is the bundle path lowercased.
        QCOMPARE(ids.bundlePathPrefix, QString("/applications/cool tool pro.app"));
        // The team-prefixed group identifier is lowercased into the container identifiers. The
        // group identifier stays out of the lowercased bundle identifiers, so groups and bundles
        // are kept apart.
        QVERIFY(ids.containerIdentifiers.contains("abcde12345.com.example.shared"));
        QVERIFY(!ids.lowercasedBundleIdentifiers.contains("group.com.example.cooltool"));
    }

    void pathTests() {
        // Only a helper entry inside a LaunchAgents folder counts, not the folder itself and not
        // any other file type.
        QVERIFY(isLaunchAgentPath("/u/Library/LaunchAgents/x.plist", FileType::helper));
        QVERIFY(!isLaunchAgentPath("/u/Library/LaunchAgents/x.plist", FileType::applicationSupport));
        QVERIFY(!isLaunchAgentPath("/u/Library/LaunchAgents", FileType::helper));
        // The extension is compared regardless of case but must be the last one, and the type must
        // again be helper.
        QVERIFY(isNativeMessagingManifestPath("/a/NativeMessagingHosts/x.JSON", FileType::helper));
        QVERIFY(!isNativeMessagingManifestPath("/a/NativeMessagingHosts/x.json.txt", FileType::helper));
        QVERIFY(!isNativeMessagingManifestPath("/a/NativeMessagingHosts/x.json", FileType::caches));
        // The Library component matches in any case, and a Containers folder with no Library
        // before it is refused.
        QVERIFY(isContainerPath("/u/LIBRARY/Group Containers/x"));
        QVERIFY(!isContainerPath("/u/Containers/x"));
    }

    // Columns: fixture application, Library root, folder under it, entry name, raw FileType value
    // and the expected verdict.
    void namesAndPaths_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("libraryPath");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("accepted");

        // A fixed path that need not exist: these rows judge names and paths only.
        const QString home = "/Users/u/Library";
        // The lambda converts each C string into the QString columns as it streams them into the
        // row.
        const auto row = [&](const char* label, const char* app, const QString& lib, const char* folder,
                             const QString& name, const char* type, bool accepted) {
            QTest::newRow(label) << app << lib << folder << name << type << accepted;
        };
        row("preferences by bundle identifier", "tool", home, "Preferences", "com.example.CoolTool.plist",
            "preferences", true);
        row("bundle identifier in capitals", "tool", home, "Preferences", "COM.EXAMPLE.COOLTOOL.PLIST",
            "preferences", true);
        row("saved state", "tool", home, "Saved Application State", "com.example.CoolTool.savedState",
            "savedState", true);
        row("support folder by name", "tool", home, "Application Support", "Cool Tool Pro",
            "applicationSupport", true);
        row("name with hyphens", "tool", home, "Application Support", "Cool-Tool-Pro", "applicationSupport",
            true);
        row("name with underscores", "tool", home, "Caches", "cool_tool_pro", "caches", true);
        row("name without spaces", "tool", home, "Logs", "CoolToolPro", "logs", true);
        // The É is matched as a plain E and the hyphen as a space, so accents and punctuation do
        // not stop a match.
        row("accents and punctuation dropped", "electro", home, "Application Support", "Electro Pad 2",
            "applicationSupport", true);
        // Named after a group identifier that has no tokens and holds no bundle identifier: only the
        // exact identifier takes these.
        row("exact identifier: group container by group identifier", "c", home, "Group Containers", "9Q8.c",
            "groupContainers", true);
        // The same exact group identifier is taken in Application Scripts as well as in Group
        // Containers.
        row("exact identifier: application scripts by group identifier", "c", home, "Application Scripts",
            "9Q8.c", "applicationSupport", true);
        // Text after the group identifier loses the match. This contrasts with the bundle
        // identifier in Containers below, which is still taken with text after it.
        row("exact identifier: group identifier with more after it", "c", home, "Group Containers", "9Q8.c.d",
            "groupContainers", false);
        row("container with text after the identifier", "tool", home, "Containers",
            "com.example.CoolTool.extra", "containers", true);
        // The bundle identifier lowercased, with its dots turned into underscores and more text
        // after it.
        row("compact bundle identifier", "tool", home, "Caches", "com_example_cooltool_data", "caches", true);
        // Two of the name's tokens, in another order and glued into one word, are enough; the next
        // row shows that one shared token is not.
        row("two shared tokens", "tool", home, "Caches", "ToolCoolStuff", "caches", true);
        row("one shared token", "tool", home, "Caches", "ToolBox", "caches", false);
        // The identifier's vendor part alone does not belong to the application.
        row("identifier prefix only", "tool", home, "Preferences", "com.example.plist", "preferences", false);
        row("unrelated", "tool", home, "Preferences", "com.other.app.plist", "preferences", false);

        // The folder's own path vouches for nothing.
        const QString chromeHosts = "Application Support/Google/Chrome/NativeMessagingHosts";
        // qPrintable points into a temporary that lives until the end of this full expression,
        // which covers the row call that copies it.
        row("browser folder words take nothing", "chrome", home, qPrintable(chromeHosts),
            "com.1password.1password.json", "helper", false);
        row("browser folder words take nothing without extension", "chrome", home, qPrintable(chromeHosts),
            "org.other.host", "helper", false);
        row("manifest named after the browser", "chrome", home, qPrintable(chromeHosts),
            "com.google.chrome.companion.json", "helper", true);
        // The browser's own name and identifier still match, although its folder words did not
        // vouch for entries above.
        row("browser cache by name", "chrome", home, "Caches", "Google Chrome", "caches", true);
        row("browser preferences", "chrome", home, "Preferences", "com.google.Chrome.plist", "preferences",
            true);
        // A home folder whose path holds the application's words. Those words sit above the search
        // folder, so they vouch for nothing.
        const QString photoHome = "/home/photo-studio/Library";
        row("home folder words take nothing", "photo", photoHome, "Caches", "com.other.thing", "caches",
            false);
        row("home folder words, identifier still found", "photo", photoHome, "Caches", "com.acme.photostudio",
            "caches", true);
        // Tokens joined by dots and followed by an extension still count as the name.
        row("home folder words, name tokens still count", "photo", photoHome, "Logs", "photo.studio.log",
            "logs", true);
        // An application whose name words are also the words of the Library and Application
        // Support folders; only the full name takes an entry.
        row("library and support words take nothing", "library", home, "Application Support", "com.other.app",
            "applicationSupport", false);
        row("library and support by name", "library", home, "Application Support", "Library Support",
            "applicationSupport", true);

        // Crash reports by process name, when the name tells whose the process is.
        const char* reports = "Logs/DiagnosticReports";
        // A crash report named by process, then an underscore and a timestamp; the process is the
        // application's own executable.
        row("report of a process named like the application", "editor", home, reports,
            "SampleEditor_2026-01-02-101112_host.ips", "crashReports", true);
        // "Launcher" is one of the editor's known names and executables, but it is too common to
        // say whose a report is.
        row("report of any launcher", "editor", home, reports, "Launcher_2026-01-02-101112_host.ips",
            "crashReports", false);
        row("report of any launcher, dated after a hyphen", "editor", home, reports,
            "Launcher-2026-01-02-101112.ips", "crashReports", false);
        // A single-word executable that equals the bundle's name is distinctive enough for its
        // reports.
        row("report of a one-word process named like its bundle", "mpv", home, reports,
            "mpv_2026-01-02-101112_host.ips", "crashReports", true);

        // A one-part identifier begins its own files.
        row("one-part identifier with an extension", "digikam", home, "Preferences", "digikam.plist",
            "preferences", true);
        // The one-part identifier followed directly by the saved state extension.
        row("one-part identifier's saved state", "digikam", home, "Saved Application State",
            "digikam.savedState", "savedState", true);
        // More dotted parts after a one-part identifier make it another identifier, not the
        // application's.
        row("one-part identifier before more parts", "digikam", home, "Preferences", "digikam.other.plist",
            "preferences", false);
        // The one-part identifier must end at a boundary; a longer word that merely starts with it
        // does not match.
        row("one-part identifier inside a longer word", "digikam", home, "Preferences", "digikamx.plist",
            "preferences", false);
    }

    // Every row is judged three ways: with prepared identifiers, with identifiers built on demand,
    // and by the folder matcher. All three must agree.
    void namesAndPaths() {
        QFETCH(QString, app);
        QFETCH(QString, libraryPath);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(bool, accepted);
        // fromRawValue gives an empty result for an unknown type string, which the QVERIFY turns
        // into a failed row before it is dereferenced.
        const auto fileType = fromRawValue<FileType>(type);
        QVERIFY(fileType);
        QCOMPARE(matches(libraryPath + '/' + folder, name, *fileType, footprintOf(app)), accepted);
        // Built on demand, the identifiers decide alike; so does the search's matcher.
        const QString root = libraryPath + '/' + folder;
        // Without the identifiers argument, matchesLeftover builds them itself.
        QCOMPARE(matchesLeftover(name, root + '/' + name, root, *fileType, footprintOf(app)), accepted);
        QCOMPARE(folderMatcherAccepts(root, name, *fileType, footprintOf(app)), accepted);
    }

    // A vendor's part that is the application's name: the application's own vendor's items are taken,
    // another vendor's named like it only listed for the user to choose.
    void vendorsNamedLikeTheApplication_data() {
        // selected means taken outright, and false means only proposed for the user to choose.
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("selected");

        QTest::newRow("own vendor") << "openemu" << "Preferences" << "org.openemu.Atari800.plist" << true;
        QTest::newRow("vendor inside the application's") << "parcel" << "Caches" << "com.parcel.updater" << true;
        QTest::newRow("after the application's vendor")
            << "forge" << "Preferences" << "anvilworks.forge.x1.plist" << true;
        // Another vendor's identifier whose vendor part is the application's name.
        QTest::newRow("another vendor") << "courier" << "Preferences" << "org.courier.desktop.plist" << false;
        QTest::newRow("another vendor's cache") << "courier" << "Caches" << "org.courier.desktop" << false;
        QTest::newRow("another vendor's saved state")
            << "courier" << "Saved Application State" << "org.courier.desktop.savedState" << false;
        QTest::newRow("a third vendor") << "courier" << "Preferences" << "com.courier.shipping-tracker.plist"
                                        << false;
        // The application's own identifier stays selected even though its name is also another
        // vendor's word.
        QTest::newRow("own preferences") << "courier" << "Preferences" << "io.postbird.courier.plist" << true;
    }

    void vendorsNamedLikeTheApplication() {
        QFETCH(QString, app);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, selected);
        const AppRemovalFootprint footprint = footprintOf(app);
        const QString root = library() + '/' + folder;
        // One prepared set is shared by the matchers built in the loop below.
        const auto identifiers = std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(footprint));
        // Found either way; the rules alone and beside another application's claims judge alike.
        QVERIFY(matchesLeftover(name, root + '/' + name, root, FileType::caches, footprint));
        // The claims list holds the tool and the application's own footprint. The test still
        // expects alsoMatches to be empty, so its own footprint must not be reported as another
        // application's claim.
        const OtherApplicationClaims claims(footprint, OtherApplications{footprintOf("tool"), footprint});
        // The cast gives both list elements the same type, so the braced list can be deduced. The
        // loop then judges with no claims and with claims.
        for (const OtherApplicationClaims* beside : {static_cast<const OtherApplicationClaims*>(nullptr), &claims}) {
            LeftoverFolderMatcher matcher(root, FileType::caches, footprint, identifiers, beside);
            const LeftoverJudgement judgement = matcher.judge(name);
            // The verdict must be the same with and without the other applications' claims.
            QCOMPARE(judgement.verdict, selected ? LeftoverVerdict::selected : LeftoverVerdict::proposed);
            QVERIFY(judgement.alsoMatches.isEmpty());
        }
    }

    // Only the part of the path below the search folder counts, together with the entry's name.
    void onlyThePartBelowTheSearchFolderCounts() {
        const AppRemovalFootprint chrome = footprintOf("chrome");
        const QString support = "/Users/u/Library/Application Support";
        // The same entry judged from a folder above: its path below names the browser.
        QVERIFY(matchesLeftover("NativeMessagingHosts", support + "/Google/Chrome/NativeMessagingHosts",
                                support, FileType::applicationSupport, chrome));
        // Searched from the browser's own folder, the part below is just the entry's name, which
        // names nothing of the application.
        QVERIFY(!matchesLeftover("NativeMessagingHosts", support + "/Google/Chrome/NativeMessagingHosts",
                                 support + "/Google/Chrome", FileType::applicationSupport, chrome));
        // A path outside the folder given falls back to the name.
        QVERIFY(!matchesLeftover("x", "/Google/Chrome/x", "/elsewhere", FileType::caches, chrome));
    }

    // Checks that the search's matcher agrees with matchesLeftover on random names built from the
    // application's own pieces.
    void folderMatcherAgreesWithTheRules() {
        // Names made of pieces of the application's names and identifiers, in changed case and joined in
        // changed ways, so that each rule is met, nearly met and missed.
        QRandomGenerator random(18);
        // The empty join glues pieces together, and "~" is a separator that none of the variants
        // uses.
        const QStringList joins{"", ".", "-", "_", " ", "~"};
        // Noise includes a word beyond ASCII and words in capitals, so case and accent folding are
        // exercised.
        const QStringList noise{"Other", "data", "ZZ", "x1", "Helper", "SUPPORT", "Caf\u00e9", "v2"};
        const QStringList folders{"Preferences",
                                  "Caches",
                                  "Application Scripts",
                                  "Containers",
                                  "Group Containers",
                                  "LaunchAgents",
                                  "Application Support/Google/Chrome/NativeMessagingHosts"};
        const QString lib = library();
        // Only fixtures with distinctive names are used, so the generated names give both outcomes
        // often enough.
        for (const char* app : {"tool", "chrome", "photo", "library", "electro"}) {
            const AppRemovalFootprint footprint = footprintOf(app);
            const auto identifiers =
                std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(footprint));
            // Pieces are the whole identifiers, the match tokens, the noise and each dotted part
            // of every bundle identifier.
            QStringList pieces = footprint.allIdentifiers() + footprint.matchTokens + noise;
            for (const QString& id : footprint.bundleIdentifiers)
                pieces += id.split('.');
            for (const QString& folder : folders) {
                const QString root = lib + '/' + folder;
                // Agent and manifest folders use the helper type, so their paths take the helper
                // rules; every other folder is judged as caches.
                const FileType type = folder.contains("Agents") || folder.contains("Hosts")
                                          ? FileType::helper
                                          : FileType::caches;
                LeftoverFolderMatcher matcher(root, type, footprint, identifiers);
                int accepted = 0, rejected = 0;
                // 600 names are tried for each folder of each application.
                for (int i = 0; i < 600; ++i) {
                    QString name;
                    // Each name has one to three pieces.
                    for (int count = 1 + random.bounded(3); count > 0; --count) {
                        QString piece = pieces.at(random.bounded(pieces.size()));
                        // About a third of the pieces are changed to all capitals or all
                        // lowercase.
                        if (random.bounded(3) == 0)
                            piece = random.bounded(2) ? piece.toUpper() : piece.toLower();
                        // A join is placed only between pieces, never at the front of the name.
                        name += (name.isEmpty() ? QString() : joins.at(random.bounded(joins.size()))) + piece;
                    }
                    // About a quarter of the names get a .plist or .json extension.
                    if (random.bounded(4) == 0)
                        name += random.bounded(2) ? ".plist" : ".json";
                    // The expected verdict uses the very identifiers the matcher holds, so any
                    // difference comes from the matcher's own path.
                    const bool expected = matchesLeftover(name, root + '/' + name, root, type, footprint,
                                                          &identifiers->identifiers());
                    // On failure the message shows the full path that the two judged differently.
                    QVERIFY2(matcher.matches(name) == expected, qPrintable(root + '/' + name));
                    ++(expected ? accepted : rejected);
                }
                // The names meet the rules and miss them.
                QVERIFY(accepted > 50 && rejected > 50);
            }
        }
        // The root folder, where a name is not the path below the folder, and a name beyond ASCII.
        const AppRemovalFootprint chrome = footprintOf("chrome");
        const auto identifiers =
            std::make_shared<const PreparedMatchIdentifiers>(makeMatchIdentifiers(chrome));
        // At the root folder, root + '/' + name gives "//Google Chrome", and the matcher must
        // still judge as matchesLeftover does on that path.
        LeftoverFolderMatcher atRoot("/", FileType::caches, chrome, identifiers);
        QCOMPARE(atRoot.matches("Google Chrome"),
                 matchesLeftover("Google Chrome", "//Google Chrome", "/", FileType::caches, chrome));
        LeftoverFolderMatcher caches(lib + "/Caches", FileType::caches, chrome, identifiers);
        // The ö is folded to o and the name then matches the browser's name.
        QVERIFY(caches.matches(QString::fromUtf8("G\u00f6ogle Chrome")));
        // A noise word beyond ASCII must not match.
        QVERIFY(!caches.matches(QString::fromUtf8("Caf\u00e9")));
    }

    // Every row is judged against the tool fixture, with the contents written to a real file
    // first.
    void registrationContents_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("accepted");

        // The label is unrelated, but the program lies inside the tool's bundle, which alone makes
        // the agent the tool's.
        const QVariantMap intoBundle{{"Label", "org.unrelated"},
                                     {"ProgramArguments", QVariantList{toolExecutable}}};
        // The manifest's host path lies inside the tool's bundle.
        const QByteArray manifest =
            "{\"name\": \"org.unrelated\", \"path\": \"" + toolBundle.toUtf8() + "/host\"}";
        const auto row = [](const char* label, const char* folder, const char* name,
                            const QByteArray& contents, const char* type, bool accepted) {
            QTest::newRow(label) << folder << name << contents << type << accepted;
        };
        row("agent pointing into the bundle", "LaunchAgents", "org.unrelated.plist", plist(intoBundle),
            "helper", true);
        // A binary plist named with no extension is still read, because the LaunchAgents folder
        // and the helper type are enough.
        row("binary agent pointing into the bundle", "LaunchAgents", "x", plist(intoBundle, true), "helper",
            true);
        row("agent labelled with the identifier", "LaunchAgents", "agent.plist",
            plist(QVariantMap{{"Label", "com.example.CoolTool.updater"}}), "helper", true);
        // A label holding two of the tool's tokens counts, while the next row, with one token,
        // does not.
        row("agent with two tokens", "LaunchAgents", "agent.plist",
            plist(QVariantMap{{"Label", "org.cool.tool"}}), "helper", true);
        row("agent with one token", "LaunchAgents", "agent.plist",
            plist(QVariantMap{{"Label", "org.cool.thing"}}), "helper", false);
        // A top level that is not a dictionary is refused, even though it names the executable.
        row("agent whose top level is an array", "LaunchAgents", "agent.plist",
            plist(QVariantList{toolExecutable}), "helper", false);
        row("unparsable agent", "LaunchAgents", "agent.plist", "<plist><dict><key>", "helper", false);
        // The contents cannot be parsed, but the name alone takes the entry.
        row("unparsable agent named after the app", "LaunchAgents", "com.example.CoolTool.plist", "garbage",
            "helper", true);
        // A chain 100000 arrays deep, and below it a tree that doubles 40 times; both must be
        // refused rather than followed.
        row("deeply nested agent", "LaunchAgents", "agent.plist", nestedBinary(100000, 1), "helper", false);
        row("agent expanding to millions of nodes", "LaunchAgents", "agent.plist", nestedBinary(40, 2),
            "helper", false);
        // The padding alone has maximumRegistrationFileSize characters, so the written file is
        // larger than the limit.
        QVariantMap huge = intoBundle;
        huge.insert("Padding", QString(int(maximumRegistrationFileSize), 'x'));
        row("oversized agent", "LaunchAgents", "agent.plist", plist(huge), "helper", false);
        // Contents are read only for the helper type, so the same agent counts for nothing as
        // caches.
        row("agent contents outside helper folders", "LaunchAgents", "agent.plist", plist(intoBundle),
            "caches", false);
        // A plist outside a LaunchAgents folder is not treated as an agent.
        row("plist in sapi", "sapi", "agent.plist", plist(intoBundle), "helper", false);

        const char* hosts = "Application Support/Google/Chrome/NativeMessagingHosts";
        row("manifest holding the bundle path", hosts, "org.unrelated.json", manifest, "helper", true);
        // The .JSON extension is recognized in capitals.
        row("manifest with extension in capitals", hosts, "ORG.UNRELATED.JSON", manifest, "helper", true);
        row("unparsable manifest named after the app", hosts, "com.example.cooltool.chrome.json", "not json",
            "helper", true);
        // The program decides whose a registration is; other keys say nothing.
        const QByteArray elsewhere =
            plist(QVariantMap{{"Label", "com.example.CoolTool.sync"}, {"Program", "/usr/local/bin/sync"}});
        // Named after the tool but running a program outside its bundle: the program overrides the
        // name, so even an exactly matching name in the next row is refused.
        row("agent named after the app running another program", "LaunchAgents",
            "com.example.CoolTool.sync.plist", elsewhere, "helper", false);
        row("agent named exactly after the app", "LaunchAgents", "com.example.CoolTool.plist", elsewhere,
            "helper", false);
        // The program's path climbs out of the bundle with "..", so a plain prefix compare on the
        // raw path would be fooled.
        row("agent whose program climbs out of the bundle", "LaunchAgents", "org.unrelated.plist",
            plist(QVariantMap{{"Program", QString(toolBundle + "/../Other.app/Contents/MacOS/x")}}), "helper",
            false);
        // Only the host path counts; a description naming the tool and its bundle says nothing.
        row("manifest whose description names the app", hosts, "org.unrelated.json",
            "{\"name\": \"org.unrelated\", \"description\": \"For Cool Tool Pro and " + toolBundle.toUtf8() +
                "\", \"path\": \"/usr/local/bin/host\"}",
            "helper", false);
        row("manifest named after the app for another program", hosts, "com.example.cooltool.chrome.json",
            "{\"name\": \"x\", \"path\": \"/usr/local/bin/host\"}", "helper", false);
        // As with agents, a top level that is not an object is refused.
        row("manifest whose top level is an array", hosts, "org.unrelated.json",
            "[\"" + toolBundle.toUtf8() + "/host\"]", "helper", false);
        row("unparsable manifest", hosts, "org.unrelated.json", "{\"path\": ", "helper", false);
        row("deeply nested manifest", hosts, "org.unrelated.json", deepJson(100000), "helper", false);
        // The same contents in a .txt file are not read as a manifest.
        row("manifest that is not json", hosts, "org.unrelated.txt", manifest, "helper", false);
        // Manifest contents are read only for the helper type.
        row("manifest outside helper folders", "Application Support/Tool/NativeMessagingHosts",
            "org.unrelated.json", manifest, "applicationSupport", false);
    }

    // Another application's files, named or written with a short name or identifier, or with a name
    // inside a longer word; each application's own leftovers are still found.
    void othersFilesAreNotClaimed_data() {
        // Rows of many applications, each judged in a real folder under the scratch Library.
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("accepted");

        // The label is a QByteArray so the loop below can build prefixed labels.
        const auto row = [](const QByteArray& label, const char* app, const char* folder, const char* name,
                            const QByteArray& contents, bool accepted) {
            QTest::newRow(label.constData()) << app << folder << name << contents << accepted;
        };
        const char* chrome = "Application Support/Google/Chrome/NativeMessagingHosts";
        const char* mozilla = "Application Support/Mozilla/NativeMessagingHosts";
        // Other vendors' manifests and agents whose names or paths hold the short names "go",
        // "com", "c" or "mpv".
        const QByteArray drive = R"({"name": "com.google.drive.nativeproxy",
            "path": "/Applications/Google Drive.app/Contents/MacOS/native-proxy"})";
        const QByteArray golang = R"({"name": "org.golang.tool", "path": "/usr/local/go/bin/go-host"})";
        // "go" occurs inside the other vendors' identifiers and paths, but only as part of longer
        // words.
        row("go: drive manifest", "go", chrome, "com.google.drive.nativeproxy.json", drive, false);
        row("go: golang manifest", "go", mozilla, "org.golang.tool.json", golang, false);
        // An empty contents value means no file is written, so these rows are judged by name
        // alone.
        row("go: own preferences", "go", "Preferences", "com.example.Go.plist", {}, true);
        row("go: own support folder", "go", "Application Support", "Go", {}, true);
        // "{}" is not null, so this manifest is written to disk; it has no path, and the name
        // alone takes it.
        row("go: own manifest", "go", chrome, "com.example.go.json", "{}", true);

        const QByteArray keystone = plist(QVariantMap{
            {"Label", "com.google.keystone.agent"},
            {"ProgramArguments", QVariantList{"/Users/u/Library/Google/GoogleSoftwareUpdate/ksagent"}}});
        const QByteArray telecom = plist(
            QVariantMap{{"Label", "org.example.telecom-sync"}, {"Program", "/usr/local/bin/telecom-sync"}});
        const QByteArray onePassword =
            R"({"name": "com.1password.1password", "path": "/Applications/1Password.app/Contents/MacOS/bh"})";
        // Applications whose identifier is "com", "c" or ".": none of the other vendors' entries
        // may be taken by these.
        for (const char* app : {"com", "c", "dot"}) {
            const QByteArray prefix = QByteArray(app) + ": ";
            row(prefix + "preferences", app, "Preferences", "com.google.Chrome.plist", {}, false);
            row(prefix + "caches", app, "Caches", "com.apple.Safari", {}, false);
            row(prefix + "support", app, "Application Support", "com.example.Other", {}, false);
            // "c" occurs as a whole dotted part of this name, but that is not enough.
            row(prefix + "storages", app, "HTTPStorages", "c.d.e", {}, false);
            row(prefix + "keystone agent", app, "LaunchAgents", "com.google.keystone.agent.plist", keystone,
                false);
            row(prefix + "telecom agent", app, "LaunchAgents", "org.example.telecom-sync.plist", telecom,
                false);
            row(prefix + "1password manifest", app, chrome, "com.1password.1password.json", onePassword,
                false);
        }
        // A one-part identifier is still taken when a container is named with exactly it.
        row("com: own container, exactly", "com", "Containers", "com", {}, true);
        row("com: own support folder", "com", "Application Support", "Comet Viewer", {}, true);
        row("c: own container, exactly", "c", "Containers", "c", {}, true);
        row("dot: own support folder", "dot", "Application Support", "Dot Matrix", {}, true);

        // "mpv" occurs inside the host's name and path, but only as part of a longer word.
        const QByteArray ff2mpv = R"({"name": "ff2mpv", "path": "/usr/local/bin/ff2mpv.py"})";
        row("mpv: ff2mpv in chrome", "mpv", chrome, "ff2mpv.json", ff2mpv, false);
        row("mpv: ff2mpv in mozilla", "mpv", mozilla, "ff2mpv.json", ff2mpv, false);
        row("mpv: own preferences", "mpv", "Preferences", "io.mpv.plist", {}, true);
        row("mpv: own cache", "mpv", "Caches", "io.mpv", {}, true);
        row("mpv: own support folder", "mpv", "Application Support", "mpv", {}, true);
        row("mpv: own manifest", "mpv", mozilla, "io.mpv.host.json", "{}", true);

        // A longer identifier that begins with the application's.
        row("tool: identifier inside a longer word", "tool", "Preferences", "com.example.cooltoolbox.data",
            {}, false);
        // The same longer-word rule holds for an agent's label read from its contents.
        row("tool: agent labelled with a longer identifier", "tool", "LaunchAgents", "x.plist",
            plist(QVariantMap{{"Label", "com.example.CoolToolbox"}}), false);
        // A whole dotted word after the identifier keeps the match, unlike the longer word above.
        row("tool: identifier followed by a word", "tool", "Preferences", "com.example.CoolTool.extra.plist",
            {}, true);
    }

    // Writes the contents, if any, then has both entry points judge the entry.
    void othersFilesAreNotClaimed() {
        QFETCH(QString, app);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(bool, accepted);
        const QString root = library() + '/' + folder;
        // Types are picked by folder as in the random test: helper for agent and manifest folders,
        // caches otherwise.
        const FileType type = folder.contains("LaunchAgents") || folder.contains("NativeMessagingHosts")
                                  ? FileType::helper
                                  : FileType::caches;
        // isNull separates rows with no contents ({}) from rows with contents, including "{}".
        if (!contents.isNull())
            testsupport::writeFile(root + '/' + name, contents);
        QCOMPARE(matches(root, name, type, footprintOf(app)), accepted);
        QCOMPARE(folderMatcherAccepts(root, name, type, footprintOf(app)), accepted);
        // The file is removed, so rows that reuse the same folder and name start clean.
        if (!contents.isNull())
            QVERIFY(QFile::remove(root + '/' + name));
    }

    // Judges the tool fixture against the registration rows' contents on disk.
    void registrationContents() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, type);
        QFETCH(bool, accepted);
        const QString root = library() + '/' + folder;
        testsupport::writeFile(root + '/' + name, contents);
        QCOMPARE(matches(root, name, *fromRawValue<FileType>(type), footprintOf("tool")), accepted);
        QCOMPARE(folderMatcherAccepts(root, name, *fromRawValue<FileType>(type), footprintOf("tool")),
                 accepted);
        // Removing the file keeps later rows and tests from reading it.
        QVERIFY(QFile::remove(root + '/' + name));
    }

    // Entries that are not plain files must be refused without reading them.
    void entriesThatAreNotFilesAreNotRead() {
        const QString agents = library() + "/LaunchAgents";
        const QString hosts = library() + "/Application Support/Mozilla/NativeMessagingHosts";
        // A folder named like an agent file.
        testsupport::makeFolder(agents + "/org.unrelated.d");
        testsupport::makeFolder(hosts);
        // Opening a pipe would block the search for good.
        QCOMPARE(::mkfifo(QFile::encodeName(agents + "/org.unrelated.pipe").constData(), 0644), 0);
        QCOMPARE(::mkfifo(QFile::encodeName(hosts + "/org.unrelated.json").constData(), 0644), 0);
        const AppRemovalFootprint tool = footprintOf("tool");
        QVERIFY(!matches(agents, "org.unrelated.d", FileType::helper, tool));
        QVERIFY(!matches(agents, "org.unrelated.pipe", FileType::helper, tool));
        QVERIFY(!matches(hosts, "org.unrelated.json", FileType::helper, tool));
        // A missing file in an agent folder is refused, not treated as matching.
        QVERIFY(!matches(agents, "missing.plist", FileType::helper, tool));
        // A symbolic link is not read through, neither as the entry nor above it.
        const QVariantMap intoBundle{{"Program", toolExecutable}};
        // First confirms that the real file is taken when reached directly, so the refusals below
        // come from the links alone.
        const QString realAgents = m_dir.path() + "/real/LaunchAgents";
        testsupport::writeFile(realAgents + "/org.real.plist", plist(intoBundle));
        QVERIFY(matches(realAgents, "org.real.plist", FileType::helper, tool));
        // A link to the agent file, placed inside the agent folder.
        QVERIFY(QFile::link(realAgents + "/org.real.plist", agents + "/org.link.plist"));
        QVERIFY(!matches(agents, "org.link.plist", FileType::helper, tool));
        // A link to a folder above the agent folder, so the link sits in the entry's path rather
        // than at the entry.
        QVERIFY(QFile::link(m_dir.path() + "/real", m_dir.path() + "/linked"));
        QVERIFY(!matches(m_dir.path() + "/linked/LaunchAgents", "org.real.plist", FileType::helper, tool));
    }

    // An agent that cannot be read is refused only when its name says nothing; a matching name
    // still takes it.
    void unreadableAgentFailsOnlyTheContentTest() {
        const QString agents = m_dir.path() + "/locked/Library/LaunchAgents";
        const QVariantMap intoBundle{{"Program", toolExecutable}};
        testsupport::writeFile(agents + "/org.unrelated.plist", plist(intoBundle));
        testsupport::writeFile(agents + "/com.example.CoolTool.agent.plist", plist(intoBundle));
        testsupport::openToEveryone(agents);
        // Each file is limited to owner read and write, so only its owner can read it.
        for (const char* name : {"org.unrelated.plist", "com.example.CoolTool.agent.plist"})
            QVERIFY(
                QFile::setPermissions(agents + '/' + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // When running as root, both files are explicitly owned by uid 0 and gid 0.
        if (geteuid() == 0) {
            for (const char* name : {"org.unrelated.plist", "com.example.CoolTool.agent.plist"})
                QCOMPARE(::chown(QFile::encodeName(agents + '/' + name).constData(), 0, 0), 0);
        }
        // The closure runs unprivileged and reports its two verdicts as characters, in the order
        // "org.unrelated.plist" then "com.example.CoolTool.agent.plist".
        const auto verdicts = testsupport::runUnprivileged([&] {
            const AppRemovalFootprint tool = footprintOf("tool");
            QByteArray result;
            result += matches(agents, "org.unrelated.plist", FileType::helper, tool) ? '1' : '0';
            result += matches(agents, "com.example.CoolTool.agent.plist", FileType::helper, tool) ? '1' : '0';
            return result;
        });
        QVERIFY(verdicts);
        // "01": the unrelated name needs its unreadable contents and is refused, while the tool's
        // name takes its agent without reading it.
        QCOMPARE(*verdicts, QByteArray("01"));
    }
};

BV_TEST_MAIN(LeftoverMatchingTest)
#include "tst_LeftoverMatching.moc"
