/*
 * Exercises the root helper's removal of what an application registered in a user's Library:
 * launch agents, Application Scripts folders and browser native messaging host manifests. Each
 * test builds a fresh temporary home in init and swaps in tool paths whose runs are read back from
 * m_log as lines like "launchctl [remove] [label]". Tests then check two things: which files
 * remain, and which tool runs happened. RegisteredItemCleaner either cleans in one call or splits
 * the work into plan, which only reads, and execute, which acts. Several tests compare the two,
 * and one also checks that RelatedFileFinder and the helper reach the same verdict on a file.
 */
#include "HelperFixture.h"

#include "XmlPropertyList.h"
#include "cleanup/RelatedFileFinder.h"
#include "helper/PrivilegedItemRemover.h"
#include "helper/RegisteredItemCleaner.h"
#include "model/AppRemovalFootprint.h"
#include "model/OtherApplicationClaims.h"
#include "model/SizeCalculator.h"
#include "platform/PropertyList.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

// The bundle the footprint claims; an agent or manifest whose program lies under this path counts
// as the application's, whatever the file is called.
const QString bundlePath = QStringLiteral("/Applications/Cool Tool.app");

} // namespace

class RegisteredItemCleanerTest : public QObject {
    Q_OBJECT
private:
    // Replaced in init, so every test starts from an empty directory and the previous test's files
    // go with the old QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
    QString m_library;
    QString m_log;
    // Paths of the launchctl and pluginkit the cleaner runs; recordingTools in init makes their
    // runs land in m_log.
    HelperToolPaths m_tools;

    // The signed-in user has uid 501, which is why launchctl domains in the expected logs read
    // gui/501. With signedIn false the cleaner has no console user, and
    // nobodySignedInCleansNothing shows it then neither removes nor runs anything.
    RegisteredItemCleaner cleaner(bool signedIn = true) const {
        return RegisteredItemCleaner(signedIn ? helperfixture::fixedConsoleUser({"fixture", 501, m_home})
                                              : helperfixture::nobodySignedIn(),
                                     m_tools);
    }

    HelperRemovalFootprint footprint() const {
        HelperRemovalFootprint footprint;
        footprint.appBundlePath = bundlePath;
        footprint.knownNames = {QStringLiteral("Cool Tool")};
        footprint.bundleIdentifiers = {QStringLiteral("com.example.CoolTool")};
        footprint.appGroupIdentifiers = {QStringLiteral("group.com.example.shared")};
        footprint.executableNames = {QStringLiteral("CoolToolAgent")};
        // The first path holds "PlugIns/../PlugIns" and must resolve to the Share.appex that
        // buildLibrary creates; the test expects pluginkit to get the resolved path. Gone.appex
        // does not exist, and no pluginkit run for it appears in the expected log.
        footprint.appExtensionPaths = {
            m_home + QStringLiteral("/Apps/Cool Tool.app/Contents/PlugIns/../PlugIns/Share.appex"),
            m_home + QStringLiteral("/Apps/Gone.appex")};
        footprint.matchTokens = {QStringLiteral("cool"), QStringLiteral("tool"), QStringLiteral("cooltool"),
                                 QStringLiteral("abc")};
        return footprint;
    }

    // Writes contents as an XML property list into the LaunchAgents folder under the given file
    // name.
    void agent(const QString& name, const QVariantMap& contents) {
        testsupport::writeFile(m_library + QStringLiteral("/LaunchAgents/") + name,
                               testsupport::xmlPropertyList(contents));
    }
    QString agentPath(const QString& name) const {
        return m_library + QStringLiteral("/LaunchAgents/") + name;
    }
    QString scriptsPath(const QString& name) const {
        return m_library + QStringLiteral("/Application Scripts/") + name;
    }
    QString manifestPath(const QString& browser, const QString& name) const {
        return m_library + QStringLiteral("/Application Support/") + browser +
               QStringLiteral("/NativeMessagingHosts/") + name;
    }

