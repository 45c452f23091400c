/*
 * Exercises the application list's view model end to end on throwaway folders: each test builds a
 * Fixture that owns real settings, a scanner, a size calculator, a leftover finder, a remover and
 * a helper manager rooted in a temporary home. It then writes bundles and leftovers to disk,
 * drives the model's coroutines to completion with QCoro::waitFor, and watches its signals through
 * spies or capturing lambdas. The scan cache file at cachePath is the one state shared across
 * tests, so init deletes it before each test. Many checks use the file's presence or absence to
 * tell whether the model saved. ScriptedHelper answers on a local socket in place of the
 * privileged helper for the root-only uninstall tests, while load and drain wait on the event loop
 * for background sizing to settle.
 */
#include "TestSupport.h"

#include "cleanup/DefaultFileAccessMetadataReader.h"
#include "cleanup/FileRemover.h"
#include "cleanup/PermissionManager.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "cleanup/RelatedFileFinder.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/AppScanner.h"
#include "model/CachedApp.h"
#include "model/SizeCalculator.h"
#include "model/StandardizedPath.h"
#include "platform/AtomicFile.h"
#include "platform/MetadataQuery.h"
#include "platform/xpc/XpcConnection.h"
#include "platform/xpc/XpcListener.h"
#include "state/AppSettings.h"
#include "state/AppUninstallerViewModel.h"

#include <QCoroTask>
#include <QDir>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Everything the application object would build, on fixture folders.
struct Fixture {
    // Every path below is built inside this folder, which is deleted with the fixture. Members are
    // initialized in declaration order, so dir must come before home, home before applications and
    // library, and dir before defaults.
    QTemporaryDir dir;
    QString home = dir.path() + "/home";
    QString applications = home + "/Applications";
    QString library = home + "/Library";
    // One defaults store, kept in a plist inside the temporary folder, is handed to both the
    // settings and the permission manager, so values one writes the other reads.
    std::shared_ptr<UserDefaults> defaults =
        std::make_shared<UserDefaults>("test", dir.path() + "/defaults.plist");
    // The services are left empty here and built in the constructor body, after the folders they
    // are given exist.
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<PermissionManager> permissionManager;
    std::shared_ptr<SizeCalculator> sizeCalculator = std::make_shared<SizeCalculator>();
    std::unique_ptr<AppScanner> scanner;
    std::unique_ptr<RelatedFileFinder> finder;
    std::unique_ptr<FileRemover> remover;
    std::unique_ptr<PrivilegedHelperManager> helperManager;

    // Creates the applications and library folders first, then wires the services together: the
    // scanner and finder share the one size calculator, and the remover also gets the permission
    // manager and an access inspector.
    Fixture() {
        QDir().mkpath(applications);
        QDir().mkpath(library);
        settings = std::make_unique<AppSettings>(defaults, QStringList{});
        permissionManager = std::make_shared<PermissionManager>(
            defaults, PermissionManager::defaultBookmarkKey, AccessModeOverride::direct, home);
        // The scanner's only folder is the fixture's applications folder, so a bundle placed
        // elsewhere reaches the list only through a drop or a cache entry.
        scanner = std::make_unique<AppScanner>(*sizeCalculator, QStringList{applications},
                                               MetadataQuery::emptyIndex());
        finder = std::make_unique<RelatedFileFinder>(sizeCalculator);
        remover = std::make_unique<FileRemover>(sizeCalculator, permissionManager, inspector());
        // By default the helper manager points at a socket nobody listens on and a systemctl that
        // prints "disabled" and exits with status 1, so tests that do not call useHelper again run
        // with the helper off.
        useHelper(dir.path() + "/no-helper.socket", "echo disabled\nexit 1");
    }

    // The real helper manager on a socket of the test's choosing and a systemctl that runs the script.
    void useHelper(const QString& socket, const QByteArray& systemctlScript) {
        // The fake systemctl is a shell script in the temporary folder, made executable for its
        // owner only, and it is passed as the first of the two command paths with /bin/false as
        // the second.
        const QString systemctl = dir.path() + "/systemctl";
        testsupport::writeFile(systemctl, "#!/bin/sh\n" + systemctlScript + "\n");
        QFile::setPermissions(systemctl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Assigning here destroys the previous manager, and model() hands out its raw pointer, so
        // useHelper has to be called before any model is made from this fixture.
        helperManager = std::make_unique<PrivilegedHelperManager>(
            sizeCalculator, PrivilegedHelperManager::Options{socket, {systemctl, "/bin/false"}});
    }

    // Builds a fresh inspector on each call, reading file metadata from a reader rooted at the
    // fixture's home; the remover and every model get their own.
    UninstallAccessInspector inspector() const {
        return UninstallAccessInspector(
            std::make_shared<DefaultFileAccessMetadataReader>(QUrl::fromLocalFile(home)));
    }

    // The model keeps raw pointers to settings, scanner, finder, remover and helper manager, so
    // the fixture must outlive every model it makes. The default-constructed AppScanCache means
    // all models of a test share the one cache file.
    std::unique_ptr<AppUninstallerViewModel> model() {
        return std::make_unique<AppUninstallerViewModel>(AppUninstallerViewModel::Services{
            settings.get(), scanner.get(), permissionManager, finder.get(), remover.get(),
            helperManager.get(), inspector(), AppScanCache()});
    }

    // Writes a minimal Info.plist and an executable of 20000 bytes so that a computed size is
    // always positive. The executable takes the bundle name without spaces, so "Photo Lab" gets
    // Contents/MacOS/PhotoLab. Returns the bundle's path, ending in ".app".
    QString bundle(const QString& name, const QString& identifier, const QString& folder = {}) {
        const QString path = (folder.isEmpty() ? applications : folder) + '/' + name + ".app";
        testsupport::makeBundle(path, {{"CFBundleIdentifier", identifier},
                                       {"CFBundleName", name},
                                       {"CFBundleExecutable", QString(name).remove(' ')},
                                       {"CFBundleShortVersionString", "1.0"}});
        testsupport::writeFile(path + "/Contents/MacOS/" + QString(name).remove(' '), QByteArray(20000, 'x'));
        return path;
    }

    // Unprotected items belong to an ordinary user; as root the fixtures are given to "nobody".
    void disown(const QString& path) const {
        // Only when running as root does the tree change owner; for an ordinary user the files
        // already belong to that user.
        if (geteuid() == 0)
            testsupport::chownTree(path, testsupport::unprivilegedUid());
    }
};

// Stands in for the helper on its socket: passes the connection check as root, grants every approval and
// answers every removal with success, except for items whose file name is scripted to fail with a failure
// code.
class ScriptedHelper {
public:
    // When the socket cannot be listened on, m_listener stays null and nothing else is set up;
    // isListening lets a test fail at once instead of timing out on replies that never come.
    ScriptedHelper(const QString& socket, QHash<QString, QString> failures)
        : m_failures(std::move(failures)) {
        QString error;
        m_listener = XpcListener::listen(socket, &error);
        if (!m_listener)
            return;
        // Accepts every incoming connection by returning true, after installing a request handler
        // that answers by selector.
        m_listener->setDelegate([this](const std::shared_ptr<XpcConnection>& connection) {
            connection->setRequestHandler([this](const QString& selector, const QVariantMap& arguments,
                                                 const XpcConnection::Reply& reply) {
                using Protocol = PrivilegedFileRemovalXPCProtocol;
                // The connection check is answered with the user name root, whatever arguments it
                // carries.
                if (selector == Protocol::validateConnectionSelector) {
                    reply({{Protocol::userNameKey, QStringLiteral("root")}});
                    return;
                }
                // The approval of the whole uninstall, asked before its removals: granted.
                if (selector == Protocol::approveRemovalSelector) {
                    reply({{Protocol::successKey, true}, {Protocol::messageKey, QString()}});
                    return;
                }
                // Any selector other than the two above is taken as a removal request; the path is
                // recorded even when the reply is a failure.
                const QString path = arguments.value(Protocol::pathKey).toString();
                QString failure;
                {
                    // The list of removals and the failure table are read under the same lock that
                    // removals() takes, so the test can read the list while requests are still
                    // being answered.
                    const std::lock_guard lock(m_mutex);
                    m_removals.append(path);
                    // Failures are looked up by the last path component only, so the entry
                    // "com.example.PhotoLab" matches the folder ".../Caches/com.example.PhotoLab"
                    // wherever it lies.
                    failure = m_failures.value(QFileInfo(path).fileName());
                }
                // Success is true exactly when no failure text is scripted for that name, and the
                // message then carries the scripted failure code.
                reply({{Protocol::successKey, failure.isEmpty()}, {Protocol::messageKey, failure}});
            });
            connection->resume();
            return true;
        });
        m_listener->resume();
    }
    // The listener is invalidated before the object goes away, because its delegate and handlers
    // capture this.
    ~ScriptedHelper() {
        if (m_listener)
            m_listener->invalidate();
    }
    bool isListening() const { return m_listener != nullptr; }
    QStringList removals() const {
        const std::lock_guard lock(m_mutex);
        return m_removals;
    }

private:
    QHash<QString, QString> m_failures;
    std::unique_ptr<XpcListener> m_listener;
    // Mutable so that the const removals() can lock it.
    mutable std::mutex m_mutex;
    QStringList m_removals;
};

// Collects the display names in list order, which is what most checks compare against.
QStringList names(const SharedApps& apps) {
    QStringList result;
    for (const InstalledApp& app : apps)
        result.append(app.name);
    return result;
}

// The cache file the model reads and writes under the generic data location; tests check for it
// directly to see whether a save happened.
QString cachePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/Brivane Virur/app-scan-cache.json";
}

