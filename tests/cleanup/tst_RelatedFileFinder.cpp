/*
 * Builds throwaway Library trees in a temporary folder and runs RelatedFileFinder's coroutine
 * search over them until it ends, using QCoro::waitFor. It then compares the paths found, their
 * kinds, sizes, selection and progress reports against fixed expectations. toolApp supplies the
 * fixture for single-application searches over a custom table of roots. listedFootprint supplies
 * fixtures for searches beside other listed applications, whose claims decide whether an item is
 * selected, proposed or dropped. ProgressLog records every progress call, and PoolGate holds the
 * background pool's only thread so a search can be paused after it starts. init and cleanup give
 * each test a fresh SizeCalculator and an empty Library, so tests share no sizes or files.
 */
#include "TestSupport.h"

#include "XmlPropertyList.h"
#include "cleanup/RelatedFileFinder.h"
#include "model/OtherApplicationClaims.h"
#include "model/SizeCalculator.h"
#include "model/StandardizedPath.h"
#include "platform/BackgroundPool.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <fcntl.h>

namespace {

// Bundle path shared by toolApp and by the launch agent and host manifest that point into it; an
// item that runs a program inside this bundle is expected to count as the tool's.
const QString toolBundle = QStringLiteral("/Applications/Cool Tool Pro.app");

// Fills every footprint list. matchTokens is built from the same raw lists, so the name,
// identifier, group and executable all take part in matching.
InstalledApp toolApp() {
    const QStringList names{"Cool Tool Pro"}, ids{"com.example.CoolTool"},
        groups{"group.com.example.cooltool"}, executables{"CoolTool"};
    InstalledApp app;
    app.id = toolBundle;
    app.name = "Cool Tool Pro";
    app.bundleID = "com.example.CoolTool";
    app.path = QUrl::fromLocalFile(toolBundle);
    // edit() returns a writable reference to the footprint held by the record, so the assignments
    // below change the record that is returned.
    AppRemovalFootprint& footprint = app.removalFootprint.edit();
    footprint.appBundlePath = toolBundle;
    footprint.knownNames = names;
    footprint.bundleIdentifiers = ids;
    footprint.appGroupIdentifiers = groups;
    footprint.executableNames = executables;
    footprint.matchTokens = AppRemovalFootprint::makeMatchTokens(names, ids, groups, executables);
    return app;
}

// Keeps every progress report of a search in call order. The callback captures this, so the log
// must outlive any search it is handed to.
struct ProgressLog {
    QList<double> fractions;
    QStringList texts;
    bool onMainThread = true;

    RelatedFileFinder::Progress callback() {
        return [this](double fraction, const QString& text) {
            fractions.append(fraction);
            texts.append(text);
            // Once any report arrives on another thread this stays false, so true at the end means
            // every report ran on the application's thread.
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        };
    }
};

// Standardized paths in the records' own order, so comparisons against it also check how the
// finder ordered its results.
QStringList pathsOf(const QList<RelatedFile>& files) {
    QStringList paths;
    for (const RelatedFile& file : files)
        paths.append(standardizedPath(file.url));
    return paths;
}

// Sorts a copy, for comparisons where only membership counts.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Holds the only thread of the background pool until released, so a search's children wait in its queue.
class PoolGate {
public:
    // Shrinks the pool to one thread, then fills it with a task that blocks on m_open. Waiting on
    // m_started ensures the blocker holds the thread before the constructor returns; otherwise a
    // search started next could take the thread first and run unpaused.
    PoolGate() {
        m_previous = backgroundPool()->maxThreadCount();
        backgroundPool()->setMaxThreadCount(1);
        backgroundPool()->start([this] {
            m_started.release();
            m_open.acquire();
        });
        m_started.acquire();
    }
    // Releases the blocker before restoring the old thread count, so a test that returns early
    // never leaves the pool's thread stuck.
    ~PoolGate() {
        open();
        backgroundPool()->setMaxThreadCount(m_previous);
    }
    // m_opened makes this release at most once, even when a test calls open() and the destructor
    // calls it again; a second release would leave a stray permit behind.
    void open() {
        if (!m_opened)
            m_open.release();
        m_opened = true;
    }

private:
    QSemaphore m_started, m_open;
    // Thread count in force before the gate, put back by the destructor.
    int m_previous = 0;
    bool m_opened = false;
};

// Applications that share a vendor's identifier, a name word or a build system's helpers with another.
AppRemovalFootprint listedFootprint(const QString& key) {
    // Fills the footprint in field order. The stored lists are normalized, while the match tokens
    // are made from the raw lists, and the two empty braces leave those fields at their defaults.
    const auto make = [](const QString& bundle, const QStringList& names, const QStringList& ids,
                         const QStringList& groups, const QStringList& executables) {
        return AppRemovalFootprint{bundle,
                                   AppRemovalFootprint::normalizeStrings(names),
                                   AppRemovalFootprint::normalizeStrings(ids),
                                   AppRemovalFootprint::normalizeStrings(groups),
                                   AppRemovalFootprint::normalizeStrings(executables),
                                   {},
                                   {},
                                   AppRemovalFootprint::makeMatchTokens(names, ids, groups, executables)};
    };
    // Gives a sample application three nested identifiers and the helper words as extra names and
    // executables. For example, com.example.tool000 also yields com.example.tool000.Share, .Widget
    // and .Launcher, so sample applications overlap on these words.
    const auto sampleApp = [&](const QString& name, const QString& id, const QStringList& groups,
                               const QString& executable) {
        QStringList ids{id};
        for (const char* nested : {".Share", ".Widget", ".Launcher"})
            ids.append(id + QLatin1String(nested));
        return make("/Applications/" + name + ".app", {name, "Share", "Widget", "Launcher"}, ids, groups,
                    {executable, "Share", "Widget", "Launcher"});
    };
    if (key == "eventviewer")
        return make("/Applications/Karabiner-EventViewer.app", {"Karabiner-EventViewer"},
                    {"org.pqrs.Karabiner-EventViewer"}, {}, {"Karabiner-EventViewer"});
    if (key == "elements")
        return make("/Applications/Karabiner-Elements.app", {"Karabiner-Elements"},
                    {"org.pqrs.Karabiner-Elements.Settings"}, {}, {"Karabiner-Elements"});
    if (key == "autoupdate")
        return make("/Applications/Autoupdate.app", {"Autoupdate"},
                    {"org.sparkle-project.Sparkle.Autoupdate"}, {}, {"Autoupdate"});
    if (key == "updater")
        return make("/Applications/Updater.app", {"Updater"}, {"org.sparkle-project.Sparkle.Updater"}, {},
                    {"Updater"});
    if (key == "tool000" || key == "tool001") {
        // The last three characters give the number: "tool001" yields bundle "Sample Tool 001",
        // identifier com.example.tool001 and groups group.com.example.tool001 and TEAM001.shared.
        const QString number = key.right(3);
        return sampleApp("Sample Tool " + number, "com.example.tool" + number,
                         {"group.com.example.tool" + number, "TEAM" + number + ".shared"}, "SampleTool");
    }
    if (key == "editor")
        return sampleApp("Sample Editor", "com.example.SampleEditor",
                         {"group.com.example.SampleEditor", "ABCDE12345.com.example.SampleEditor"},
                         "SampleEditor");
    // Families of real applications: a vendor's word in every identifier, a name that is a word of
    // another's identifier, names run into versions and helpers, one-word names.
    static const QHash<QString, QStringList> apps{
        {"protonmail", {"Proton Mail", "ch.protonmail.desktop", "Proton Mail"}},
        {"bridge", {"Proton Mail Bridge", "com.protonmail.bridge", "Proton Mail Bridge"}},
        {"chrome", {"Google Chrome", "com.google.Chrome", "Google Chrome"}},
        {"firefox", {"Firefox", "org.mozilla.firefox", "firefox"}},
        {"converter", {"Apple Music Converter", "com.example.AppleMusicConverter", "Apple Music Converter"}},
        {"music", {"Music", "com.apple.Music", "Music"}},
        {"gateway", {"JetBrains Gateway", "com.jetbrains.gateway", "gateway"}},
        {"idea", {"IntelliJ IDEA", "com.jetbrains.intellij", "idea"}},
        {"pycharm", {"PyCharm", "com.jetbrains.pycharm", "pycharm"}},
        {"evernote", {"Evernote", "com.evernote.Evernote", "Evernote"}},
        {"myapp", {"MyApp", "com.company.MyApp", "MyApp"}},
        {"app2", {"app2", "com.example.app2", "app2"}},
        {"archivist", {"Archivist", "com.example.archivist", "Archivist"}},
        {"quill", {"Quill", "com.example.quill", "Quill"}},
        {"lumen", {"Lumen Photo", "com.example.lumenphoto", "LumenPhoto"}},
        {"arabic", {"ArabicPhoto", "com.example.arabicphoto", "ArabicPhoto"}},
        {"mpv", {"mpv", "io.mpv", "mpv"}},
    };
    // Each entry holds name, identifier and executable in that order. The bundle is the folder
    // plus name plus ".app", and the footprint gets just these three strings and no groups.
    if (const auto app = apps.find(key); app != apps.end()) {
        // Only the "music" key lives in the system's applications folder; every other entry goes
        // to /Applications.
        const QString folder = key == "music" ? "/System/Applications/" : "/Applications/";
        return make(folder + app->at(0) + ".app", {app->at(0)}, {app->at(1)}, {}, {app->at(2)});
    }
    // An unknown key stops the whole run at once, rather than yielding an empty footprint that
    // would match nothing and let a test pass.
    qFatal("unknown fixture application");
}

} // namespace