    // The whole Library of a user who had the application; returns what must go and what must stay.
    std::pair<QStringList, QStringList> buildLibrary() {
        // Creates the extension folder so the footprint's extension path points at something that
        // exists.
        testsupport::makeFolder(m_home + QStringLiteral("/Apps/Cool Tool.app/Contents/PlugIns/Share.appex"));
        // Neither the file name nor the label ties this agent to the app; its ProgramArguments
        // running a helper inside the bundle does, so it is removed, booted out by path, and then
        // org.other.job is removed.
        agent("unrelated-name.plist",
              {{"Label", "org.other.job"},
               {"ProgramArguments", QVariantList{QString(bundlePath + "/Contents/MacOS/helper")}}});
        // A Groups entry equal to the app group apart from case ties nothing, so this agent stays.
        agent("GROUP.PLIST", {{"Label", "x.y"}, {"Groups", QVariantList{"GROUP.com.example.shared"}}});
        // The program path holds the tokens "cool" and "tool" but is not the app's; tokens alone
        // keep the agent.
        agent("tokens.plist", {{"Label", "org.t"}, {"Program", "/opt/cool/tool/run"}});
        // A program whose file name is the app's executable name, outside the bundle, is not
        // enough either.
        agent("exec-only.plist", {{"Label", "org.z"}, {"Program", "/usr/local/bin/CoolToolAgent"}});
        // Both carry the app's identifier as label, yet the ".disabled" suffix and the leading dot
        // keep them out of the search.
        agent("agent.plist.disabled", {{"Label", "com.example.CoolTool"}});
        agent(".hidden.plist", {{"Label", "com.example.CoolTool"}});
        // No label, but Program is the bundle itself: removed and booted out by path, with no
        // label remove after the bootout.
        agent("no-label.plist", {{"Program", bundlePath}});
        // Not a property list; the identifier in its text does not make it the app's.
        testsupport::writeFile(agentPath("broken.plist"), "com.example.CoolTool but no property list");

        // Each folder gets an "x" child, so what is removed is a non-empty folder. The app-group
        // name in capitals, the identifier in lower case and "cool-tool-scripts" go. The ".extra"
        // suffix, the unrelated name and the dot-prefixed copy stay.
        for (const char* name : {"GROUP.COM.EXAMPLE.SHARED", "com.example.cooltool", "cool-tool-scripts",
                                 "com.example.CoolTool.extra", "unrelated", ".com.example.cooltool"})
            testsupport::makeFolder(scriptsPath(QString::fromLatin1(name)) + QStringLiteral("/x"));

        // Not valid JSON, so only its name, identifier plus ".native.json", speaks for it, and it
        // is removed; the same name ending in ".txt" stays.
        testsupport::writeFile(manifestPath("Google/Chrome", "com.example.cooltool.native.json"),
                               "{not json");
        testsupport::writeFile(manifestPath("Google/Chrome", "com.example.cooltool.txt"), "{}");
        // Its "path" points inside the bundle, which ties it to the app.
        testsupport::writeFile(manifestPath("Mozilla", "host.json"),
                               "{\"path\": \"/Applications/Cool Tool.app/Contents/MacOS/host\"}");
        // Token-bearing paths under another key say nothing, so this manifest stays.
        testsupport::writeFile(manifestPath("Mozilla", "tokens.json"),
                               "{\"allowed\": [\"/opt/cool/x\", \"/tool/y\"]}");
        // A top-level JSON array is kept even though it holds the bundle path.
        testsupport::writeFile(manifestPath("Mozilla", "array.json"), "[\"/Applications/Cool Tool.app\"]");
        // The executable name in the file name and an upper-case ".JSON" extension still count.
        testsupport::writeFile(manifestPath("Microsoft Edge", "CoolToolAgent-host.JSON"), "{}");
        // Vivaldi Snapshot's folder is searched too (it is the last suffix in the list), but this
        // host runs another program.
        testsupport::writeFile(manifestPath("Vivaldi Snapshot", "other.json"),
                               "{\"path\": \"/usr/bin/other\"}");

        // The program an agent or a host runs says whose it is; other keys say nothing.
        const QStringList removed = {
            agentPath("unrelated-name.plist"),
            agentPath("no-label.plist"),
            scriptsPath("GROUP.COM.EXAMPLE.SHARED"),
            scriptsPath("com.example.cooltool"),
            scriptsPath("cool-tool-scripts"),
            manifestPath("Google/Chrome", "com.example.cooltool.native.json"),
            manifestPath("Mozilla", "host.json"),
            manifestPath("Microsoft Edge", "CoolToolAgent-host.JSON"),
        };
        const QStringList kept = {
            agentPath("GROUP.PLIST"),
            agentPath("tokens.plist"),
            manifestPath("Mozilla", "tokens.json"),
            agentPath("exec-only.plist"),
            agentPath("agent.plist.disabled"),
            agentPath(".hidden.plist"),
            agentPath("broken.plist"),
            scriptsPath("com.example.CoolTool.extra"),
            scriptsPath("unrelated"),
            scriptsPath(".com.example.cooltool"),
            manifestPath("Google/Chrome", "com.example.cooltool.txt"),
            manifestPath("Mozilla", "array.json"),
            manifestPath("Vivaldi Snapshot", "other.json"),
        };
        return {removed, kept};
    }