// The spy is made before loading so that a sizing end emitted while loadApplications runs is still
// counted. The wait happens only if some record still has size -1 (unknown), because when every
// size came from the cache no sizing end is ever signalled. Passing false leaves background sizing
// running on purpose.
void load(AppUninstallerViewModel& model, bool waitForSizes = true) {
    QSignalSpy sized(&model, &AppUninstallerViewModel::backgroundSizingFinished);
    QCoro::waitFor(model.loadApplications());
    const bool needsSizes = std::any_of(model.apps().begin(), model.apps().end(),
                                        [](const InstalledApp& app) { return app.size < 0; });
    if (waitForSizes && needsSizes)
        QVERIFY(sized.wait(10000));
}

// A model of the fixture's applications in name order, loaded with their sizes.
std::unique_ptr<AppUninstallerViewModel> loadedByName(Fixture& f) {
    // The order is set before loading so the first selection is the first bundle by name, "Alpha"
    // in the tests that use this.
    auto model = f.model();
    model->setSortOrder(SortOrder::name);
    load(*model);
    return model;
}

// Waits on the event loop until everything asked of the calculator so far has been answered: it answers
// in turn, while a blocking wait would run the request on this thread, out of turn.
void drain(SizeCalculator& calculator) {
    QFutureWatcher<qint64> watcher;
    QSignalSpy answered(&watcher, &QFutureWatcherBase::finished);
    // A path that does not exist still needs an answer, and that answer comes only after every
    // earlier request has been answered.
    watcher.setFuture(calculator.size(QUrl::fromLocalFile("/nonexistent/drain")));
    QVERIFY(answered.wait(20000));
}

} // namespace