// Each private slot is one test. The fixture home is m_dir, which lives as long as the object, and
// its Library is the only tree the searches normally look at.
class RelatedFileFinderTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Size service handed to every finder; init replaces it before each test so that no measured
    // size carries over.
    std::shared_ptr<SizeCalculator> m_calculator;

    // Library folder of the fixture home; it exists only once a test writes into it.
    QString library() const { return m_dir.path() + "/Library"; }
    // Always set here; tests that mean "no granted Library" pass std::nullopt themselves.
    std::optional<QUrl> libraryURL() const { return QUrl::fromLocalFile(library()); }

    // Searches for toolApp over the given roots and returns once the search completes. Without a
    // log it passes an empty Progress, and the cancellation flag defaults to empty.
    QList<RelatedFile> search(const LeftoverSearchPaths& paths, const std::optional<QUrl>& libraryURL,
                              ProgressLog* log = nullptr,
                              RelatedFileFinder::CancellationFlag cancellation = {}) {
        // The finder lives only for this call. waitFor runs the event loop until the coroutine
        // finishes, which lets progress reports queued for the main thread be delivered.
        RelatedFileFinder finder(m_calculator, paths);
        return QCoro::waitFor(finder.findRelatedFiles(toolApp(), libraryURL,
                                                      log ? log->callback() : RelatedFileFinder::Progress{},
                                                      std::move(cancellation)));
    }

    // Searches for the fixture application app beside the listed ones and compares what is found, by
    // path below the Library, selected and unselected; an unselected path is followed by the names it
    // also matches when withNames is set.
    void compareSearchBeside(const QString& app, const QStringList& listed, const QStringList& selected,
                             const QStringList& proposed, bool withNames) {
        // Footprints of the other listed applications, built from their fixture keys.
        OtherApplications others;
        for (const QString& key : listed)
            others.append(listedFootprint(key));
        // No table is passed, so the default table decides which Library folders are searched.
        RelatedFileFinder finder(m_calculator);
        // The list holds the application itself too, as the window's list does.
        others.append(listedFootprint(app));
        // The index is built once from the full list and handed to the search as a shared
        // read-only object.
        const QList<RelatedFile> files = QCoro::waitFor(finder.findRelatedFiles(
            listedFootprint(app), libraryURL(), {}, {}, std::make_shared<const OtherApplicationsIndex>(others)));
        QStringList selectedPaths, proposedPaths;
        for (const RelatedFile& file : files) {
            // mid drops the Library path and its slash, so "<lib>/Caches/x" becomes "Caches/x",
            // the form the expectations use.
            const QString path = standardizedPath(file.url).mid(library().size() + 1);
            // An item left unselected says whose else it may be.
            QCOMPARE(file.isSelected, file.alsoMatches.isEmpty());
            if (file.isSelected)
                selectedPaths.append(path);
            else
                proposedPaths.append(withNames ? path + ": " + file.alsoMatches.join(", ") : path);
        }
        // Both sides are sorted because only which items land in each group is checked, not their
        // order.
        QCOMPARE(sorted(selectedPaths), sorted(selected));
        QCOMPARE(sorted(proposedPaths), sorted(proposed));
    }

    // Preferences, caches, a launch agent, a support folder with a manifest inside, and things that
    // must not be found.
    void buildLibrary(const QString& lib) {
        // Sizes differ per item so that a wrong size on a record shows up: the preference is 5000
        // bytes and the identifier-named cache folder holds 20000.
        testsupport::writeFile(lib + "/Preferences/com.example.CoolTool.plist", QByteArray(5000, 'p'));
        testsupport::writeFile(lib + "/Preferences/com.other.plist", QByteArray(100, 'o'));
        testsupport::writeFile(lib + "/Caches/com.example.CoolTool/data", QByteArray(20000, 'c'));
        testsupport::writeFile(lib + "/Caches/Cool Tool Pro/more", QByteArray(3000, 'c'));
        // Hidden entries: one carries the tool's identifier after the dot, yet neither is expected
        // in the results.
        testsupport::writeFile(lib + "/Caches/.com.example.CoolTool", QByteArray(100, 'h'));
        testsupport::writeFile(lib + "/Caches/.DS_Store", QByteArray(100, 'h'));
        // An unrelated entry beside matching ones: a folder is never taken whole.
        testsupport::writeFile(lib + "/Caches/Other", QByteArray(100, 'x'));
        // The label names nothing of the tool, but Program runs inside its bundle; the agent is
        // expected to be found through what it runs.
        testsupport::writeFile(lib + "/LaunchAgents/org.unrelated.plist",
                               testsupport::xmlPropertyList(QVariantMap{
                                   {"Program", QString(toolBundle + "/Contents/MacOS/CoolTool")}}));
        // An agent that runs another bundle, which must not be found.
        testsupport::writeFile(
            lib + "/LaunchAgents/org.other.plist",
            testsupport::xmlPropertyList(QVariantMap{{"Program", "/Applications/Other.app"}}));
        // Another vendor's agent that no reader can read (an empty reference once ended every search).
        testsupport::writeFile(
            lib + "/LaunchAgents/org.vendor.broken.plist",
            "<plist version=\"1.0\"><dict><key>Program</key><string>&;</string></dict></plist>");
        // A manifest inside the tool's support folder pointing into the bundle; it is also reached
        // through a helper root, but it is expected to be dropped as nested under the support
        // folder.
        testsupport::writeFile(
            lib + "/Application Support/Cool Tool Pro/NativeMessagingHosts/org.unrelated.json",
            "{\"path\": \"" + toolBundle.toUtf8() + "/host\"}");
        // Logs exists but is empty. Cookies is a plain file where the table expects a folder, so
        // it yields no root.
        testsupport::makeFolder(lib + "/Logs");
        testsupport::writeFile(lib + "/Cookies", "not a folder");
    }

    // Seven kinds of roots. Caches is listed twice through paths that resolve to one folder, Saved
    // Application State is never created, and the second helper root lies inside the tool's own
    // support folder.
    static LeftoverSearchPaths fixturePaths() {
        return {
            {FileType::applicationSupport, {"~/Library/Application Support"}},
            {FileType::preferences, {"~/Library/Preferences"}},
            {FileType::caches, {"~/Library/Caches", "~/Library/../Library/Caches"}},
            {FileType::logs, {"~/Library/Logs"}},
            {FileType::cookies, {"~/Library/Cookies"}},
            {FileType::savedState, {"~/Library/Saved Application State"}},
            {FileType::helper,
             {"~/Library/LaunchAgents", "~/Library/Application Support/Cool Tool Pro/NativeMessagingHosts"}},
        };
    }