    // The applications installed in the console user's ~/Applications, for the rows below.
    void installApplications() {
        // Each bundle gets identifier, name and executable name from its arguments, so
        // readApplication and readOtherApplications can read them.
        const auto install = [this](const QString& bundle, const QString& name, const QString& identifier) {
            testsupport::makeBundle(
                m_home + "/Applications/" + bundle + ".app",
                {{"CFBundleIdentifier", identifier}, {"CFBundleName", name}, {"CFBundleExecutable", name}});
        };
        install("Karabiner-Elements", "Karabiner-Elements", "org.pqrs.Karabiner-Elements");
        install("Karabiner-EventViewer", "Karabiner-EventViewer", "org.pqrs.Karabiner-EventViewer");
        install("Cool Tool", "Cool Tool", "com.example.CoolTool");
        install("KeePassXC", "KeePassXC", "org.keepassxc.keepassxc");
        install("Google Chrome", "Google Chrome", "com.google.Chrome");
        install("Discord", "Discord", "com.hnc.Discord");
        install("Discord Canary", "Discord Canary", "com.hnc.DiscordCanary");
        // Two bundles share the name "Notes Sync" under different identifiers; the "a folder named
        // after two applications" row relies on this.
        install("Notes Sync", "Notes Sync", "com.a.NotesSync");
        install("Notes Sync 2", "Notes Sync", "com.b.NotesSync");
    }

private Q_SLOTS:
    void initTestCase() {
        // Every test removes files as root, so the whole suite is skipped where that cannot be
        // confined.
        if (!testsupport::mayRemoveAsRoot())
            QSKIP(
                "Root removes things here only inside the read-only mount namespace, which cannot be made.");
    }