// Each private slot is one test; QtTest runs init before each of them.
class AppUninstallerViewModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Starts every test without a scan cache, so the first load of each test sizes every bundle
    // itself.
    void init() { QFile::remove(cachePath()); }

    // A first launch with no cache scans and then sizes in the background; a second launch shows
    // the cached list first, then refreshes it without sizing anything.
    void firstThenCachedLaunch() {
        Fixture f;
        f.bundle("Alpha", "com.example.Alpha");
        f.bundle("Beta", "com.example.Beta");
        auto first = f.model();
        // A fresh model sorts by size unless told otherwise.
        QCOMPARE(first->sortOrder(), SortOrder::size);
        QStringList statuses;
        connect(first.get(), &AppUninstallerViewModel::scanStatusTextChanged,
                [&] { statuses.append(first->scanStatusText()); });
        QSignalSpy sized(first.get(), &AppUninstallerViewModel::backgroundSizingFinished);
        // loadApplications returns once the scan is done but before any size is known: every size
        // is still -1 and no cache exists yet. The cache is written only after background sizing
        // has filled in the sizes.
        QCoro::waitFor(first->loadApplications());
        QCOMPARE(statuses, (QStringList{"Loading Applications", "Scan Complete"}));
        QCOMPARE(first->scanProgress(), 1.0);
        for (const InstalledApp& app : first->apps())
            QCOMPARE(app.size, -1);
        QVERIFY(!QFile::exists(cachePath()));
        QVERIFY(sized.wait(10000));
        for (const InstalledApp& app : first->apps())
            QVERIFY(app.size > 0);
        QVERIFY(QFile::exists(cachePath()));
        QVERIFY(first->selectedApp());

        // Second launch: the cache fills the list first and no bundle needs sizing.
        auto second = f.model();
        statuses.clear();
        connect(second.get(), &AppUninstallerViewModel::scanStatusTextChanged,
                [&] { statuses.append(second->scanStatusText()); });
        QStringList quickNames;
        // The first appsChanged of the second model carries the cache's list while the scan is
        // still running; later changes are ignored by the early return.
        connect(second.get(), &AppUninstallerViewModel::appsChanged, [&] {
            if (!quickNames.isEmpty())
                return;
            quickNames = names(second->apps());
            QVERIFY(second->isScanning());
            QVERIFY(QFile::remove(cachePath())); // so that the end of the run must write it again
        });
        QSignalSpy secondSized(second.get(), &AppUninstallerViewModel::backgroundSizingFinished);
        QCoro::waitFor(second->loadApplications());
        // "Refreshing…" appears between the two other statuses only on this run, the one that
        // started from a cache.
        QCOMPARE(statuses, (QStringList{"Loading Applications", "Refreshing…", "Scan Complete"}));
        QCOMPARE(quickNames.size(), 2);
        QCOMPARE(second->apps().size(), 2);
        for (const InstalledApp& app : second->apps())
            QCOMPARE(app.size, first->appWithID(app.id)->size);
        QVERIFY(QFile::exists(cachePath()));
        // A short wait gives any queued sizing end a chance to arrive before the count is checked.
        QTest::qWait(20);
        QCOMPARE(secondSized.count(), 0); // nothing was left to size
    }

    // Writes a cache by hand and checks what the quick display and the scan's merge keep: two
    // entries for Alpha's path, an Apple application, a deleted bundle, a plain file named like a
    // bundle, and a bundle whose entry carries Alpha's removal footprint.
    void cacheQuickDisplayAndMerge() {
        Fixture f;
        const QString alpha = f.bundle("Alpha", "com.example.Alpha");
        const QString notes = f.bundle("Notes", "com.apple.Notes");
        InstalledApp listed{.id = standardizedPath(alpha),
                            .name = "Alpha",
                            .bundleID = "com.example.Alpha",
                            .path = QUrl::fromLocalFile(alpha)};
        // 111 and 222 are chosen unlike any real size, so the later checks can tell which entry's
        // size survived.
        listed.size = 111;
        CachedApp firstEntry(listed);
        CachedApp duplicate(listed);
        duplicate.name = "Alpha again";
        duplicate.size = 222;
        InstalledApp system{.id = standardizedPath(notes),
                            .name = "Notes",
                            .bundleID = "com.apple.Notes",
                            .path = QUrl::fromLocalFile(notes)};
        system.size = 5;
        system.isAppleApp = true;
        CachedApp gone(InstalledApp{.id = "/nowhere/Gone.app",
                                    .name = "Gone",
                                    .bundleID = "com.example.Gone",
                                    .path = QUrl::fromLocalFile("/nowhere/Gone.app")});
        gone.size = 7;
        // Not where they say: a plain file under a bundle's name, and a bundle whose entry carries
        // another bundle's footprint.
        const QString file = f.dir.path() + "/Elsewhere/File.app";
        testsupport::writeFile(file, "not a bundle");
        CachedApp plainFile(InstalledApp{.id = file, .name = "File", .path = QUrl::fromLocalFile(file)});
        const QString moved = f.bundle("Moved", "com.example.Moved", f.dir.path() + "/Elsewhere");
        InstalledApp movedApp{.id = moved, .name = "Moved", .path = QUrl::fromLocalFile(moved)};
        movedApp.removalFootprint = AppRemovalFootprint{.appBundlePath = alpha};
        // The cache must resolve to a location before the file is written straight to cachePath
        // below.
        QVERIFY(AppScanCache().cacheURL());
        testsupport::writeFile(cachePath(),
                               AppScanCache::encode(QList<CachedApp>{firstEntry, duplicate, CachedApp(system),
                                                                     gone, plainFile, CachedApp(movedApp)}));

        auto model = f.model();
        QList<QStringList> published;
        connect(model.get(), &AppUninstallerViewModel::appsChanged,
                [&] { published.append(names(model->apps())); });
        QSignalSpy sized(model.get(), &AppUninstallerViewModel::backgroundSizingFinished);
        QCoro::waitFor(model->loadApplications());
        // Both copies of one path are shown at once; the Apple application, the deleted one and those
        // not where they say are not.
        QCOMPARE(published, (QList<QStringList>{{"Alpha", "Alpha again"}, {"Alpha"}}));
        QCOMPARE(model->apps().first()->size, 111); // the first entry of a path wins the merge
        QTest::qWait(20);
        // No sizing runs, because the one remaining application took its size from the cache.
        QCOMPARE(sized.count(), 0);
        // The saved cache holds only Alpha, still at 111 although its executable alone is 20000
        // bytes, so an unchanged bundle keeps its cached size through the scan.
        const QList<CachedApp> saved = AppScanCache().load();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().size, 111);
    }

    // The scan after the cache's list publishes a bundle it finds unchanged as the very record on show,
    // so the views pass over it; a bundle that changed meanwhile comes as a new record.
    void aRescanKeepsTheRecordsItFindsUnchanged() {
        Fixture f;
        const QString alpha = f.bundle("Alpha", "com.example.Alpha");
        const QString beta = f.bundle("Beta", "com.example.Beta");
        // This first model exists only to write the cache that the next model starts from.
        load(*f.model());

        auto model = f.model();
        SharedApps quick;
        // On the cache's list, before the scan reaches the bundles, Beta's plist is rewritten with
        // version 2.0, so the scan finds Beta changed and Alpha untouched.
        connect(model.get(), &AppUninstallerViewModel::appsChanged, [&] {
            if (!quick.isEmpty())
                return;
            quick = model->apps();
            testsupport::makeBundle(beta, {{"CFBundleIdentifier", "com.example.Beta"},
                                           {"CFBundleName", "Beta"},
                                           {"CFBundleExecutable", "Beta"},
                                           {"CFBundleShortVersionString", "2.0"}});
        });
        QCoro::waitFor(model->loadApplications());
        QCOMPARE(quick.size(), 2);
        // Finds the record shown for a path; both paths are in both lists here, so the search
        // always finds one.
        const auto shown = [](const SharedApps& list, const QString& path) {
            return *std::find_if(list.cbegin(), list.cend(), [&](const Shared<InstalledApp>& app) {
                return app->path == QUrl::fromLocalFile(path);
            });
        };
        // sharesValueWith compares which shared record is held, not the fields, so it tells a
        // record that was kept apart from an equal copy.
        QVERIFY(shown(model->apps(), alpha).sharesValueWith(shown(quick, alpha)));
        QVERIFY(!shown(model->apps(), beta).sharesValueWith(shown(quick, beta)));
        QCOMPARE(shown(model->apps(), beta)->version, std::optional<QString>("2.0"));
        QCOMPARE(shown(model->apps(), alpha)->version, std::optional<QString>("1.0"));
    }

    // The new list and the first selection are published in different turns of the loop, with timers
    // run between them, so the views draw the list before they build the selection's pane.
    void theFirstSelectionComesATimerTurnAfterTheList() {
        // A zero-interval timer counts turns of the event loop, so two publications can be
        // compared by the turn they happened in.
        Fixture f;
        f.bundle("Alpha", "com.example.Alpha");
        auto model = f.model();
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();
        std::optional<int> listedAt;
        std::optional<int> selectedAt;
        connect(model.get(), &AppUninstallerViewModel::filteredAppsChanged, [&] {
            if (!model->filteredApps().isEmpty() && !listedAt) {
                listedAt = ticks;
                // When the list first has entries, nothing is selected yet.
                QVERIFY(!model->selectedApp());
            }
        });
        connect(model.get(), &AppUninstallerViewModel::selectedAppChanged, [&] {
            if (model->selectedApp() && !selectedAt)
                selectedAt = ticks;
        });
        QCoro::waitFor(model->loadApplications());
        QVERIFY(listedAt && selectedAt);
        // The selection comes on a strictly later tick than the list.
        QVERIFY(*selectedAt > *listedAt);
        QCOMPARE(model->selectedApp()->name, QString("Alpha"));
    }

    // Two rows: the reload starts before the sizing task has published anything, or just after it
    // published its first size.
    void reloadCancelsTheSizeTask_data() {
        QTest::addColumn<bool>("sizing");
        QTest::newRow("before its first size") << false;
        QTest::newRow("while it sizes") << true;
    }
    void reloadCancelsTheSizeTask() {
        QFETCH(bool, sizing);
        Fixture f;
        f.bundle("Alpha", "com.example.Alpha");
        // The cache now holds Alpha alone, so Beta and Gamma, created next, need sizing when the
        // model below loads.
        load(*f.model()); // the cache now holds Alpha with its size
        const QString beta = f.bundle("Beta", "com.example.Beta");
        const QString gamma = f.bundle("Gamma", "com.example.Gamma");

        auto model = f.model();
        QSignalSpy sized(model.get(), &AppUninstallerViewModel::backgroundSizingFinished);
        // Returns with three records listed and Beta and Gamma still being sized in the
        // background.
        QCoro::waitFor(model->loadApplications());
        QCOMPARE(model->apps().size(), 3);
        // The reload finds only Alpha, sized from the cache, and writes the cache at once. It starts either
        // before the task's first size or right when the task has applied its first size.
        const auto reload = [&]() -> QCoro::Task<> {
            QDir(beta).removeRecursively();
            QDir(gamma).removeRecursively();
            return model->loadApplications();
        };
        std::optional<QCoro::Task<>> reloading;
        // During sizing, the first appsChanged after the load returned is the task applying a
        // size, and the reload is started from inside that handler.
        if (sizing) {
            const QMetaObject::Connection once =
                connect(model.get(), &AppUninstallerViewModel::appsChanged, [&] {
                    if (!reloading)
                        reloading.emplace(reload());
                });
            // Waits until the handler above has fired, then disconnects it so the reload's own
            // publications do not start another reload.
            QTRY_VERIFY_WITH_TIMEOUT(reloading.has_value(), 10000);
            disconnect(once);
            // No sizing end has been signalled when the reload begins.
            QCOMPARE(sized.count(), 0);
        } else {
            reloading.emplace(reload());
        }
        QCoro::waitFor(std::move(*reloading));
        QCOMPARE(names(model->apps()), QStringList{"Alpha"});
        // Removing the cache again lets the checks below see whether the cancelled task saves
        // anything later.
        QVERIFY(QFile::remove(cachePath()));

        // Everything the calculator was asked before this has been answered once this is.
        drain(*f.sizeCalculator);
        QTest::qWait(50);
        // Once every earlier request has been answered, the cancelled task has neither signalled
        // an end nor written the cache.
        QCOMPARE(sized.count(), 0);
        QVERIFY(!QFile::exists(cachePath()));
    }

    void sizesArePublishedTogether() {
        Fixture f;
        // Names are zero-padded, from "Tool 00" to "Tool 39", so there are forty distinct bundles
        // in a predictable order.
        const int bundles = 40;
        for (int i = 0; i < bundles; ++i)
            f.bundle(QString("Tool %1").arg(i, 2, 10, QChar('0')), QString("com.example.tool%1").arg(i));
        auto model = f.model();
        QSignalSpy sized(model.get(), &AppUninstallerViewModel::backgroundSizingFinished);
        QCoro::waitFor(model->loadApplications());
        QVERIFY(model->selectedApp());
        int published = 0;
        // Connected only after the load returned, so only the sizing task's publications are
        // counted.
        connect(model.get(), &AppUninstallerViewModel::appsChanged, [&] { ++published; });
        QVERIFY(sized.wait(20000));
        // One publication per size re-filters the whole list each time: quadratic in the list's length.
        QVERIFY2(published > 0 && published <= bundles / 4, qPrintable(QString::number(published)));
        for (const InstalledApp& app : model->apps())
            QVERIFY(app.size > 0);
        // The selected record holds the same size as its copy in the list.
        QCOMPARE(model->selectedApp()->size, model->appWithID(model->selectedApp()->id)->size);
        for (const CachedApp& entry : AppScanCache().load())
            QVERIFY(entry.size > 0);

        // Several sizes at once: one change of the list, the selection updated, unknown identifiers passed.
        const QString selected = model->selectedApp()->id;
        // Takes the last application unless it is the selected one, in which case the first, so
        // the two identifiers always differ.
        const QString other =
            model->apps().last()->id == selected ? model->apps().first()->id : model->apps().last()->id;
        QSignalSpy appsChanged(model.get(), &AppUninstallerViewModel::appsChanged);
        QSignalSpy filteredChanged(model.get(), &AppUninstallerViewModel::filteredAppsChanged);
        const SharedApps before = model->filteredApps();
        // Three updates in one call; the third names a path that is not listed and is passed over.
        model->applyCalculatedSizes({{selected, 7}, {other, 9}, {"/nowhere/Gone.app", 3}});
        QCOMPARE(appsChanged.count(), 1);
        QCOMPARE(filteredChanged.count(), 1);
        // Only the two changed records were copied; the views' earlier list keeps its values.
        QHash<QString, Shared<InstalledApp>> earlier;
        for (const Shared<InstalledApp>& app : before)
            earlier.insert(app->id, app);
        QStringList copied;
        for (const Shared<InstalledApp>& now : model->filteredApps())
            if (!now.sharesValueWith(earlier.value(now->id)))
                copied << now->id;
        QStringList changed{selected, other};
        copied.sort();
        changed.sort();
        QCOMPARE(copied, changed);
        QCOMPARE(model->filteredApps().size(), before.size());
        // The record held in the earlier list kept its old size; only the model's current record
        // shows 9.
        QVERIFY(earlier.value(other)->size != 9);
        QCOMPARE(model->appWithID(other)->size, 9);
        QCOMPARE(model->selectedApp()->id, selected);
        QCOMPARE(model->selectedApp()->size, 7);
        // An update that names only unknown identifiers publishes nothing, so the count stays at
        // 1.
        model->applyCalculatedSizes({{"/nowhere/Gone.app", 3}});
        QCOMPARE(appsChanged.count(), 1);
    }

    // A reload that finds no bundle must clear the list, the filtered list, the selection and the
    // cache.
    void scanFindingNothingEmptiesTheList() {
        Fixture f;
        const QString alpha = f.bundle("Alpha", "com.example.Alpha");
        auto model = f.model();
        load(*model);
        QVERIFY(model->selectedApp());
        QVERIFY(QDir(alpha).removeRecursively());
        QStringList statuses;
        connect(model.get(), &AppUninstallerViewModel::scanStatusTextChanged,
                [&] { statuses.append(model->scanStatusText()); });
        QCoro::waitFor(model->loadApplications());
        // The expected statuses for this reload have no "Refreshing…" step.
        QCOMPARE(statuses, (QStringList{"Loading Applications", "Scan Complete"}));
        QVERIFY(model->apps().isEmpty());
        QVERIFY(model->filteredApps().isEmpty());
        QVERIFY(!model->selectedApp());
        // The cache is saved empty rather than left with the old entry.
        QVERIFY(AppScanCache().load().isEmpty());
    }

    void staleAndDeletedEntries() {
        Fixture f;
        const QString alpha = f.bundle("Alpha", "com.example.Alpha");
        const QString beta = f.bundle("Beta", "com.example.Beta");
        auto model = f.model();
        load(*model);
        // The lookup record carries only the standardized path as its identifier, and the found
        // record's size is kept for comparison after resizing.
        const qint64 alphaSize =
            model->apps().at(model->apps().indexOf(InstalledApp{.id = standardizedPath(alpha)}))->size;

        // Alpha changes on disk, Beta is deleted.
        struct utimbuf times {
            // Sets both access and modification times of the bundle folder to 1000000000 seconds
            // after the epoch, which is enough to make the cached entry stale.
            1000000000, 1000000000
        };
        QCOMPARE(::utime(QFile::encodeName(alpha).constData(), &times), 0);
        QVERIFY(QDir(beta).removeRecursively());

        auto reloaded = f.model();
        QList<QStringList> published;
        connect(reloaded.get(), &AppUninstallerViewModel::appsChanged,
                [&] { published.append(names(reloaded->apps())); });
        QSignalSpy sized(reloaded.get(), &AppUninstallerViewModel::backgroundSizingFinished);
        QCoro::waitFor(reloaded->loadApplications());
        // The cache's list, the first published, already omits Beta, whose bundle is gone.
        QCOMPARE(published.first(), QStringList{"Alpha"}); // the deleted bundle is not shown
        QCOMPARE(names(reloaded->apps()), QStringList{"Alpha"});
        QCOMPARE(reloaded->apps().first()->size, -1); // stale: sized again
        QVERIFY(sized.wait(10000));
        // Sized again, Alpha comes back to its earlier size, since only its dates changed.
        QCOMPARE(reloaded->apps().first()->size, alphaSize);
    }

    void secondLoadWhileLoadingIsRefused() {
        Fixture f;
        f.bundle("Alpha", "com.example.Alpha");
        auto model = f.model();
        int statusChanges = 0;
        bool refusedAtOnce = false;
        // The first status change happens inside the first run; any later change is only counted.
        connect(model.get(), &AppUninstallerViewModel::scanStatusTextChanged, [&] {
            if (++statusChanges != 1)
                return;
            // In the middle of the first run.
            QVERIFY(model->isScanning());
            auto second = model->loadApplications();
            // A refused second call is a task that is already finished and that changed no status.
            refusedAtOnce = second.isReady() && statusChanges == 1;
        });
        QCoro::waitFor(model->loadApplications());
        QVERIFY(refusedAtOnce);
        // The first run still reports its two statuses and no more.
        QCOMPARE(statusChanges, 2); // "Loading Applications", "Scan Complete"
    }

    void searchAndSort_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<SortOrder>("order");
        QTest::addColumn<QStringList>("shown");
        // Sizes: Café 10, Photo Lab unknown, Tool 0, Zeta 300; only Zeta and Café have dates (Café newer).
        QTest::newRow("size order") << "" << SortOrder::size
                                    << QStringList{"Zeta", "Café", "Tool", "Photo Lab"};
        QTest::newRow("name order") << "" << SortOrder::name
                                    << QStringList{"Café", "Photo Lab", "Tool", "Zeta"};
        // Date order is newest first (Café at 2000, Zeta at 1000), and the two undated
        // applications follow by name.
        QTest::newRow("date order, no date last")
            << "" << SortOrder::date << QStringList{"Café", "Zeta", "Photo Lab", "Tool"};
        // The search "cafe" finds "Café", "photo-lab" finds "Photo Lab", and "Gadget" matches only
        // Tool's identifier com.example.Gadget.
        QTest::newRow("diacritics fold") << "cafe" << SortOrder::name << QStringList{"Café"};
        QTest::newRow("punctuation ignored") << "photo-lab" << SortOrder::name << QStringList{"Photo Lab"};
        QTest::newRow("identifier") << "Gadget" << SortOrder::name << QStringList{"Tool"};
        // Every bundle lives under ".../home/Applications", so a lower-case folder search matches
        // all four.
        QTest::newRow("folder path") << "/applications/" << SortOrder::name
                                     << QStringList{"Café", "Photo Lab", "Tool", "Zeta"};
        QTest::newRow("punctuation only: path test alone") << "!!" << SortOrder::name << QStringList{};
        QTest::newRow("nothing") << "nothing matches" << SortOrder::name << QStringList{};
    }
    void searchAndSort() {
        QFETCH(QString, search);
        QFETCH(SortOrder, order);
        QFETCH(QStringList, shown);
        Fixture f;
        f.bundle("Café", "com.example.Cafe");
        f.bundle("Photo Lab", "com.example.PhotoLab");
        f.bundle("Tool", "com.example.Gadget");
        f.bundle("Zeta", "com.example.Zeta");
        auto model = f.model();
        load(*model);
        // Returns a copy of the listed record with that name, or an empty record if none has it.
        const auto app = [&](const QString& name) {
            for (const InstalledApp& a : model->apps())
                if (a.name == name)
                    return a;
            return InstalledApp{};
        };
        // Sizes are set through the model, and -1 marks a size as unknown.
        model->applyCalculatedSize(app("Café"), 10);
        model->applyCalculatedSize(app("Photo Lab"), -1);
        model->applyCalculatedSize(app("Tool"), 0);
        model->applyCalculatedSize(app("Zeta"), 300);
        // Each record is read after the size calls above, so replacing it with a new date keeps
        // its size; the dates are seconds since the epoch.
        InstalledApp zeta = app("Zeta");
        zeta.installedAt = QDateTime::fromSecsSinceEpoch(1000);
        model->replaceApp(zeta);
        InstalledApp cafe = app("Café");
        cafe.installedAt = QDateTime::fromSecsSinceEpoch(2000);
        model->replaceApp(cafe);
        InstalledApp tool = app("Tool");
        tool.installedAt.reset();
        model->replaceApp(tool);
        InstalledApp photo = app("Photo Lab");
        photo.installedAt.reset();
        model->replaceApp(photo);

        // The order is set before the search, and the filtered list reflects both.
        model->setSortOrder(order);
        model->setSearchText(search);
        QCOMPARE(names(model->filteredApps()), shown);
    }

    void nameOrderComparesCharactersCaseInsensitively() {
        Fixture f;
        // Identifiers come from a hash of the name only so that each bundle gets a different one.
        for (const char* name : {"Tool 9", "beta", "Tool 10", "Alpha", "Émile", "emu"})
            f.bundle(name, QString("com.example.") + QString::number(qHash(QString(name))));
        auto model = f.model();
        load(*model);
        model->setSortOrder(SortOrder::name);
        // Case and accents do not decide the order: "beta" follows "Alpha", and "Émile" comes
        // before "emu" because i precedes u. Digits compare one by one, so "Tool 10" comes before
        // "Tool 9" since 1 precedes 9.
        QCOMPARE(names(model->filteredApps()),
                 (QStringList{"Alpha", "beta", "Émile", "emu", "Tool 10", "Tool 9"}));
    }

    void selectionFollowsSearchAndReload() {
        Fixture f;
        f.bundle("Alpha", "com.example.Alpha");
        f.bundle("Beta", "com.example.Beta");
        auto model = loadedByName(f);
        QCOMPARE(model->selectedApp()->name, QString("Alpha"));
        // In name order the second record is Beta.
        model->setSelectedApp(model->appWithID(model->apps().at(1)->id));
        QCOMPARE(model->selectedApp()->name, QString("Beta"));

        // Searching "alpha" hides Beta, and the selection moves to the first shown record.
        model->setSearchText("alpha");
        QCOMPARE(model->selectedApp()->name, QString("Alpha"));
        model->setSearchText("");
        QCOMPARE(model->selectedApp()->name, QString("Alpha"));
        // With nothing shown there is no selection.
        model->setSearchText("zzz");
        QVERIFY(!model->selectedApp());

        // A reload keeps the selected application even when the search hides it.
        model->setSearchText("");
        model->setSelectedApp(model->appWithID(model->apps().at(1)->id));
        model->setSearchText("alpha");
        // A record hidden by the search can still be selected, as long as it is listed.
        model->setSelectedApp(model->appWithID(model->apps().at(1)->id)); // hidden but listed
        QCOMPARE(model->selectedApp()->name, QString("Beta"));
        // After a reload the hidden Beta is still selected.
        load(*model);
        QCOMPARE(model->selectedApp()->name, QString("Beta"));
        // An unknown path and an empty identifier both find nothing.
        QVERIFY(!model->appWithID(QString("/nowhere.app")));
        QVERIFY(!model->appWithID(std::nullopt));
    }

    // A selection is assigned, and announced, again only when its record changed: a reload that finds
    // the same bundles (with newly decoded icons) leaves it be; a size that changes replaces it.
    void unchangedSelectionIsNotAssignedAgain() {
        Fixture f;
        f.bundle("Alpha", "com.example.Alpha");
        const QString beta = f.bundle("Beta", "com.example.Beta");
        auto model = loadedByName(f);
        const InstalledApp before = *model->selectedApp();
        QSignalSpy announced(model.get(), &AppUninstallerViewModel::selectedAppChanged);
        load(*model);
        QCOMPARE(announced.count(), 0);
        // Icons are decoded again on each reload, so the cache keys differ, yet the selection does
        // not count as changed, which shows the icon is left out of that comparison.
        QVERIFY(model->appWithID(before.id)->icon.cacheKey() != before.icon.cacheKey());
        QVERIFY(!model->selectionDiffers(model->appWithID(before.id)));

        InstalledApp grown = before;
        // A size one byte larger is enough to count as a change.
        grown.size += 1;
        QVERIFY(model->selectionDiffers(grown));
        QVERIFY(model->selectionDiffers(model->appWithID(standardizedPath(beta))));
        // Having no selection differs from the current one.
        QVERIFY(model->selectionDiffers(std::nullopt));
    }

    void leftoverScanWithExclusions() {
        Fixture f;
        f.bundle("Photo Lab", "com.example.PhotoLab");
        // Two files match Photo Lab's identifier; the third belongs to another identifier and must
        // not be found.
        testsupport::writeFile(f.library + "/Caches/com.example.PhotoLab/cache.db", QByteArray(5000, 'c'));
        testsupport::writeFile(f.library + "/Preferences/com.example.PhotoLab.plist", "p");
        testsupport::writeFile(f.library + "/Caches/com.other.App/cache.db", "o");
        auto model = f.model();
        load(*model);

        QList<std::pair<double, QString>> reports;
        connect(model.get(), &AppUninstallerViewModel::relatedFilesStatusTextChanged, [&] {
            reports.append({model->relatedFilesProgress(), model->relatedFilesStatusText()});
        });
        QCoro::waitFor(model->scanRelatedFiles());
        QTest::qWait(20); // a report still queued must not land after the end
        QCOMPARE(model->relatedFilesStatusText(), QString("Leftover Scan Complete"));
        QCOMPARE(model->relatedFilesProgress(), 1.0);
        // The two found items are the cache folder and the preferences plist.
        QCOMPARE(model->selectedApp()->relatedFiles.size(), 2);
        QVERIFY(reports.size() >= 3);
        QCOMPARE(reports.first(), (std::pair<double, QString>{0.0, "Scanning Leftover Files"}));
        QCOMPARE(reports.last(), (std::pair<double, QString>{1.0, "Leftover Scan Complete"}));
        // The reports between the first and the last never go back in progress, and each carries
        // some status text.
        for (qsizetype i = 1; i + 1 < reports.size(); ++i) {
            QVERIFY2(reports.at(i).first >= reports.at(i - 1).first, qPrintable(reports.at(i).second));
            QVERIFY(!reports.at(i).second.isEmpty());
        }

        // The excluded path contains "/./", and the scan still drops the cache folder, so the
        // exclusion matches once the path is standardized.
        f.settings->addExcludedLeftoverPaths({f.library + "/Caches/./com.example.PhotoLab"});
        QCoro::waitFor(model->scanRelatedFiles());
        QCOMPARE(model->selectedApp()->relatedFiles.size(), 1);
        QCOMPARE(model->selectedApp()->relatedFiles.first().url.fileName(),
                 QString("com.example.PhotoLab.plist"));

        // A scan after another shows its own start, not the last one's end, as soon as it runs.
        QList<std::pair<double, QString>> atStart;
        // Captures progress and status the moment a scan starts, which must be the start values
        // rather than the last scan's 1.0 and "Leftover Scan Complete".
        connect(model.get(), &AppUninstallerViewModel::isFindingRelatedFilesChanged, [&] {
            if (model->isFindingRelatedFiles())
                atStart.append({model->relatedFilesProgress(), model->relatedFilesStatusText()});
        });
        f.settings->addExcludedLeftoverPaths({f.library + "/Preferences/com.example.PhotoLab.plist"});
        QCoro::waitFor(model->scanRelatedFiles());
        QCOMPARE(atStart, (QList<std::pair<double, QString>>{{0.0, "Scanning Leftover Files"}}));
        QCOMPARE(model->relatedFilesStatusText(), QString("Leftover Scan Complete"));
        QVERIFY(model->selectedApp()->relatedFiles.isEmpty());
    }

    void resultsArePublishedWithTheScansEnd() {
        // A view that draws on a change of either list must see the end state with the results, or it
        // draws them under a running scan (or the scan's end without them) and again at once.
        Fixture f;
        f.bundle("Photo Lab", "com.example.PhotoLab");
        testsupport::writeFile(f.library + "/Preferences/com.example.PhotoLab.plist", "p");
        auto model = f.model();
        load(*model);
        QStringList seen; // what each change of a list finds, as text
        // Writes down, at each list change, the selected record's item count, whether a scan runs,
        // the progress and the status text.
        const auto note = [&] {
            seen.append(QStringLiteral("%1 %2 %3 %4")
                            .arg(model->appWithID(model->selectedApp()->id)->relatedFiles.size())
                            .arg(model->isFindingRelatedFiles())
                            .arg(model->relatedFilesProgress())
                            .arg(model->relatedFilesStatusText()));
        };
        connect(model.get(), &AppUninstallerViewModel::appsChanged, note);
        connect(model.get(), &AppUninstallerViewModel::filteredAppsChanged, note);
        QCoro::waitFor(model->scanRelatedFiles());
        // Exactly two changes, one for each list, and both already see one item, no scan running,
        // progress 1 and the end text.
        QCOMPARE(seen, QStringList(2, QStringLiteral("1 0 1 Leftover Scan Complete")));
    }

    // Photo Lab Pro's identifier starts with Photo Lab's, so its plist also starts with Photo
    // Lab's identifier; the test expects each application to keep only its own plist.
    void otherListedApplicationsKeepTheirItems() {
        Fixture f;
        const QString lab = f.bundle("Photo Lab", "com.example.PhotoLab");
        f.bundle("Photo Lab Pro", "com.example.PhotoLab.Pro");
        testsupport::writeFile(f.library + "/Preferences/com.example.PhotoLab.plist", "p");
        testsupport::writeFile(f.library + "/Preferences/com.example.PhotoLab.Pro.plist", "p");
        auto model = f.model();
        load(*model);
        model->setSelectedApp(model->appWithID(standardizedPath(lab)));
        QCoro::waitFor(model->scanRelatedFiles());
        const QList<RelatedFile> found = model->selectedApp()->relatedFiles;
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().url.fileName(), QString("com.example.PhotoLab.plist"));
        // A found item starts out ticked.
        QVERIFY(found.first().isSelected);

        // An application that joins the list keeps its items from the next search on.
        testsupport::makeFolder(f.dir.path() + "/Downloads");
        const QString studio =
            f.bundle("Photo Lab Studio", "com.example.PhotoLab.Studio", f.dir.path() + "/Downloads");
        testsupport::writeFile(f.library + "/Preferences/com.example.PhotoLab.Studio.plist", "p");
        // Studio is dropped from Downloads and joins the list; from then on its plist is no longer
        // counted for Photo Lab either.
        QCoro::waitFor(model->handleDroppedApp(QUrl::fromLocalFile(studio)));
        QCOMPARE(model->apps().size(), 3);
        model->setSelectedApp(model->appWithID(standardizedPath(lab)));
        QCoro::waitFor(model->scanRelatedFiles());
        QCOMPARE(model->selectedApp()->relatedFiles.size(), 1);
        QCOMPARE(model->selectedApp()->relatedFiles.first().url.fileName(), QString("com.example.PhotoLab.plist"));
    }

    void leftoverSelectionEdits() {
        Fixture f;
        f.bundle("Photo Lab", "com.example.PhotoLab");
        testsupport::writeFile(f.library + "/Caches/com.example.PhotoLab/cache.db", "c");
        testsupport::writeFile(f.library + "/Logs/Photo Lab/log.txt", "l");
        auto model = f.model();
        load(*model);
        QCoro::waitFor(model->scanRelatedFiles());
        const QList<RelatedFile> files = model->selectedApp()->relatedFiles;
        QCOMPARE(files.size(), 2);

        // Items are toggled by their id; unticking both leaves nothing ticked.
        model->toggleRelatedFile(false, files.at(0).id);
        model->toggleRelatedFile(false, files.at(1).id);
        QCOMPARE(model->selectedApp()->selectedRelatedFiles().size(), 0);
        // Ticking all and then unticking the second leaves only the first.
        model->setAllRelatedFilesSelected(true);
        model->toggleRelatedFile(false, files.at(1).id);
        QCOMPARE(model->selectedApp()->selectedRelatedFiles(), QList<RelatedFile>{files.at(0)});
        // The listed record follows the selection.
        QCOMPARE(model->appWithID(model->selectedApp()->id)->relatedFiles.at(1).isSelected, false);

        // The preflight is refreshed first, so toggling an id no item carries must emit nothing at
        // all.
        model->refreshUninstallPreflight();
        QSignalSpy preflight(model.get(), &AppUninstallerViewModel::uninstallPreflightChanged);
        model->toggleRelatedFile(true, QUuid::createUuid());
        QCOMPARE(preflight.count(), 0);
    }

    // "Select All" ticks only what this application alone matches: an item that other applications may
    // own stays as the user left it; unticking all, or one by one, reaches every item.
    void selectAllLeavesContestedItems() {
        Fixture f;
        f.bundle("Gateway", "com.example.Gateway");
        auto model = f.model();
        load(*model);
        // Builds a one-byte cache item; a non-empty alsoMatches marks it as matched by other
        // applications too.
        const auto leftover = [&](const QString& name, bool selected, const QStringList& alsoMatches) {
            return RelatedFile{.url = QUrl::fromLocalFile(f.library + "/Caches/" + name),
                               .type = FileType::caches,
                               .size = 1,
                               .isSelected = selected,
                               .alsoMatches = alsoMatches};
        };
        InstalledApp app = *model->selectedApp();
        app.relatedFiles = {leftover("own", false, {}), leftover("shared", false, {"IDE One", "IDE Two"}),
                            leftover("shared ticked", true, {"IDE One"})};
        // The model's record is replaced wholesale with these three items.
        model->replaceApp(app);
        const auto selection = [&] {
            QList<bool> flags;
            for (const RelatedFile& file : model->selectedApp()->relatedFiles)
                flags << file.isSelected;
            return flags;
        };

        model->setAllRelatedFilesSelected(true);
        // "Select All" ticks the unshared item, leaves the shared unticked item alone, and keeps
        // the shared ticked item ticked.
        QCOMPARE(selection(), (QList<bool>{true, false, true}));
        QCOMPARE(model->appWithID(app.id)->relatedFiles.at(1).isSelected, false);
        // A single toggle still reaches a shared item.
        model->toggleRelatedFile(true, app.relatedFiles.at(1).id);
        QCOMPARE(selection(), (QList<bool>{true, true, true}));
        model->setAllRelatedFilesSelected(false);
        QCOMPARE(selection(), (QList<bool>{false, false, false}));
        model->setAllRelatedFilesSelected(true);
        // After unticking all, "Select All" ticks only the unshared item: {true, false, false}.
        QCOMPARE(selection(), (QList<bool>{true, false, false}));
    }

    // A record is only ever updated in the list, never put back into it: results that arrive for an
    // application that left the list meanwhile are dropped, and a scan that ends after the user chose
    // another application leaves the selection with that one.
    void resultsForARecordThatLeftAreDropped() {
        Fixture f;
        const QString alpha = f.bundle("Alpha", "com.example.Alpha");
        const QString beta = f.bundle("Beta", "com.example.Beta");
        testsupport::writeFile(f.library + "/Caches/com.example.Alpha/cache.db", "c");
        testsupport::writeFile(f.library + "/Caches/com.example.Beta/cache.db", "c");
        auto model = loadedByName(f);
        QCOMPARE(model->selectedApp()->name, QString("Alpha"));
        const InstalledApp alphaApp = *model->selectedApp();

        // The uninstall removed the bundle while its leftovers were searched.
        auto scan = model->scanRelatedFiles();
        QVERIFY(model->isFindingRelatedFiles());
        // The result names only the bundle as removed; waitForFinished blocks until the model has
        // applied it.
        model->applyRemovalResult(alphaApp, {.succeeded = {QUrl::fromLocalFile(alpha)}}).waitForFinished();
        QCoro::waitFor(std::move(scan));
        QCOMPARE(names(model->apps()), QStringList{"Beta"});
        // With Alpha gone, the selection falls to Beta, and the Alpha scan still ends with the
        // normal end status.
        QCOMPARE(model->selectedApp()->name, QString("Beta"));
        QCOMPARE(model->relatedFilesStatusText(), QString("Leftover Scan Complete"));
        // A later outcome for it, partial this time, does not bring it back either.
        const RelatedFile removed{.url = QUrl::fromLocalFile(f.library + "/Caches/com.example.Alpha")};
        // A partial result, with the bundle among the failures, still leaves Alpha out of the
        // list.
        model->applyRemovalResult(alphaApp, {.succeeded = {removed.url},
                                             .failed = {{QUuid::createUuid(), QUrl::fromLocalFile(alpha), "no",
                                                         RemovalFailureKind::generic}}});
        QCOMPARE(names(model->apps()), QStringList{"Beta"});

        // Beta is searched while the user moves on to Gamma.
        const QString gamma = f.bundle("Gamma", "com.example.Gamma");
        // The reload adds Gamma and keeps Beta selected.
        load(*model);
        QCOMPARE(model->selectedApp()->name, QString("Beta"));
        auto betaScan = model->scanRelatedFiles();
        model->setSelectedApp(model->appWithID(standardizedPath(gamma)));
        QCoro::waitFor(std::move(betaScan));
        QCOMPARE(model->selectedApp()->name, QString("Gamma"));
        // Beta's scan results land on Beta's record even though Gamma is now selected.
        QCOMPARE(model->appWithID(standardizedPath(beta))->relatedFiles.size(), 1);
    }

    // Only a scan of an application that runs to its end says what that application holds: a request
    // refused while another scan runs, or a scan whose application left the list, says nothing.
    void onlyAScanThatEndsMarksItsApplication() {
        Fixture f;
        const QString alpha = f.bundle("Alpha", "com.example.Alpha");
        const QString beta = f.bundle("Beta", "com.example.Beta");
        testsupport::writeFile(f.library + "/Caches/com.example.Beta/cache.db", "c");
        auto model = loadedByName(f);
        QStringList scanned;
        // The model is the context object, so the handler goes away with it.
        connect(model.get(), &AppUninstallerViewModel::relatedFilesScanned, model.get(),
                [&](const QString& id) {
                    // Told before the end is published: a view learns of the end already knowing.
                    QVERIFY(!model->isFindingRelatedFiles());
                    scanned << id;
                });
        const std::optional<InstalledApp> alphaApp = model->appWithID(standardizedPath(alpha));
        const std::optional<InstalledApp> betaApp = model->appWithID(standardizedPath(beta));

        // Alpha's scan is held open (the loop does not run) while Beta is selected and asked for.
        auto alphaScan = model->scanRelatedFiles(alphaApp);
        QCOMPARE(model->relatedFilesScanAppID(), alphaApp->id);
        model->setSelectedApp(betaApp);
        // A second request made while Alpha's scan runs is already finished when it returns.
        auto refused = model->scanRelatedFiles();
        QVERIFY(refused.isReady());
        QCoro::waitFor(std::move(alphaScan));
        QCOMPARE(scanned, QStringList{alphaApp->id});
        QVERIFY(model->relatedFilesScanAppID().isEmpty());
        // The refused request left Beta's record without items.
        QVERIFY(model->appWithID(betaApp->id)->relatedFiles.isEmpty());

        QCoro::waitFor(model->scanRelatedFiles());
        QCOMPARE(scanned, (QStringList{alphaApp->id, betaApp->id}));
        QCOMPARE(model->appWithID(betaApp->id)->relatedFiles.size(), 1);

        // Alpha leaves the list while it is searched.
        auto leftScan = model->scanRelatedFiles(alphaApp);
        model->applyRemovalResult(*alphaApp, {.succeeded = {QUrl::fromLocalFile(alpha)}}).waitForFinished();
        QCoro::waitFor(std::move(leftScan));
        // The scan whose application left the list does not report it as scanned.
        QCOMPARE(scanned, (QStringList{alphaApp->id, betaApp->id}));
    }

    // The list stays usable while it loads: an application the user selects meanwhile stays selected
    // through the cache's list and the scan's, instead of the one selected when the load started.
    void aSelectionMadeDuringALoadIsKept() {
        Fixture f;
        f.bundle("Alpha", "com.example.Alpha");
        const QString beta = f.bundle("Beta", "com.example.Beta");
        auto model = loadedByName(f);
        QCOMPARE(model->selectedApp()->name, QString("Alpha"));
        bool chosen = false;
        connect(model.get(), &AppUninstallerViewModel::appsChanged, model.get(), [&] {
            // std::exchange sets the flag and returns its old value, so only the first appsChanged
            // schedules a choice.
            if (std::exchange(chosen, true))
                return;
            // As the window's selection sync does: on a later turn of the loop.
            QTimer::singleShot(0, model.get(), [&] {
                model->setSelectedApp(model->appWithID(standardizedPath(beta)));
            });
        });
        QCoro::waitFor(model->loadApplications());
        QVERIFY(chosen);
        QCOMPARE(model->selectedApp()->name, QString("Beta"));
    }

    void drops() {
        Fixture f;
        const QString listed = f.bundle("Alpha", "com.example.Alpha");
        testsupport::makeFolder(f.dir.path() + "/Downloads");
        const QString outside = f.bundle("Dropped", "com.example.Dropped", f.dir.path() + "/Downloads");
        testsupport::makeFolder(f.dir.path() + "/Downloads/Folder");
        auto model = f.model();
        load(*model);

        // As a folder's URL, with a trailing "/" too: the message names the folder.
        const QString folder = f.dir.path() + "/Downloads/Folder";
        // Both forms give the same error id, "invalid-" followed by the folder path without the
        // slash, and the message names only the last component.
        for (const QString& dropped : QStringList{folder, folder + "/"}) {
            QCoro::waitFor(model->handleDroppedApp(QUrl::fromLocalFile(dropped)));
            QVERIFY(model->lastError());
            QCOMPARE(model->lastError()->id(), "invalid-" + folder);
            QCOMPARE(model->lastError()->errorDescription(),
                     QString("The dropped item is not a valid app bundle: Folder"));
            // Clears the error so the next drop's error can be checked on its own.
            model->setLastError(std::nullopt);
        }

        // A plain text file is refused too, and the list is unchanged.
        testsupport::writeFile(f.dir.path() + "/Downloads/Notes.txt", "n");
        QCoro::waitFor(model->handleDroppedApp(QUrl::fromLocalFile(f.dir.path() + "/Downloads/Notes.txt")));
        QVERIFY(model->lastError());
        QCOMPARE(model->apps().size(), 1);

        model->setLastError(std::nullopt);

        // A listed bundle, as a folder URL with a trailing "/", becomes the selection although hidden.
        QFile::remove(cachePath());
        model->setSearchText("nothing matches");
        QVERIFY(!model->selectedApp());
        QCoro::waitFor(model->handleDroppedApp(QUrl::fromLocalFile(listed + "/")));
        QVERIFY(!model->lastError());
        QCOMPARE(model->apps().size(), 1);
        QCOMPARE(model->selectedApp()->name, QString("Alpha"));
        QVERIFY(!QFile::exists(cachePath()));

        model->setSearchText("alpha");
        QCoro::waitFor(model->handleDroppedApp(QUrl::fromLocalFile(outside)));
        // A newly dropped bundle goes to the front of the list and becomes the selection, even
        // though the search "alpha" does not match it.
        QCOMPARE(names(model->apps()), (QStringList{"Dropped", "Alpha"}));
        QCOMPARE(model->selectedApp()->name, QString("Dropped"));
        // Its size is known once the drop has finished.
        QVERIFY(model->selectedApp()->size > 0);
        // This drop saves the cache, now with two entries.
        QCOMPARE(AppScanCache().load().size(), 2);

        // An upper-case ".APP" extension is accepted as a bundle too.
        const QString upper = f.dir.path() + "/Downloads/Upper.APP";
        testsupport::makeBundle(upper,
                                {{"CFBundleIdentifier", "com.example.Upper"}, {"CFBundleName", "Upper"}});
        QCoro::waitFor(model->handleDroppedApp(QUrl::fromLocalFile(upper)));
        QVERIFY(!model->lastError());
        QCOMPARE(names(model->apps()), (QStringList{"Upper", "Dropped", "Alpha"}));
    }

    // Another process keeps the scan cache's lock (a second instance stopped in the middle of a save):
    // every save gives up after its bounded wait with a message and leaves the old file; a refresh
    // still ends, and a dropped bundle's leftover scan still starts.
    void heldCacheLockHoldsNothingUp() {
        Fixture f;
        f.bundle("Alpha", "com.example.Alpha");
        testsupport::writeFile(f.library + "/Caches/com.example.Dropped/cache.db", "c");
        testsupport::makeFolder(f.dir.path() + "/Downloads");
        const QString dropped = f.bundle("Dropped", "com.example.Dropped", f.dir.path() + "/Downloads");
        auto model = f.model();
        load(*model);
        // A snapshot of the saved cache, so the end of the test can show the file was never
        // replaced.
        const QByteArray before = [] {
            QFile file(cachePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!before.isEmpty());
        // The lock file sits beside the cache under a hidden name, and is held here for the rest
        // of the test.
        const testsupport::HeldLock held(QFileInfo(cachePath()).path() + "/.app-scan-cache.json.lock");
        QVERIFY(held.isHeld());
        // A new bundle, so the next load has something new to save.
        f.bundle("Beta", "com.example.Beta");

        // Each wait below allows ten times the lock's wait: only a wait without end fails them.
        const int limit = 10 * AtomicFile::lockWaitMilliseconds;
        // A save that a newer one overtakes is skipped, so how many fail depends on the machine's pace.
        static QStringList failedSaves;
        failedSaves.clear();
        // Static, because only a lambda with no captures converts to the handler function pointer.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (type == QtWarningMsg && text.startsWith(QLatin1String("The scan cache was not saved: ")))
                    failedSaves.append(text);
                else if (previous)
                    previous(type, context, text);
            });
        // Restores the earlier handler when the test function returns, including through a failed
        // check.
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        QSignalSpy sized(model.get(), &AppUninstallerViewModel::backgroundSizingFinished);
        QCoro::waitFor(model->loadApplications());
        QCOMPARE(model->apps().size(), 2);
        QVERIFY(sized.wait(limit));

        // The second load is started without waiting; the test polls isScanning instead.
        model->loadApplications();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isScanning(), limit);

        bool dropEnded = false;
        // A coroutine lambda, called at once, that sets the flag when the drop ends, so the test
        // can wait for that end without blocking the loop.
        [](AppUninstallerViewModel& m, QUrl url, bool& ended) -> QCoro::Task<> {
            co_await m.handleDroppedApp(std::move(url));
            ended = true;
        }(*model, QUrl::fromLocalFile(dropped), dropEnded);
        // The leftover scan is done long before the save gives up.
        QTRY_COMPARE_WITH_TIMEOUT(model->relatedFilesStatusText(), QString("Leftover Scan Complete"),
                                  AtomicFile::lockWaitMilliseconds / 2);
        QCOMPARE(model->selectedApp()->relatedFiles.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(dropEnded, limit);

        QFile file(cachePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The cache bytes equal the snapshot, so no save got through the held lock.
        QCOMPARE(file.readAll(), before);
        QVERIFY(!failedSaves.isEmpty());
        // Every captured warning mentions the lock.
        for (const QString& failure : std::as_const(failedSaves))
            QVERIFY2(failure.contains(QLatin1String("locked")), qPrintable(failure));
    }

    void uninstallToTrash() {
        Fixture f;
        const QString app = f.bundle("Photo Lab", "com.example.PhotoLab");
        f.bundle("Other", "com.example.Other");
        const QString cache = f.library + "/Caches/com.example.PhotoLab";
        testsupport::writeFile(cache + "/cache.db", QByteArray(5000, 'c'));
        // Gives the home to an ordinary user when running as root, so no item counts as protected.
        f.disown(f.home);
        auto model = loadedByName(f);
        model->setSelectedApp(model->appWithID(standardizedPath(app)));
        QCoro::waitFor(model->scanRelatedFiles());
        QCOMPARE(model->selectedApp()->relatedFiles.size(), 1);

        QList<double> fractions;
        // Only reports made while the uninstall runs are recorded.
        connect(model.get(), &AppUninstallerViewModel::uninstallProgressChanged, [&] {
            if (model->uninstallProgress().isRunning)
                fractions.append(model->uninstallProgress().progress);
        });
        QCoro::waitFor(model->uninstallApp());
        QVERIFY(!model->lastError());
        const UninstallProgressState& state = model->uninstallProgress();
        QVERIFY(state.completed);
        QCOMPARE(state.result.failed.size(), 0);
        // The two removed items are the bundle and its cache folder.
        QCOMPARE(state.result.succeeded.size(), 2);
        QVERIFY(state.result.reclaimedSize > 0);
        QVERIFY(!QFile::exists(app));
        QVERIFY(!QFile::exists(cache));
        // The trash is the files folder of a Trash folder under the generic data location, and the
        // bundle keeps its name there.
        const QString trash =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
        QVERIFY(QFile::exists(trash + "/Photo Lab.app"));

        // The uninstalled application leaves the list and the cache, and the selection moves to
        // the one left.
        QCOMPARE(names(model->apps()), QStringList{"Other"});
        QCOMPARE(model->selectedApp()->name, QString("Other"));
        const auto cached = AppScanCache().load();
        QCOMPARE(cached.size(), 1);
        QCOMPARE(cached.first().name, QString("Other"));
        // The first running report starts at 0.
        QCOMPARE(fractions.first(), 0.0);
    }

    void protectedItemsNeedTheHelper() {
        if (geteuid() != 0)
            QSKIP("a root-owned fixture needs root");
        Fixture f;
        const QString app = f.bundle("Photo Lab", "com.example.PhotoLab");
        f.disown(f.home);
        testsupport::writeFile(f.library + "/Caches/com.example.PhotoLab/cache.db", "c");
        // The cache folder is given back to root after the home was given away, making it the one
        // protected item.
        testsupport::chownTree(f.library + "/Caches/com.example.PhotoLab", 0);
        auto model = f.model();
        load(*model);
        QCoro::waitFor(model->scanRelatedFiles());
        QSignalSpy progress(model.get(), &AppUninstallerViewModel::uninstallProgressChanged);
        QCoro::waitFor(model->uninstallApp());
        QVERIFY(model->lastError());
        const QString message = model->lastError()->errorDescription();
        QVERIFY2(message.contains("Enable Admin Helper in Settings, then try again."), qPrintable(message));
        QVERIFY2(message.contains("Admin Helper is not installed."), qPrintable(message));
        // The uninstall is refused before it starts: no progress report, the idle state, and the
        // bundle still on disk.
        QCOMPARE(progress.count(), 0);
        QCOMPARE(model->uninstallProgress(), UninstallProgressState::idle());
        QVERIFY(QFile::exists(app));
        // The preflight names the single protected item.
        QCOMPARE(model->uninstallPreflight().protectedItems.size(), 1);
    }

    void protectedItemsGoThroughTheEnabledHelper() {
        if (geteuid() != 0)
            QSKIP("a root-owned fixture needs root");
        Fixture f;
        const QString socket = f.dir.path() + "/helper.socket";
        // The scripted helper fails the cache folder, matched by its last path component, with the
        // busy-container code.
        ScriptedHelper helper(
            socket, {{"com.example.PhotoLab", PrivilegedFileRemovalXPCProtocol::protectedAppContainerBusy}});
        QVERIFY(helper.isListening());
        // The systemctl script now prints "enabled", and the manager is replaced before the model
        // is made.
        f.useHelper(socket, "echo enabled");
        const QString app = f.bundle("Photo Lab", "com.example.PhotoLab");
        f.bundle("Other", "com.example.Other");
        const QString preferences = f.library + "/Preferences/com.example.PhotoLab.plist";
        testsupport::writeFile(preferences, "p");
        f.disown(f.home);
        const QString cache = f.library + "/Caches/com.example.PhotoLab";
        testsupport::writeFile(cache + "/cache.db", "c");
        testsupport::chownTree(cache, 0);
        auto model = f.model();
        load(*model);
        model->setSelectedApp(model->appWithID(standardizedPath(app)));
        QCoro::waitFor(model->scanRelatedFiles());
        // The two items are the preferences plist and the root-owned cache folder.
        QCOMPARE(model->selectedApp()->relatedFiles.size(), 2);

        QList<UninstallProgressState> states;
        connect(model.get(), &AppUninstallerViewModel::uninstallProgressChanged,
                [&] { states.append(model->uninstallProgress()); });
        QCoro::waitFor(model->uninstallApp());
        // No error is set, even though one removal failed.
        QVERIFY(!model->lastError());
        QCOMPARE(model->uninstallPreflight().protectedItems.size(), 1);
        // The unprotected bundle and preferences go through the helper too.
        QCOMPARE(helper.removals().size(), 3);
        QVERIFY(helper.removals().contains(standardizedPath(app)));
        QVERIFY(helper.removals().contains(preferences));
        QVERIFY(helper.removals().contains(cache));
        // Reports are applied on later turns of the event loop; when the replies come back before the
        // run suspends, they land after the end and are dropped. Those applied are running and in order.
        QVERIFY(states.size() >= 2);
        for (qsizetype i = 1; i + 1 < states.size(); ++i) {
            QVERIFY(states.at(i).isRunning && !states.at(i).completed);
            QVERIFY(states.at(i).progress > states.at(i - 1).progress);
        }
        // The first report runs at 0 with the application's name and an empty result.
        QCOMPARE(states.first(),
                 (UninstallProgressState{true, 0, "Photo Lab", false, RemovalResult::empty()}));
        const UninstallProgressState& end = states.last();
        QVERIFY(!end.isRunning && end.completed);
        QCOMPARE(end.progress, 1.0);
        QCOMPARE(end.currentItemName, QString("Photo Lab"));
        QCOMPARE(end.result.succeeded.size(), 2);
        QCOMPARE(end.result.failed.size(), 1);
        // The helper's busy-container code comes back as a system-retained failure kind.
        QCOMPARE(end.result.failed.first().kind, RemovalFailureKind::systemRetainedProtectedContainer);
        // Bundle gone and only a system-retained failure: the application leaves the list and the cache.
        QCOMPARE(names(model->apps()), QStringList{"Other"});
        QCOMPARE(AppScanCache().load().size(), 1);
    }

    void progressUpdates() {
        Fixture f;
        auto model = f.model();
        // An update made while nothing runs is ignored, and the state stays idle.
        model->updateUninstallProgress("x", 0.5);
        QCOMPARE(model->uninstallProgress(), UninstallProgressState::idle());
        model->setUninstallProgress({true, 0, "App", false, RemovalResult::empty()});
        QSignalSpy changed(model.get(), &AppUninstallerViewModel::uninstallProgressChanged);
        // The same name and fraction sent twice emit one change.
        model->updateUninstallProgress("a", 0.5);
        model->updateUninstallProgress("a", 0.5);
        QCOMPARE(changed.count(), 1);

        bool ran = false;
        // The update is posted to the loop, not run at once; QTRY_VERIFY then spins the loop until
        // it runs.
        AppUninstallerViewModel::postProgressUpdate(
            model.get(), 1, "b", [&](AppUninstallerViewModel&, double, const QString&) { ran = true; });
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
        ran = false;
        AppUninstallerViewModel::postProgressUpdate(
            model.get(), 1, "b", [&](AppUninstallerViewModel&, double, const QString&) { ran = true; });
        // Destroying the model before the posted call runs means the call is never made.
        model.reset();
        QTest::qWait(20);
        QVERIFY(!ran);
    }

    void resultTable_data() {
        QTest::addColumn<bool>("bundleRemoved");
        QTest::addColumn<bool>("leftoverRemoved");
        QTest::addColumn<QString>("failures"); // "v" visible, "h" hidden, per leftover after the first
        QTest::addColumn<bool>("bundleOnDisk");
        // "leaves" means the application left the list and the cache was saved; "partial" means it
        // stays with its remaining items; "none" means it is unchanged.
        QTest::addColumn<QString>("effect"); // "leaves", "partial", "none"
        QTest::newRow("no failures") << true << true << "" << false << "leaves";
        QTest::newRow("no failures, bundle kept") << false << true << "" << true << "leaves";
        QTest::newRow("bundle removed, hidden only") << true << true << "h" << false << "leaves";
        QTest::newRow("bundle removed, one visible") << true << true << "v" << false << "leaves";
        QTest::newRow("bundle kept, something removed") << false << true << "v" << true << "partial";
        QTest::newRow("bundle gone, something removed") << false << true << "v" << false << "leaves";
        // Nothing removed, but the only failure is hidden: the record still changes ("partial"),
        // whereas a visible failure alone leaves it untouched ("none").
        QTest::newRow("nothing removed, hidden") << false << false << "h" << true << "partial";
        QTest::newRow("nothing removed, visible only") << false << false << "v" << true << "none";
        // Once the bundle is gone from disk the application leaves, whatever the result says.
        QTest::newRow("nothing removed, bundle gone") << false << false << "v" << false << "leaves";
    }
    void resultTable() {
        QFETCH(bool, bundleRemoved);
        QFETCH(bool, leftoverRemoved);
        QFETCH(QString, failures);
        QFETCH(bool, bundleOnDisk);
        QFETCH(QString, effect);
        Fixture f;
        const QString path = f.bundle("Alpha", "com.example.Alpha");
        f.bundle("Beta", "com.example.Beta");
        auto model = loadedByName(f);
        InstalledApp app = *model->appWithID(standardizedPath(path));
        // Two selected one-byte items: the first can be reported removed, the second is the one
        // every failure names.
        const RelatedFile removed{.url = QUrl::fromLocalFile(f.library + "/Caches/a"),
                                  .type = FileType::caches,
                                  .size = 1,
                                  .isSelected = true};
        const RelatedFile failed{.url = QUrl::fromLocalFile(f.library + "/Containers/b"),
                                 .type = FileType::containers,
                                 .size = 1,
                                 .isSelected = true};
        app.relatedFiles = {removed, failed};
        model->replaceApp(app);
        // Without a cache file, its presence afterwards shows that the removal result was saved.
        QFile::remove(cachePath());
        // Deleting the bundle here makes disk state differ from the result in the rows where
        // bundleOnDisk is false.
        if (!bundleOnDisk)
            QVERIFY(QDir(path).removeRecursively());

        RemovalResult result;
        if (bundleRemoved)
            result.succeeded.append(QUrl::fromLocalFile(path));
        if (leftoverRemoved)
            result.succeeded.append(removed.url);
        // Each letter adds one failure for the second item, with "h" giving the hidden,
        // system-retained kind.
        for (QChar kind : failures)
            result.failed.append({QUuid::createUuid(), failed.url, "no",
                                  kind == 'h' ? RemovalFailureKind::systemRetainedProtectedContainer
                                              : RemovalFailureKind::generic});
        model->applyRemovalResult(app, result).waitForFinished();

        const auto listed = model->appWithID(app.id);
        if (effect == "leaves") {
            QVERIFY(!listed);
            QVERIFY(QFile::exists(cachePath()));
            return;
        }
        QVERIFY(listed);
        QVERIFY(!QFile::exists(cachePath()));
        if (effect == "none") {
            QCOMPARE(listed->relatedFiles.size(), 2);
            QVERIFY(listed->suppressedRelatedFilePaths.isEmpty());
            return;
        }
        // A reported removal drops the first item, and the failed item stays last.
        QCOMPARE(listed->relatedFiles.size(), leftoverRemoved ? 1 : 2);
        QCOMPARE(listed->relatedFiles.last(), failed);
        // A hidden failure leaves one item fewer shown than held.
        QCOMPARE(listed->visibleRelatedFiles().size(),
                 failures == "h" ? listed->relatedFiles.size() - 1 : listed->relatedFiles.size());
        // The selection stays on the updated application.
        QCOMPARE(model->selectedApp()->id, app.id);
    }

    // The window may close while an operation waits; the operation then ends without touching the model.
    void operationsOutliveTheModel_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("load") << "load";
        QTest::newRow("background sizing") << "sizing";
        QTest::newRow("leftover scan") << "leftovers";
        QTest::newRow("drop") << "drop";
        QTest::newRow("uninstall") << "uninstall";
        QTest::newRow("uninstall at the helper check") << "helper check";
    }
    void operationsOutliveTheModel() {
        QFETCH(QString, operation);
        if (operation == "helper check" && geteuid() != 0)
            QSKIP("a root-owned fixture needs root");
        Fixture f;
        // The helper's status comes late, so that the uninstall waits for it.
        f.useHelper(f.dir.path() + "/no-helper.socket", "sleep 0.3\necho disabled\nexit 1");
        const QString app = f.bundle("Photo Lab", "com.example.PhotoLab");
        // In the helper-check row the home stays root-owned, so the uninstall needs the helper.
        if (operation != "helper check")
            f.disown(f.home);
        testsupport::writeFile(f.library + "/Caches/com.example.PhotoLab/cache.db", "c");
        testsupport::makeFolder(f.dir.path() + "/Downloads");
        const QString dropped = f.bundle("Dropped", "com.example.Dropped", f.dir.path() + "/Downloads");
        auto model = f.model();
        // The sizing row loads without waiting for sizes, so background sizing is still running;
        // the load row does not load here at all.
        if (operation != "load")
            load(*model, operation != "sizing");
        // Any cache file found at the end was written after the model was gone.
        QFile::remove(cachePath());
        // A walk of many files ahead of them keeps the operation's own sizes waiting.
        const QString busy = f.dir.path() + "/busy";
        // 3000 files spread over 30 folders (i / 100 gives 0 to 29).
        for (int i = 0; i < 3000; ++i)
            testsupport::writeFile(busy + QString("/%1/file%2").arg(i / 100).arg(i), "b");
        // Queued ahead of the operation, so the operation's own size requests wait behind it.
        const QFuture<qint64> walking = f.sizeCalculator->size(QUrl::fromLocalFile(busy));

        std::optional<QCoro::Task<>> task;
        if (operation == "load")
            task.emplace(model->loadApplications());
        else if (operation == "leftovers")
            task.emplace(model->scanRelatedFiles());
        else if (operation == "drop")
            task.emplace(model->handleDroppedApp(QUrl::fromLocalFile(dropped)));
        else if (operation != "sizing")
            task.emplace(model->uninstallApp());
        if (task && task->isReady())
            QSKIP("the operation ended before it waited for anything");
        // The model is destroyed while the operation waits.
        model.reset();
        if (task)
            QCoro::waitFor(std::move(*task));
        // Waits for every size request, including the operation's own, to be answered before the
        // final checks.
        drain(*f.sizeCalculator);
        QVERIFY(walking.isFinished());
        QTest::qWait(50);
        // A load, a sizing, a drop and an uninstall would each have written the cache next.
        QVERIFY(!QFile::exists(cachePath()));
        if (operation == "uninstall")
            QVERIFY(!QFile::exists(app)); // the removal itself goes on
        if (operation == "helper check")
            QVERIFY(QFile::exists(app));
    }
};

BV_TEST_MAIN(AppUninstallerViewModelTest)
#include "tst_AppUninstallerViewModel.moc"