private Q_SLOTS:
    // A fresh calculator per test, so sizes stored by one test cannot answer another.
    void init() { m_calculator = std::make_shared<SizeCalculator>(); }

    void defaultTable() {
        const LeftoverSearchPaths& table = defaultLeftoverSearchPaths();
        // Ten kinds, and none for the application bundle itself, which is not a leftover.
        QCOMPARE(table.size(), 10);
        QVERIFY(!table.contains(FileType::application));
        QCOMPARE(table.value(FileType::applicationSupport),
                 (QStringList{"~/Library/Application Support", "~/Library/Application Scripts",
                              "~/Library/HTTPStorages"}));
        QCOMPARE(table.value(FileType::crashReports), QStringList{"~/Library/Logs/DiagnosticReports"});
        QCOMPARE(table.value(FileType::groupContainers), QStringList{"~/Library/Group Containers"});
        QCOMPARE(table.value(FileType::savedState), QStringList{"~/Library/Saved Application State"});
        const QString hosts = "/NativeMessagingHosts";
        QStringList helper{"~/Library/LaunchAgents"};
        // Sixteen browser data folders, each contributing its NativeMessagingHosts subfolder, in
        // this exact order after LaunchAgents; sapi comes last.
        for (const char* browser :
             {"BraveSoftware/Brave-Browser", "BraveSoftware/Brave-Browser-Beta",
              "BraveSoftware/Brave-Browser-Nightly", "Chromium", "Google/Chrome", "Google/Chrome Beta",
              "Google/Chrome Canary", "Microsoft Edge", "Microsoft Edge Beta", "Microsoft Edge Dev",
              "Microsoft Edge Canary", "Mozilla", "Opera", "Opera GX Stable", "Vivaldi", "Vivaldi Snapshot"})
            helper.append("~/Library/Application Support/" + QString(browser) + hosts);
        helper.append("~/Library/sapi");
        QCOMPARE(table.value(FileType::helper), helper);
        // Every default path is written relative to ~/Library, so each one can be rebased onto a
        // granted Library.
        for (const QStringList& paths : table)
            for (const QString& path : paths)
                QVERIFY2(path.startsWith("~/Library"), qPrintable(path));
    }

    // The rows pin these rules. With a granted Library, a path under ~/Library is rebased onto it
    // and standardized. Without one, ~ becomes the home folder and the rest stays as written. A
    // path outside ~/Library always resolves under home.
    void resolveSearchPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("libraryPath");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("granted library") << "~/Library/Logs/DiagnosticReports"
                                         << "/Users/u/Library"
                                         << "/Users/u/Library/Logs/DiagnosticReports";
        QTest::newRow("library itself") << "~/Library"
                                        << "/Users/u/Library"
                                        << "/Users/u/Library";
        // A trailing slash gives the same URL as the bare Library path.
        QTest::newRow("library with slash") << "~/Library/"
                                            << "/Users/u/Library"
                                            << "/Users/u/Library";
        // "/Users/u/x/../Library/" standardizes to "/Users/u/Library", so the rebased path is
        // "/Users/u/Library/Caches".
        QTest::newRow("granted library is standardized") << "~/Library/Caches"
                                                         << "/Users/u/x/../Library/"
                                                         << "/Users/u/Library/Caches";
        QTest::newRow("no library") << "~/Library/Caches" << QString() << home + "/Library/Caches";
        // Without a grant, ".." is kept; merging such duplicates is left to the search.
        QTest::newRow("no library, not standardized")
            << "~/Library/../Library/Caches" << QString() << home + "/Library/../Library/Caches";
        // Even with a grant, "~/Other" is not under ~/Library and goes to the real home folder.
        QTest::newRow("outside the library") << "~/Other"
                                             << "/Users/u/Library" << home + "/Other";
    }

    void resolveSearchPath() {
        QFETCH(QString, path);
        QFETCH(QString, libraryPath);
        QFETCH(QString, expected);
        // A null string in the row stands for no granted Library.
        const std::optional<QUrl> lib =
            libraryPath.isNull() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(libraryPath));
        const QUrl url = RelatedFileFinder::resolveSearchPath(path, lib);
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toLocalFile(), expected);
    }

    // Roots are the table paths that resolve to existing folders. A symlink to a folder counts,
    // the duplicate Caches path counts twice, and the file Cookies and the missing saved-state
    // folder do not.
    void rootsAreTheExistingFolders() {
        buildLibrary(library());
        // Adds an eighth root through a symbolic link to the Logs folder.
        QVERIFY(QFile::link(library() + "/Logs", library() + "/LinkedLogs"));
        LeftoverSearchPaths paths = fixturePaths();
        paths[FileType::logs].append("~/Library/LinkedLogs");
        RelatedFileFinder finder(m_calculator, paths);
        QStringList roots;
        for (const auto& root : finder.searchRoots(libraryURL()))
            roots.append(rawValue(root.type) + ' ' + root.url.toLocalFile().mid(library().size()));
        QCOMPARE(sorted(roots), sorted({"applicationSupport /Application Support", "preferences /Preferences",
                                        "caches /Caches", "caches /Caches", "logs /Logs", "logs /LinkedLogs",
                                        "helper /LaunchAgents",
                                        "helper /Application Support/Cool Tool Pro/NativeMessagingHosts"}));
    }

    void searchFindsSizesMergesAndOrders() {
        buildLibrary(library());
        ProgressLog log;
        const QList<RelatedFile> files = search(fixturePaths(), libraryURL(), &log);

        // The manifest lies inside the support folder; the cache folder is reached through two roots.
        QCOMPARE(pathsOf(files),
                 (QStringList{library() + "/Application Support/Cool Tool Pro",
                              library() + "/Caches/com.example.CoolTool", library() + "/Caches/Cool Tool Pro",
                              library() + "/LaunchAgents/org.unrelated.plist",
                              library() + "/Preferences/com.example.CoolTool.plist"}));
        // Order is by kind first, then path: support, the two caches, the agent, then the
        // preference.
        const QList<FileType> types{FileType::applicationSupport, FileType::caches, FileType::caches,
                                    FileType::helper, FileType::preferences};
        QSet<QUuid> ids;
        for (qsizetype i = 0; i < files.size(); ++i) {
            QCOMPARE(files[i].type, types[i]);
            QVERIFY(files[i].isSelected);
            // Each record carries a fresh full measurement of its item.
            QCOMPARE(files[i].size, SizeCalculator::computeSize(files[i].url.toLocalFile()));
            ids.insert(files[i].id);
        }
        // The identifier-named cache folder holds the 20000-byte file, so its size is at least
        // that.
        QVERIFY(files[1].size >= 20000);
        // No two records share an id.
        QCOMPARE(ids.size(), files.size());

        // Seven roots: the file named Cookies and the missing folder are none.
        QCOMPARE(log.fractions.size(), 7);
        // One report per root, after that root is searched: 1/7, 2/7 … 7/7, with the last exactly
        // 1.0.
        for (int i = 0; i < 7; ++i)
            QCOMPARE(log.fractions[i], double(i + 1) / 7);
        // Texts are the roots' last path components, with Caches twice. They are compared sorted
        // because this test does not fix the order in which roots report.
        QCOMPARE(sorted(log.texts), sorted({"Application Support", "Preferences", "Caches", "Caches", "Logs",
                                            "LaunchAgents", "NativeMessagingHosts"}));
        // Every report was delivered on the main thread, though the roots are searched in the
        // background pool.
        QVERIFY(log.onMainThread);

        // A second search gives new records for the same items.
        const QList<RelatedFile> again = search(fixturePaths(), libraryURL());
        QCOMPARE(pathsOf(again), pathsOf(files));
        for (const RelatedFile& file : again)
            QVERIFY(!ids.contains(file.id));
    }

    void duplicatesThroughUnstandardizedPathsAreMerged() {
        // Without a granted Library the table paths resolve under the home folder, unstandardized.
        buildLibrary(QDir::homePath() + "/Library");
        // Both paths reach the same folder once ".." is resolved, but without a grant they arrive
        // unstandardized.
        const LeftoverSearchPaths paths{
            {FileType::caches, {"~/Library/Caches", "~/Library/../Library/Caches"}}};
        const QList<RelatedFile> files = search(paths, std::nullopt);
        // Each cache item is listed once, though both roots reach it.
        QCOMPARE(pathsOf(files), (QStringList{QDir::homePath() + "/Library/Caches/com.example.CoolTool",
                                              QDir::homePath() + "/Library/Caches/Cool Tool Pro"}));
        // Removes the Library fixture written under the home folder, which cleanup does not cover.
        QVERIFY(QDir(QDir::homePath() + "/Library").removeRecursively());
    }

    void folderPathsVouchForNothing() {
        // A home folder whose path holds the browser's own words, searched with the real table.
        const QString lib = m_dir.path() + "/google/chrome/Library";
        const QString hosts = lib + "/Application Support/Google/Chrome/NativeMessagingHosts";
        // Only the names below the Library count. The unrelated cache, preference and sapi entry
        // must stay out, whatever words the folders above them hold.
        testsupport::writeFile(lib + "/Caches/com.other.thing/data", "x");
        testsupport::writeFile(lib + "/Caches/com.google.Chrome/data", "x");
        testsupport::writeFile(lib + "/Preferences/org.other.plist", "x");
        // A host for another program, pointing at another bundle: not the browser's.
        testsupport::writeFile(
            hosts + "/com.1password.1password.json",
            "{\"name\": \"com.1password.1password\", \"path\": \"/Applications/1Password.app\"}");
        // Found through its file name alone, which carries the browser's identifier words; its
        // body is an empty object.
        testsupport::writeFile(hosts + "/com.google.chrome.companion.json", "{}");
        testsupport::writeFile(lib + "/sapi/org.other", "x");
        // Keeps toolApp's other fields and swaps in the browser's footprint, which alone decides
        // what is matched.
        InstalledApp chrome = toolApp();
        const QStringList names{"Google Chrome"}, ids{"com.google.Chrome"};
        // No groups; the names double as executables, and the two empty braces leave those fields
        // at their defaults.
        chrome.removalFootprint =
            AppRemovalFootprint{"/Applications/Google Chrome.app",
                                names,
                                ids,
                                {},
                                names,
                                {},
                                {},
                                AppRemovalFootprint::makeMatchTokens(names, ids, {}, names)};
        // The default table, so the real browser host folders and sapi are among the roots.
        RelatedFileFinder finder(m_calculator);
        const QList<RelatedFile> files =
            QCoro::waitFor(finder.findRelatedFiles(chrome, QUrl::fromLocalFile(lib)));
        QCOMPARE(pathsOf(files), (QStringList{lib + "/Caches/com.google.Chrome",
                                              hosts + "/com.google.chrome.companion.json"}));
        // Removes the whole fixture tree above the Library, which cleanup would leave behind.
        QVERIFY(QDir(m_dir.path() + "/google").removeRecursively());
    }

    void namesThatDoNotSurviveDecodingAreNotListed() {
        // Decoded, an invalid UTF-8 name holds the replacement character: its record would name an item
        // that is not there, or the sibling whose name really holds one, to be sized and removed instead.
        const QByteArray lib = QFile::encodeName(library());
        const QByteArray invalid = lib + "/Caches/com.example.CoolTool\xff";
        // Two invalid names of 50000 bytes each beside a valid 10-byte sibling whose name holds
        // the replacement character. Any mix-up would show in the sibling's size.
        const std::pair<QByteArray, qsizetype> entries[] = {
            {invalid, 50000},
            {lib + "/Preferences/com.example.CoolTool\xff.plist", 50000},
            {lib + "/Preferences/com.example.CoolTool\xef\xbf\xbd.plist", 10}};
        testsupport::makeFolder(library() + "/Caches");
        testsupport::makeFolder(library() + "/Preferences");
        for (const auto& [path, size] : entries) {
            // Created through the raw call because the name exists only as bytes. QFile takes over
            // the descriptor and, with AutoCloseHandle, closes it when file goes out of scope each
            // round.
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QFile file;
            QVERIFY(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(file.write(QByteArray(size, 'x')), size);
        }
        const QList<RelatedFile> files = search(fixturePaths(), libraryURL());
        // Qt cannot remove what it cannot name either.
        QCOMPARE(::unlink(entries[0].first.constData()), 0);
        QCOMPARE(::unlink(entries[1].first.constData()), 0);

        const QString real = library() + QString::fromUtf8("/Preferences/com.example.CoolTool\uFFFD.plist");
        QCOMPARE(pathsOf(files), QStringList{real});
        // The size is the 10-byte file's own, not that of a 50000-byte neighbour.
        QCOMPARE(files.first().size, SizeCalculator::computeSize(real));
    }

    // Each application's own items, selected; what another listed application names is left out, and
    // what the application shares with one only by a vendor's or a name's word is left unselected.
    void otherListedApplicationsKeepTheirItems_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("proposed");

        // The viewer's own support folder and preference, selected in every viewer row.
        const QStringList karabinerOwn{"Application Support/Karabiner-EventViewer",
                                       "Preferences/org.pqrs.Karabiner-EventViewer.plist"};
        // The sibling's agents run programs outside the viewer's bundle: never the viewer's.
        const QStringList elementsNamed{
            "Caches/org.pqrs.Karabiner-Elements.Settings",
            "HTTPStorages/org.pqrs.Karabiner-Elements.Settings",
            "Preferences/org.pqrs.Karabiner-Elements.Settings.plist",
            "Saved Application State/org.pqrs.Karabiner-Elements.Settings.savedState"};
        // Carries the family's word but is named by neither application: proposed beside the
        // sibling, and selected once the sibling is no longer listed.
        const QStringList elementsShared{"Preferences/org.pqrs.Karabiner-Menu.plist"};
        // The first sample tool's own items, including the container of a nested identifier.
        const QStringList toolOwn{"Application Support/Sample Tool 000",
                                  "Containers/com.example.tool000.Share",
                                  "Preferences/com.example.tool000.plist"};
        // The editor's items, which share the words Share and the like with the sample tools.
        const QStringList editorItems{
            "Caches/com.example.SampleEditor.ShipIt", "Containers/com.example.SampleEditor.Share",
            "Group Containers/group.com.example.SampleEditor", "Preferences/com.example.SampleEditor.plist",
            "Saved Application State/com.example.SampleEditor.savedState"};
        // Every fixture key but the viewer's.
        const QStringList everyOther{"elements", "autoupdate", "updater", "tool000", "tool001", "editor"};

        QTest::newRow("karabiner beside its sibling")
            << "eventviewer" << everyOther << karabinerOwn << elementsShared;
        // With the sibling unlisted, the viewer takes its named items and the shared preference,
        // and nothing is left to propose.
        QTest::newRow("karabiner once the sibling is gone")
            << "eventviewer" << QStringList{"autoupdate", "updater", "tool000", "editor"}
            << sorted(karabinerOwn + elementsNamed + elementsShared) << QStringList{};
        // Only the cache under its own identifier; the sibling updater and the viewer claim
        // theirs.
        QTest::newRow("sparkle autoupdate")
            << "autoupdate" << QStringList{"updater", "eventviewer"}
            << QStringList{"Caches/org.sparkle-project.Sparkle.Autoupdate"} << QStringList{};
        // The editor's updater agent holds the name Updater, and would be taken without the editor listed.
        QTest::newRow("sparkle updater")
            << "updater" << QStringList{"autoupdate", "editor"}
            << QStringList{"Caches/org.sparkle-project.Sparkle.Updater",
                           "Preferences/org.sparkle-project.Sparkle.Updater.plist"}
            << QStringList{};
        // With the editor listed, its items are left out of the tool's results.
        QTest::newRow("sample tool beside the editor")
            << "tool000" << QStringList{"tool001", "editor"} << toolOwn << QStringList{};
        // With the editor unlisted, its items still match words the sample applications share, so
        // they come back unselected.
        QTest::newRow("sample tool beside another tool only")
            << "tool000" << QStringList{"tool001"} << toolOwn << editorItems;
    }

    void otherListedApplicationsKeepTheirItems() {
        QFETCH(QString, app);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, proposed);

        const QString lib = library();
        // Each folder gets a file "x" inside, so it exists and is not empty.
        for (const char* folder :
             {"Application Support/Karabiner-EventViewer/x", "Caches/org.pqrs.Karabiner-Elements.Settings/x",
              "HTTPStorages/org.pqrs.Karabiner-Elements.Settings/x",
              "Saved Application State/org.pqrs.Karabiner-Elements.Settings.savedState/x",
              "Caches/org.sparkle-project.Sparkle.Autoupdate/x",
              "Caches/org.sparkle-project.Sparkle.Updater/x", "Application Support/Sample Tool 000/x",
              "Containers/com.example.tool000.Share/x", "Caches/com.example.SampleEditor.ShipIt/x",
              "Containers/com.example.SampleEditor.Share/x",
              "Group Containers/group.com.example.SampleEditor/x",
              "Saved Application State/com.example.SampleEditor.savedState/x"})
            testsupport::writeFile(lib + '/' + folder, "x");
        for (const char* file :
             {"Preferences/org.pqrs.Karabiner-EventViewer.plist",
              "Preferences/org.pqrs.Karabiner-Elements.Settings.plist",
              "Preferences/org.pqrs.Karabiner-Menu.plist",
              "Preferences/org.sparkle-project.Sparkle.Updater.plist",
              "Preferences/com.example.tool000.plist", "Preferences/com.example.SampleEditor.plist"})
            testsupport::writeFile(lib + '/' + file, "x");
        // Writes a launch agent whose Label is its name and whose Program is the given path.
        const auto agent = [&](const QString& name, const QString& program) {
            testsupport::writeFile(
                lib + "/LaunchAgents/" + name + ".plist",
                testsupport::xmlPropertyList(QVariantMap{{"Label", name}, {"Program", program}}));
        };
        // Runs a program under a system-wide support folder, outside any listed bundle.
        agent("org.pqrs.service.agent.Karabiner-Menu",
              "/Library/Application Support/org.pqrs/Karabiner-Elements/bin/karabiner_console_user_server");
        // Runs inside the sibling's bundle, so it belongs to the sibling and never to the viewer.
        agent("org.pqrs.karabiner.agent", "/Applications/Karabiner-Elements.app/Contents/MacOS/agent");
        // Runs inside the editor's bundle; with the editor listed, it stays out of the updater's
        // results.
        agent("com.example.SampleEditor.updater",
              "/Applications/Sample Editor.app/Contents/MacOS/SampleEditor");

        // Proposed entries are compared as bare paths here, without names.
        compareSearchBeside(app, listed, selected, proposed, false);
    }

    // What real families of applications leave: each application's own items selected, what another
    // application claims as closely, or what is found only through what another carries too, listed
    // unselected with that application's name, what another claims more closely left out.
    void sharedItemsAreContestedOrLeftOut_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("proposed"); // "path: Name, Name"

        // Folders named by the vendor's word, which both identifiers carry, go unselected and name
        // the bridge.
        QTest::newRow("proton mail beside its bridge")
            << "protonmail" << QStringList{"bridge"} << QStringList{"Preferences/ch.protonmail.desktop.plist"}
            << QStringList{"Application Support/protonmail: Proton Mail Bridge",
                           "Caches/protonmail: Proton Mail Bridge"};
        // The example host, written into five browser folders, runs a script outside any bundle
        // and is not the browser's. The browser's own manifest points into its bundle and is
        // selected.
        QTest::newRow("chrome and another program's host in five browsers")
            << "chrome" << QStringList{"firefox"}
            << QStringList{"Preferences/com.google.Chrome.plist",
                           "Application "
                           "Support/Google/Chrome/NativeMessagingHosts/com.google.chrome.own.json"}
            << QStringList{};
        // A manifest whose description names the browser but whose path runs another program is
        // not taken.
        QTest::newRow("firefox and a manifest whose description mentions it")
            << "firefox" << QStringList{"chrome"} << QStringList{"Preferences/org.mozilla.firefox.plist"}
            << QStringList{};
        // The converter's name holds the other application's word, yet the system application's
        // items stay out.
        QTest::newRow("converter beside the system's music")
            << "converter" << QStringList{"music"}
            << QStringList{"Preferences/com.example.AppleMusicConverter.plist"} << QStringList{};
        QTest::newRow("the system's music keeps its items")
            << "music" << QStringList{"converter"}
            << QStringList{"Containers/com.apple.Music", "Preferences/com.apple.Music.plist"}
            << QStringList{};
        // Vendor folders matched by the vendor's word, which the two IDEs share, are proposed
        // naming both.
        QTest::newRow("gateway beside the vendor's ides")
            << "gateway" << QStringList{"idea", "pycharm"}
            << QStringList{"Preferences/com.jetbrains.gateway.plist"}
            << QStringList{"Application Support/JetBrains: IntelliJ IDEA, PyCharm",
                           "Caches/JetBrains: IntelliJ IDEA, PyCharm",
                           "Logs/JetBrains: IntelliJ IDEA, PyCharm"};
        // The name followed by a version is selected; nothing else listed claims it as closely.
        QTest::newRow("version run into the name")
            << "pycharm" << QStringList{"idea", "gateway"}
            << QStringList{"Caches/PyCharm2025.1", "Logs/PyCharm2025.1",
                           "Preferences/com.jetbrains.pycharm.plist"}
            << QStringList{};
        // A helper whose name runs straight on from the identifier is still the application's.
        QTest::newRow("helper run into the identifier")
            << "evernote" << QStringList{"myapp"}
            << QStringList{"Preferences/com.evernote.Evernote.plist",
                           "Preferences/com.evernote.EvernoteHelper.plist"}
            << QStringList{};
        // Helper and launcher names that run on from the name are found in caches and agents
        // alike.
        QTest::newRow("helper and launcher run into the name")
            << "myapp" << QStringList{"evernote"}
            << QStringList{"Caches/com.company.MyAppHelper", "LaunchAgents/com.company.MyAppLauncher.plist"}
            << QStringList{};
        // A helper suffix right after the digit still matches.
        QTest::newRow("helper after a digit")
            << "app2" << QStringList{"myapp"} << QStringList{"Application Support/com.example.app2helper"}
            << QStringList{};
        // Reports named "Name-date" and "Name_date_host" are taken, and the other one-word
        // application's report is not.
        QTest::newRow("reports of one-word applications")
            << "archivist" << QStringList{"quill"}
            << QStringList{"Logs/DiagnosticReports/Archivist-2025-03-01-101010.ips",
                           "Logs/DiagnosticReports/Archivist_2025-03-02-090000_host.ips"}
            << QStringList{};
        // The run-together name shares a word with the other application; that application's
        // report stays out.
        QTest::newRow("reports of a name run together beside a name that shares a word")
            << "lumen" << QStringList{"arabic"}
            << QStringList{"Logs/DiagnosticReports/LumenPhoto_2025-01-01-101010_mac.ips",
                           "Logs/DiagnosticReports/LumenPhoto-2025-01-02-101010.ips"}
            << QStringList{};
        // A host that runs another program is not taken, even though its name holds the
        // application's.
        QTest::newRow("mpv and a host that runs another program")
            << "mpv" << QStringList{"firefox"} << QStringList{"Application Support/mpv"} << QStringList{};
    }

    void sharedItemsAreContestedOrLeftOut() {
        QFETCH(QString, app);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, proposed);

        const QString lib = library();
        for (const char* folder :
             {"Application Support/protonmail", "Caches/protonmail", "Application Support/JetBrains",
              "Caches/JetBrains", "Logs/JetBrains", "Caches/PyCharm2025.1", "Logs/PyCharm2025.1",
              "Containers/com.apple.Music", "Caches/com.company.MyAppHelper",
              "Application Support/com.example.app2helper", "Application Support/mpv"})
            testsupport::writeFile(lib + '/' + folder + "/data", "x");
        for (const char* file :
             {"Preferences/ch.protonmail.desktop.plist", "Preferences/com.google.Chrome.plist",
              "Preferences/org.mozilla.firefox.plist", "Preferences/com.example.AppleMusicConverter.plist",
              "Preferences/com.apple.Music.plist", "Preferences/com.jetbrains.gateway.plist",
              "Preferences/com.jetbrains.pycharm.plist", "Preferences/com.evernote.Evernote.plist",
              "Preferences/com.evernote.EvernoteHelper.plist", "LaunchAgents/com.company.MyAppLauncher.plist",
              "Logs/DiagnosticReports/Archivist-2025-03-01-101010.ips",
              "Logs/DiagnosticReports/Archivist_2025-03-02-090000_host.ips",
              "Logs/DiagnosticReports/Quill-2025-03-01-101010.ips",
              "Logs/DiagnosticReports/LumenPhoto_2025-01-01-101010_mac.ips",
              "Logs/DiagnosticReports/LumenPhoto-2025-01-02-101010.ips",
              "Logs/DiagnosticReports/ArabicPhoto_2025-01-01-101010_mac.ips"})
            testsupport::writeFile(lib + '/' + file, "x");
        // The echo host runs a script in a user folder, while its description and name hold the
        // browser's words.
        const QByteArray echo =
            R"({"name": "com.google.chrome.example.echo", "description": "Chrome Native Messaging API Example Host",
            "path": "/Users/u/chrome-extensions/echo/host.py", "type": "stdio"})";
        for (const char* browser :
             {"BraveSoftware/Brave-Browser", "Chromium", "Google/Chrome", "Microsoft Edge", "Vivaldi"})
            testsupport::writeFile(lib + "/Application Support/" + browser +
                                       "/NativeMessagingHosts/com.google.chrome.example.echo.json",
                                   echo);
        // The browser's own host, whose path lies inside its bundle.
        testsupport::writeFile(
            lib + "/Application Support/Google/Chrome/NativeMessagingHosts/com.google.chrome.own.json",
            R"({"name": "com.google.chrome.own", "path": "/Applications/Google Chrome.app/Contents/MacOS/host"})");
        // A host for another program whose description mentions the browser.
        testsupport::writeFile(
            lib + "/Application Support/Mozilla/NativeMessagingHosts/com.github.browserpass.native.json",
            R"({"name": "com.github.browserpass.native", "path": "/usr/local/bin/browserpass",
                                   "description": "Browserpass native component for the Firefox extension"})");
        // A host whose name holds another application's name but runs a standalone script.
        testsupport::writeFile(lib + "/Application Support/Mozilla/NativeMessagingHosts/ff2mpv.json",
                               R"({"name": "ff2mpv", "path": "/usr/local/bin/ff2mpv.py"})");

        // With names, each proposed entry also shows whose else the item may be.
        compareSearchBeside(app, listed, selected, proposed, true);
    }

    // A bundle that declares thousands of extensions: each extension's items are found, no other's.
    void manyExtensions() {
        QStringList names{"Big Suite"}, ids{"com.example.BigSuite"};
        // Names Ext0000 … Ext7999: arg(i, 4, 10, '0') pads to four digits, so 5 becomes "Ext0005"
        // and 7999 stays "Ext7999".
        for (int i = 0; i < 8000; ++i) {
            names.append(QStringLiteral("Ext%1").arg(i, 4, 10, QLatin1Char('0')));
            ids.append(QStringLiteral("com.example.BigSuite.ext%1").arg(i, 4, 10, QLatin1Char('0')));
        }
        // Names double as executables; no groups, and the two empty braces leave those fields at
        // their defaults.
        const AppRemovalFootprint suite{"/Applications/Big Suite.app",
                                        AppRemovalFootprint::normalizeStrings(names),
                                        AppRemovalFootprint::normalizeStrings(ids),
                                        {},
                                        AppRemovalFootprint::normalizeStrings(names),
                                        {},
                                        {},
                                        AppRemovalFootprint::makeMatchTokens(names, ids, {}, names)};
        const QString lib = library();
        // Only the last extension has a container, which must be matched by its nested identifier
        // among 8000.
        testsupport::writeFile(lib + "/Containers/com.example.BigSuite.ext7999/x", "x");
        testsupport::writeFile(lib + "/Preferences/com.example.BigSuite.plist", "x");
        // 2000 empty preferences of other vendors; none may match any extension or the suite.
        for (int i = 0; i < 2000; ++i)
            testsupport::writeFile(lib + QStringLiteral("/Preferences/com.vendor%1.Other.plist").arg(i), "");
        RelatedFileFinder finder(m_calculator);
        const QList<RelatedFile> files = QCoro::waitFor(finder.findRelatedFiles(suite, libraryURL()));
        QCOMPARE(pathsOf(files), (QStringList{lib + "/Containers/com.example.BigSuite.ext7999",
                                              lib + "/Preferences/com.example.BigSuite.plist"}));
    }

    void noRootsNoProgress() {
        ProgressLog log;
        // A Library that does not exist yields no roots, so the result is empty and progress is
        // never called, unlike a cancelled search that still reports each root.
        QVERIFY(search(fixturePaths(), QUrl::fromLocalFile(m_dir.path() + "/Nowhere"), &log).isEmpty());
        QVERIFY(log.fractions.isEmpty());
    }

    void removeNestedFilesKeepsOutermost() {
        const auto file = [](const QString& path) {
            RelatedFile record;
            record.url = QUrl::fromLocalFile(path);
            return record;
        };
        // The inner item sits under Tool, and "Tool/../Tool/y" lands there once standardized, so
        // both go. "Toolbox" only shares a prefix and is kept; the lowercase path differs by case
        // and is kept.
        const QList<RelatedFile> kept = RelatedFileFinder::removeNestedFiles(
            {file("/L/Caches/Tool/inner/x"), file("/L/Caches/Tool"), file("/L/Caches/Toolbox"),
             file("/L/Caches/Tool/../Tool/y"), file("/L/caches/tool/z")});
        // The kept order puts the lowercase path between Tool and Toolbox, as a comparison
        // ignoring case would.
        QCOMPARE(pathsOf(kept), (QStringList{"/L/Caches/Tool", "/L/caches/tool/z", "/L/Caches/Toolbox"}));
    }

    void leftoverOrderIsByKindNameThenPath() {
        const auto file = [](FileType type, const QString& path) {
            RelatedFile record;
            record.type = type;
            record.url = QUrl::fromLocalFile(path);
            return record;
        };
        QList<RelatedFile> files{file(FileType::savedState, "/a"),   file(FileType::preferences, "/a"),
                                 file(FileType::helper, "/b"),       file(FileType::helper, "/A"),
                                 file(FileType::crashReports, "/a"), file(FileType::caches, "/Zeta"),
                                 file(FileType::caches, "/alpha")};
        RelatedFileFinder::sortInLeftoverOrder(files);
        QStringList order;
        for (const RelatedFile& f : files)
            order.append(rawValue(f.type) + f.url.path());
        // Kinds come in the order of their raw names, and paths within a kind ignore case:
        // "/alpha" before "/Zeta", "/A" before "/b".
        QCOMPARE(order, (QStringList{"caches/alpha", "caches/Zeta", "crashReports/a", "helper/A", "helper/b",
                                     "preferences/a", "savedState/a"}));
    }

    void cancelledSearchStillReportsEveryRoot() {
        buildLibrary(library());
        // The flag is set before the search starts, so no item may be reported.
        auto cancelled = std::make_shared<std::atomic<bool>>(true);
        ProgressLog log;
        QVERIFY(search(fixturePaths(), libraryURL(), &log, cancelled).isEmpty());
        // Cancelled, yet every one of the seven roots still reports, and the last fraction is
        // exactly 1.0.
        QCOMPARE(log.fractions.size(), 7);
        QCOMPARE(log.fractions.last(), 1.0);
    }

    // A size measured before the search, by anyone, is measured again: the folder may have grown.
    void searchMeasuresWhatItFindsAfresh() {
        buildLibrary(library());
        const QString cache = library() + "/Caches/com.example.CoolTool";
        // Measures the cache folder beforehand through the same calculator the search uses, so a
        // stored answer would be at hand.
        QFuture<qint64> first = m_calculator->size(QUrl::fromLocalFile(cache));
        // Spins the event loop until the measurement ends, letting its result arrive.
        QVERIFY(QTest::qWaitFor([&] { return first.isFinished(); }));
        const qint64 before = first.result();
        // Grows the folder by 100000 bytes after the first measurement.
        testsupport::writeFile(cache + "/grown", QByteArray(100000, 'g'));
        const QList<RelatedFile> files = search(fixturePaths(), libraryURL());
        const auto found = std::find_if(files.cbegin(), files.cend(),
                                        [&](const RelatedFile& f) { return f.url.toLocalFile() == cache; });
        QVERIFY(found != files.cend());
        // The reported size includes the growth, so the earlier measurement was not reused.
        QVERIFY(found->size >= before + 100000);
        QCOMPARE(found->size, SizeCalculator::computeSize(cache));
    }

    void folderVanishingBeforeItsChildRuns() {
        buildLibrary(library());
        ProgressLog log;
        QList<RelatedFile> files;
        {
            // The gate is taken before the search starts, so its per-root work queues behind the
            // blocker.
            PoolGate gate;
            RelatedFileFinder finder(m_calculator, fixturePaths());
            auto task = finder.findRelatedFiles(toolApp(), libraryURL(), log.callback());
            // The Caches folder is removed while the two caches roots wait to run.
            QVERIFY(QDir(library() + "/Caches").removeRecursively());
            gate.open();
            files = QCoro::waitFor(std::move(task));
        }
        // The caches items are gone; the other roots' items are found as usual.
        QCOMPARE(pathsOf(files), (QStringList{library() + "/Application Support/Cool Tool Pro",
                                              library() + "/LaunchAgents/org.unrelated.plist",
                                              library() + "/Preferences/com.example.CoolTool.plist"}));
        // Seven reports despite the vanished folder: a root whose folder disappeared still
        // reports.
        QCOMPARE(log.fractions.size(), 7);
    }

    void finderReleasedWhileSearching() {
        buildLibrary(library());
        ProgressLog log;
        // Starts with one record, so an empty result proves the search's result was assigned.
        QList<RelatedFile> files{RelatedFile{}};
        {
            PoolGate gate;
            auto finder = std::make_unique<RelatedFileFinder>(m_calculator, fixturePaths());
            auto task = finder->findRelatedFiles(toolApp(), libraryURL(), log.callback());
            // The finder is destroyed while its work still waits in the pool.
            finder.reset();
            gate.open();
            files = QCoro::waitFor(std::move(task));
        }
        // With the finder gone, the search returns nothing, but every root still reported
        // progress.
        QVERIFY(files.isEmpty());
        QCOMPARE(log.fractions.size(), 7);
    }

    // Removes the fixture Library after every test and fails the test if that removal fails.
    void cleanup() { QVERIFY(QDir(library()).removeRecursively()); }
};

BV_TEST_MAIN(RelatedFileFinderTest)
#include "tst_RelatedFileFinder.moc"