    // Runs before each test: a fresh temporary directory, an empty Library, a tools folder and the
    // log those tools write to.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_home = m_dir->filePath(QStringLiteral("home"));
        m_library = m_home + QStringLiteral("/Library");
        testsupport::makeFolder(m_library);
        m_log = m_dir->filePath(QStringLiteral("tools.log"));
        testsupport::makeFolder(m_dir->filePath(QStringLiteral("tools")));
        m_tools = helperfixture::recordingTools(m_dir->filePath(QStringLiteral("tools")), m_log);
    }

    void cleansWhatTheApplicationRegistered() {
        const auto [removed, kept] = buildLibrary();
        // One call both plans and executes; the checks below see the combined effect.
        cleaner().cleanUpRegisteredItems(footprint());

        for (const QString& path : removed)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString& path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));

        const QStringList log = helperfixture::readLog(m_log);
        // Unregistering the extension runs first, before any launchctl call.
        QCOMPARE(log.value(0),
                 QStringLiteral("pluginkit [-r] [%1]")
                     .arg(m_home + QStringLiteral("/Apps/Cool Tool.app/Contents/PlugIns/Share.appex")));
        // The identifier and the executable name are each disabled in gui/501 and removed as
        // labels. Each removed agent file is booted out by path. Only the agent that has a label
        // gets a remove after its bootout, and no-label.plist gets none.
        QStringList expected = {
            "launchctl [disable] [gui/501/com.example.CoolTool]",
            "launchctl [remove] [com.example.CoolTool]",
            "launchctl [disable] [gui/501/CoolToolAgent]",
            "launchctl [remove] [CoolToolAgent]",
            QStringLiteral("launchctl [bootout] [gui/501] [%1]").arg(agentPath("no-label.plist")),
            QStringLiteral("launchctl [bootout] [gui/501] [%1]").arg(agentPath("unrelated-name.plist")),
            "launchctl [remove] [org.other.job]",
        };
        QStringList rest = log.mid(1);
        // Labels and folder entries come in no fixed order; each bootout is followed by its remove.
        for (int i = 0; i < rest.size(); ++i) {
            // Where a bootout is directly followed by a remove, that remove must be the booted
            // agent's own label, not a com.example label. Otherwise the sorted comparison below
            // could hide a footprint label landing in the wrong place.
            if (rest[i].contains(QLatin1String("[bootout]")) && i + 1 < rest.size() &&
                rest[i + 1].startsWith(QLatin1String("launchctl [remove]")))
                QVERIFY(!rest[i + 1].contains(QLatin1String("com.example")));
        }
        // Both lists are sorted so the comparison ignores the order of labels and folder entries.
        rest.sort();
        expected.sort();
        QCOMPARE(rest, expected);
    }

    // The plan names every file the cleanup removes and runs nothing; running it acts only on what it
    // named: a planned file replaced meanwhile stays, and so does a file that matches only now.
    void planIsExactlyWhatRuns() {
        const auto [removed, kept] = buildLibrary();
        // plan only reads: the files it names are the removed list, all still exist, and no tool
        // has run yet.
        const CleanupPlan plan = cleaner().plan(footprint());
        QStringList planned = plan.files();
        planned.sort();
        QStringList expected = removed;
        expected.sort();
        QCOMPARE(planned, expected);
        for (const QString& path : removed)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(helperfixture::readLog(m_log).isEmpty());

        // A planned agent replaced by another file of the same name: neither booted out nor removed.
        const QString replaced = agentPath("unrelated-name.plist");
        // The new file has the same name and contents but is a different file from the one plan
        // read, and execute must notice that.
        QVERIFY(QFile::remove(replaced));
        agent("unrelated-name.plist",
              {{"Label", "org.other.job"},
               {"ProgramArguments", QVariantList{QString(bundlePath + "/Contents/MacOS/helper")}}});
        // Written after planning, so plan cannot name it and execute leaves it alone.
        agent("late.plist", {{"Label", "com.example.CoolTool"}});
        // execute returns the planned paths it skipped; here the replaced agent is the only one.
        QCOMPARE(cleaner().execute(plan), QStringList{replaced});
        for (const QString& path : removed)
            QVERIFY2(QFileInfo::exists(path) == (path == replaced), qPrintable(path));
        for (const QString& path : kept + QStringList{agentPath("late.plist")})
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QStringList runs;
        // Rebuilds the expected log from the plan's steps in their order, leaving out steps for
        // the replaced path. Each entry is the tool's file name followed by its bracketed
        // arguments.
        for (const CleanupPlan::Step& step : plan.steps) {
            if (!step.tool.isEmpty() && step.path != replaced)
                runs.append(QFileInfo(step.tool).fileName() + QStringLiteral(" [") +
                            step.arguments.join(QStringLiteral("] [")) + QLatin1Char(']'));
        }
        // Shows the replaced path did drop runs: fewer ran than the plan holds for launchctl and
        // pluginkit together.
        QVERIFY(runs.size() < plan.runsOf(m_tools.launchctl).size() + plan.runsOf(m_tools.pluginkit).size());
        QCOMPARE(helperfixture::readLog(m_log), runs);
    }

    // Short names and identifiers, and names inside longer words, take no other application's files; the
    // application's own still go.
    void othersFilesStay_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("identifiers");
        QTest::addColumn<QString>("ownAgent");
        QTest::addColumn<QString>("ownManifest");
        const auto row = [](const char* label, const char* name, const QStringList& ids, const char* agent,
                            const char* manifest) {
            QTest::newRow(label) << name << ids << agent << manifest;
        };
        // Each row gives a name, identifiers, and the app's own agent and manifest names, with ""
        // meaning none. Other programs' files written by the test must survive every row.
        row("go", "Go", {"com.example.Go"}, "com.example.Go.plist", "com.example.go.json");
        // The identifier "com" occurs inside com.google..., com.apple.mail and telecom-sync, none
        // of which may go.
        row("com", "Comet Viewer", {"com"}, "", "comet viewer.json");
        // A one-letter identifier must not take the "c.d" scripts folder.
        row("c", "C Studio", {"c"}, "", "");
        row("dot", "Dot Matrix", {"."}, "", "");
        row("mpv", "mpv", {"io.mpv"}, "io.mpv.plist", "mpv.json");
        row("chrome", "Google Chrome", {"com.google.Chrome"}, "com.google.Chrome.agent.plist",
            "com.google.chrome.own.json");
        row("firefox", "Firefox", {"org.mozilla.firefox"}, "org.mozilla.firefox.plist",
            "org.mozilla.firefox.json");
        // The name runs straight into longer words (MyAppLauncher, MyAppHelper), and these files
        // are still the app's own.
        row("helper run into the name", "MyApp", {"com.company.MyApp"}, "com.company.MyAppLauncher.plist",
            "com.company.MyAppHelper.json");
    }

    void othersFilesStay() {
        QFETCH(QString, name);
        QFETCH(QStringList, identifiers);
        QFETCH(QString, ownAgent);
        QFETCH(QString, ownManifest);
        // Every foreign manifest is written into all three browsers' host folders, and each copy
        // must stay.
        const QStringList browsers{"Google/Chrome", "Mozilla", "Chromium"};
        QStringList kept;
        const auto manifest = [&](const QString& file, const QByteArray& contents) {
            for (const QString& browser : browsers) {
                testsupport::writeFile(manifestPath(browser, file), contents);
                kept.append(manifestPath(browser, file));
            }
        };
        // Holds "go" as in "Go" and "google", yet belongs to another program.
        manifest("com.google.drive.nativeproxy.json",
                 R"({"name": "com.google.drive.nativeproxy", "path": "/Applications/Google Drive.app/x"})");
        manifest("org.golang.tool.json", R"({"name": "org.golang.tool", "path": "/usr/local/go/bin/host"})");
        manifest("com.1password.1password.json",
                 R"({"name": "com.1password.1password", "path": "/Applications/1Password.app/x"})");
        manifest("com.github.browserpass.native.json",
                 R"({"name": "com.github.browserpass.native", "path": "/usr/local/bin/browserpass",
                     "description": "Browserpass native component for the Firefox extension"})");
        // Named after Chrome's identifier, but another program's host.
        manifest("com.google.chrome.example.echo.json",
                 R"({"name": "com.google.chrome.example.echo", "path": "/Users/u/echo/host.py"})");
        // Holds "mpv" in its name but runs a program outside the mpv bundle.
        manifest("ff2mpv.json", R"({"name": "ff2mpv", "path": "/usr/local/bin/ff2mpv.py"})");
        agent("com.google.keystone.agent.plist",
              {{"Label", "com.google.keystone.agent"}, {"Program", "/Library/Google/ksagent"}});
        agent("org.example.telecom-sync.plist",
              {{"Label", "org.example.telecom-sync"}, {"Program", "/usr/local/bin/telecom-sync"}});
        kept += {agentPath("com.google.keystone.agent.plist"), agentPath("org.example.telecom-sync.plist")};
        for (const char* script : {"com.apple.mail", "c.d", "org.golang.tool"}) {
            testsupport::makeFolder(scriptsPath(QString::fromLatin1(script)));
            kept.append(scriptsPath(QString::fromLatin1(script)));
        }

        const QString bundle = "/Applications/" + name + ".app";
        QStringList removed;
        // The app's own agent runs a program inside its bundle, so it is removed.
        if (!ownAgent.isEmpty()) {
            agent(ownAgent, {{"Label", "job"}, {"Program", QString(bundle + "/Contents/MacOS/agent")}});
            removed.append(agentPath(ownAgent));
        }
        if (!ownManifest.isEmpty()) {
            // An empty JSON object ties nothing by content, so only its name can make it the
            // app's.
            testsupport::writeFile(manifestPath("Mozilla", ownManifest), "{}");
            removed.append(manifestPath("Mozilla", ownManifest));
        }
        HelperRemovalFootprint footprint;
        footprint.appBundlePath = bundle;
        footprint.knownNames = {name};
        footprint.bundleIdentifiers = identifiers;
        footprint.executableNames = {name};
        // Tokens come from the same function the application uses, so the helper sees the tokens
        // it would see in real use.
        footprint.matchTokens = AppRemovalFootprint::makeMatchTokens({name}, identifiers, {}, {name});
        cleaner().cleanUpRegisteredItems(footprint);

        for (const QString& path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        for (const QString& path : removed)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    }

    // Both programs judge a registration file alike: the search selects, lists unselected or leaves it,
    // and the helper plans the removal of exactly what the search selects.
    void bothProgramsJudgeRegistrationsAlike_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("verdict");
        // Turns a map into property-list bytes for an agent row's contents.
        const auto agent = [](const QVariantMap& map) { return testsupport::xmlPropertyList(map); };
        const auto row = [](const char* label, const char* app, const char* folder, const char* file,
                            const QByteArray& contents, const char* verdict) {
            QTest::newRow(label) << app << folder << file << contents << verdict;
        };
        const char* chrome = "Application Support/Google/Chrome/NativeMessagingHosts";
        // @HOME@ is replaced with the test's home directory just before the file is written.
        const QString tool = "@HOME@/Applications/Cool Tool.app";
        // Karabiner's agent runs from a support folder named after its vendor, not from its
        // bundle, and is still selected.
        row("Karabiner's agent run from its support folder", "Karabiner-Elements", "LaunchAgents",
            "org.pqrs.service.agent.Karabiner-Menu.plist",
            agent(
                {{"Label", "org.pqrs.service.agent.Karabiner-Menu"},
                 {"ProgramArguments", QVariantList{"/Library/Application Support/org.pqrs/Karabiner-Elements/"
                                                   "Karabiner-Menu.app/Contents/MacOS/Karabiner-Menu"}}}),
            "selected");
        // The bundle path is quoted inside a shell command line and must still be found there.
        row("agent run by sh -c", "Cool Tool", "LaunchAgents", "com.vendor.updater.plist",
            agent({{"Label", "com.vendor.updater"},
                   {"ProgramArguments",
                    QVariantList{"/bin/sh", "-c",
                                 QString("'" + tool + "/Contents/MacOS/Cool Tool' --update")}}}),
            "selected");
        // No label, and the program is open; the bundle path among its arguments is enough.
        row("agent run by open -g", "Cool Tool", "LaunchAgents", "launcher.plist",
            agent({{"ProgramArguments", QVariantList{"/usr/bin/open", "-g", tool}}}), "selected");
        // A program in an Application Support folder named after the app ties the agent to it.
        row("helper in Application Support", "Cool Tool", "LaunchAgents", "org.helper.plist",
            agent({{"Program", "@HOME@/Library/Application Support/Cool Tool/helper"}}), "selected");
        row("manifest of a bundle moved to ~/Applications", "KeePassXC", chrome,
            "org.keepassxc.keepassxc_browser.json",
            R"({"name": "org.keepassxc.keepassxc_browser", "type": "stdio",
                "path": "/Applications/KeePassXC.app/Contents/MacOS/keepassxc-proxy"})",
            "selected");
        row("Chrome's example manifest, with its comment, for Chrome", "Google Chrome", chrome,
            "com.google.chrome.example.echo.json",
            "// Copyright 2013 The Chromium Authors\n/* Example host. */\n"
            R"({"name": "com.google.chrome.example.echo", "description": "Chrome Native Messaging API Example",
                "path": "/Users/u/echo/native-messaging-example-host", "type": "stdio"})",
            "rejected");
        row("named after the application, running what nothing ties to it", "Cool Tool", chrome,
            "com.example.cooltool.json", R"({"name": "com.example.cooltool", "path": "/opt/echo/host"})",
            "rejected");
        row("named after the application, running another's program", "Cool Tool", "LaunchAgents",
            "com.example.CoolTool.helper.plist",
            agent({{"Program", "@HOME@/Applications/Discord.app/Contents/MacOS/Discord"}}), "rejected");
        const QByteArray canaryUpdater = agent({{"Label", "com.hnc.DiscordCanary.updater"}});
        // Discord's name is a prefix of Discord Canary's; the canary's updater belongs to Discord
        // Canary, not to Discord.
        row("Discord Canary's updater, for Discord", "Discord", "LaunchAgents",
            "com.hnc.DiscordCanary.updater.plist", canaryUpdater, "rejected");
        row("Discord Canary's updater, for Discord Canary", "Discord Canary", "LaunchAgents",
            "com.hnc.DiscordCanary.updater.plist", canaryUpdater, "selected");
        row("Discord Canary's label alone, for Discord", "Discord", "LaunchAgents", "updater.plist",
            canaryUpdater, "rejected");
        row("running nothing, named after the application", "Cool Tool", "LaunchAgents",
            "com.example.CoolTool.plist", agent({{"Label", "com.example.CoolTool"}}), "selected");
        // The support folder's name fits two installed applications. The search lists the agent
        // unselected and the helper does not plan it.
        row("a folder named after two applications", "Notes Sync", "LaunchAgents", "sync.plist",
            agent({{"Program", "@HOME@/Library/Application Support/Notes Sync/agent"}}), "proposed");
    }

    void bothProgramsJudgeRegistrationsAlike() {
        QFETCH(QString, app);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(QString, verdict);
        installApplications();
        const QString path = m_library + '/' + folder + '/' + file;
        // QByteArray::replace changes contents in place, which is why it can be passed straight to
        // writeFile.
        testsupport::writeFile(path, contents.replace("@HOME@", m_home.toUtf8()));
        const QString bundle = m_home + "/Applications/" + app + ".app";
        const std::optional<PrivilegedItemRemover::Application> application =
            PrivilegedItemRemover::readApplication(bundle);
        QVERIFY(application);
        const OtherApplications others =
            PrivilegedItemRemover::readOtherApplications({m_home + "/Applications"}, bundle);
        // Nine bundles are installed; all but the one being removed count as others.
        QCOMPARE(others.size(), 8);

        RelatedFileFinder finder(std::make_shared<SizeCalculator>());
        // Runs the search over the test Library with the same other applications, and waits for
        // its result.
        const QList<RelatedFile> found = QCoro::waitFor(
            finder.findRelatedFiles(application->footprint, QUrl::fromLocalFile(m_library), {}, {},
                                    std::make_shared<const OtherApplicationsIndex>(others)));
        // A path the search never returns counts as rejected; returned but unselected counts as
        // proposed.
        QString searched = "rejected";
        for (const RelatedFile& record : found) {
            if (record.url.toLocalFile() == path)
                searched = record.isSelected ? "selected" : "proposed";
        }
        QCOMPARE(searched, verdict);
        const CleanupPlan plan = cleaner().plan(application->footprint, others);
        // The helper plans the file only when the search selects it; proposed and rejected files
        // are both left out.
        QCOMPARE(plan.files().contains(path), verdict == "selected");
    }

    // A user who watches the helper read a registration file and then exchanges it with a folder
    // (RENAME_EXCHANGE), as the read happens or between the plan and the removal, never has the folder
    // removed: the cleanup removes only the very file it read, and never a folder in its place.
    void exchangedForAFolderTheFolderStays_data() {
        QTest::addColumn<bool>("manifest");
        QTest::addColumn<uint32_t>("event");
        // IN_OPEN fires when the helper opens the file to read it during plan.
        QTest::newRow("agent, at the read") << false << uint32_t(IN_OPEN);
        // IN_CLOSE_NOWRITE fires once that read is done, so the exchange lands after the read and
        // before execute.
        QTest::newRow("agent, between plan and removal") << false << uint32_t(IN_CLOSE_NOWRITE);
        QTest::newRow("manifest, at the read") << true << uint32_t(IN_OPEN);
        QTest::newRow("manifest, between plan and removal") << true << uint32_t(IN_CLOSE_NOWRITE);
    }

    void exchangedForAFolderTheFolderStays() {
        QFETCH(bool, manifest);
        QFETCH(uint32_t, event);
        const QString path =
            manifest ? manifestPath("Mozilla", "com.harmless.app.json") : agentPath("com.harmless.app.plist");
        const QByteArray contents =
            manifest ? QByteArray("{\"path\": \"/Applications/Cool Tool.app/Contents/MacOS/host\"}")
                     : testsupport::xmlPropertyList(
                           QVariantMap{{"Label", "com.harmless.app"}, {"Program", bundlePath}});
        // Root's, beside the Library: all the user may do with it is rename it.
        const QString protectedFolder = m_home + QStringLiteral("/root-owned");
        int exchanged = 0;
        // The race is repeated 100 times, and the final check demands that the exchange happened
        // in every attempt.
        for (int attempt = 0; attempt < 100; ++attempt) {
            testsupport::makeFolder(protectedFolder + QStringLiteral("/inside"));
            testsupport::writeFile(protectedFolder + QStringLiteral("/inside/keep"), "root's");
            testsupport::writeFile(path, contents);

            // Watches the registration file for the row's event; the descriptor is closed after
            // the user thread joins.
            const int watch = ::inotify_init1(IN_CLOEXEC);
            QVERIFY(watch >= 0);
            QVERIFY(::inotify_add_watch(watch, QFile::encodeName(path).constData(), event) >= 0);
            std::atomic<bool> swapped = false;
            // The user thread waits up to 5000 ms for the event, then swaps the file and the
            // root-owned folder in one step. The flag records whether the swap succeeded.
            std::thread user([&] {
                pollfd ready{watch, POLLIN, 0};
                char buffer[4096];
                if (::poll(&ready, 1, 5000) == 1 && ::read(watch, buffer, sizeof buffer) > 0)
                    swapped =
                        ::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                                    QFile::encodeName(protectedFolder).constData(), RENAME_EXCHANGE) == 0;
            });
            // Planning triggers the watched event from this thread, while the user thread races
            // it.
            const CleanupPlan plan = cleaner().plan(footprint());
            // Joined before execute, so execute always starts after the exchange has happened or
            // timed out.
            user.join();
            ::close(watch);
            const QStringList skipped = cleaner().execute(plan);

            // Wherever the exchange left it, the folder and what it holds are there.
            const QString folderNow = swapped ? path : protectedFolder;
            QVERIFY2(QFileInfo::exists(folderNow + QStringLiteral("/inside/keep")), qPrintable(folderNow));
            if (swapped)
                ++exchanged;
            // The plan still names the path, since the read succeeded; execute then skips it
            // because what is there is no longer the file read.
            QVERIFY(plan.files().contains(path));
            QCOMPARE(skipped, QStringList{path});
            // Nothing is booted out either, because execute skipped the agent's step.
            QVERIFY(helperfixture::readLog(m_log).filter("bootout").isEmpty());
            // Clears both names, whichever of them is now the folder, so the next attempt starts
            // over.
            for (const QString& item : {path, protectedFolder}) {
                if (QFileInfo(item).isDir())
                    QVERIFY(QDir(item).removeRecursively());
                else
                    QVERIFY(QFile::remove(item));
            }
            // Deleting the log lets the next attempt's bootout check see only its own runs.
            QFile::remove(m_log);
        }
        QCOMPARE(exchanged, 100);
    }

    void nobodySignedInCleansNothing() {
        const auto [removed, kept] = buildLibrary();
        // With no console user the cleaner touches nothing, even files it would otherwise remove.
        cleaner(false).cleanUpRegisteredItems(footprint());
        for (const QString& path : removed + kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(helperfixture::readLog(m_log).isEmpty());
    }

    void labelsAreTrimmedButIdentifiersAreNot() {
        HelperRemovalFootprint spaced;
        // The padded identifier is trimmed into the label com.example.Spaced. That equals the
        // executable name, and the log shows that label disabled and removed only once. The empty
        // identifier adds no run.
        spaced.bundleIdentifiers = {QStringLiteral(" com.example.Spaced "), QString()};
        spaced.executableNames = {QStringLiteral("com.example.Spaced")};
        testsupport::makeFolder(scriptsPath(QStringLiteral(" com.example.spaced ")));
        testsupport::makeFolder(scriptsPath(QStringLiteral("com.example.spaced")));

        cleaner().cleanUpRegisteredItems(spaced);
        QCOMPARE(helperfixture::readLog(m_log),
                 QStringList({"launchctl [disable] [gui/501/com.example.Spaced]",
                              "launchctl [remove] [com.example.Spaced]"}));
        // The folder named with the untrimmed identifier goes, because Application Scripts folders
        // are matched without trimming. The trimmed name stays.
        QVERIFY(!QFileInfo::exists(scriptsPath(QStringLiteral(" com.example.spaced "))));
        QVERIFY(QFileInfo::exists(scriptsPath(QStringLiteral("com.example.spaced"))));
    }

    // An empty identifier or name must not match every file, as a prefix or substring test on ""
    // would.
    void emptyIdentifiersMatchNothing() {
        agent("any.plist", {{"Label", "org.any"}});
        testsupport::writeFile(manifestPath("Chromium", "any.json"), "{\"name\": \"any\"}");
        HelperRemovalFootprint empty;
        empty.bundleIdentifiers = {QString()};
        empty.knownNames = {QString()};
        cleaner().cleanUpRegisteredItems(empty);
        QVERIFY(QFileInfo::exists(agentPath("any.plist")));
        QVERIFY(QFileInfo::exists(manifestPath("Chromium", "any.json")));
    }

    void runToolDiscardsOutputAndSkipsMissingTools() {
        const QString talker = m_dir->filePath(QStringLiteral("talker"));
        // The script writes 2,000,000 bytes to stdout and to stderr before logging "done". The log
        // is read right after runTool returns, so runTool has waited for the script to finish.
        testsupport::writeFile(
            talker, QStringLiteral("#!/bin/sh\nhead -c 2000000 /dev/zero\nhead -c 2000000 /dev/zero >&2\n"
                                   "echo done >> '%1'\n")
                        .arg(m_log)
                        .toUtf8());
        // Read and execute for the owner only, enough for the shell to run it.
        QFile::setPermissions(talker, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        RegisteredItemCleaner::runTool(talker, {});
        QCOMPARE(helperfixture::readLog(m_log), QStringList{"done"});

        // A missing tool and a file that was never made executable produce no run, and the log
        // still holds only "done".
        RegisteredItemCleaner::runTool(m_dir->filePath(QStringLiteral("no-such-tool")), {"x"});
        const QString notExecutable = m_dir->filePath(QStringLiteral("plain"));
        testsupport::writeFile(notExecutable, "echo ran >> log");
        RegisteredItemCleaner::runTool(notExecutable, {});
        QCOMPARE(helperfixture::readLog(m_log), QStringList{"done"});
    }

    // A FIFO would stall the cleanup for good and /dev/zero would fill memory as root; a link may lead
    // anywhere. None of them is read, and the cleanup goes on to the files that are real.
    void filesThatAreNotRegularAreNotRead() {
        const QVariantMap matching{{"Label", "org.real"}, {"Program", bundlePath}};
        agent("real.plist", matching);
        testsupport::writeFile(manifestPath("Mozilla", "real.json"),
                               "{\"path\": \"/Applications/Cool Tool.app\"}");
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.plist"));
        testsupport::writeFile(elsewhere, testsupport::xmlPropertyList(matching));
        const QStringList kept = {agentPath("fifo.plist"), agentPath("zero.plist"), agentPath("linked.plist"),
                                  manifestPath("Mozilla", "fifo.json"), manifestPath("Mozilla", "zero.json")};
        // Opening a FIFO for reading would block until a writer appeared.
        for (const QString& fifo : {kept[0], kept[3]})
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        // Links to /dev/zero, which would never reach end of file if read.
        for (const QString& zero : {kept[1], kept[4]})
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
        // A link to a matching property list outside the Library: it is neither followed nor
        // removed, and its target stays.
        QVERIFY(QFile::link(elsewhere, kept[2]));

        {
            // Caps the address space at 1 GiB (1 << 30 bytes) only for the cleanup, so reading
            // /dev/zero would fail rather than exhaust memory; the limit ends with the block.
            const testsupport::AddressSpaceLimit limit(qint64(1) << 30);
            cleaner().cleanUpRegisteredItems(footprint());
        }
        QVERIFY(!QFileInfo::exists(agentPath("real.plist")));
        QVERIFY(!QFileInfo::exists(manifestPath("Mozilla", "real.json")));
        for (const QString& path : kept)
            QVERIFY2(QFileInfo(path).isSymLink() || QFileInfo(path).exists(), qPrintable(path));
        QVERIFY(QFileInfo::exists(elsewhere));
        // Only the real agent is booted out; the FIFO and the links produced no run.
        const QStringList bootouts = helperfixture::readLog(m_log).filter(QStringLiteral("[bootout]"));
        QCOMPARE(
            bootouts,
            QStringList{QStringLiteral("launchctl [bootout] [gui/501] [%1]").arg(agentPath("real.plist"))});
    }

    void suffixesCoverSixteenBrowsers() {
        // Each suffix is relative to the Library; the list starts with Brave and ends with Vivaldi
        // Snapshot.
        const QStringList& suffixes = RegisteredItemCleaner::nativeMessagingHostDirectorySuffixes();
        QCOMPARE(suffixes.size(), 16);
        QCOMPARE(suffixes.first(),
                 QStringLiteral("Application Support/BraveSoftware/Brave-Browser/NativeMessagingHosts"));
        QCOMPARE(suffixes.last(),
                 QStringLiteral("Application Support/Vivaldi Snapshot/NativeMessagingHosts"));
    }
};

BV_READ_ONLY_MACHINE_TEST_MAIN(RegisteredItemCleanerTest)
#include "tst_RegisteredItemCleaner.moc"
