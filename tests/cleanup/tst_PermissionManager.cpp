/*
 * Checks how PermissionManager picks direct or bookmark access, finds the expected Library under a
 * home folder, restores, refreshes or discards a stored bookmark, and answers start, stop and
 * panel requests. A message handler installed for the whole case captures the "brivane.cleanup"
 * log category, so each test can compare the exact critical lines the manager wrote. Every test
 * starts from a wiped temporary home with Library, Application Support and Caches folders, a new
 * defaults store and no sandbox variable. Bookmark tests store data under one key before building
 * a manager, because the manager restores it when it is constructed.
 */
#include "TestSupport.h"

#include "cleanup/PermissionManager.h"
#include "platform/Bookmark.h"
#include "platform/OpenPanel.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QSignalSpy>

#include <QCoroTask>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each entry is the numeric message type, a space and the text. init clears it, so a test sees
// only its own lines.
QStringList g_logged;
// Holds the handler that was in place before initTestCase. Messages of other categories are
// forwarded to it, and cleanupTestCase reinstalls it.
QtMessageHandler g_previousHandler = nullptr;

// Matches the category name exactly. context.category is tested first because the QByteArray is
// built from it.
void capturePermissionLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "brivane.cleanup") {
        g_logged << QString::number(type) + ' ' + message;
        return;
    }
    g_previousHandler(type, context, message);
}

// Builds the same "type text" form as capturePermissionLog for QtCriticalMsg, so expected lines
// compare directly with g_logged.
QString critical(const QString& message) {
    return QString::number(QtCriticalMsg) + ' ' + message;
}

QUrl file(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// The defaults key under which every manager in these tests reads and writes its bookmark.
const QString key = QStringLiteral("permission.libraryBookmark");

// Returns -1 when stat fails, so a missing path never matches a real inode.
qint64 inodeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
}

} // namespace

class PermissionManagerTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Shared with each manager. It is rebuilt in init on a file inside the temporary folder, so a
    // stored bookmark never reaches the next test.
    std::shared_ptr<UserDefaults> m_defaults;

    // The home lives inside the temporary folder, never in the real user's home.
    QString home() const { return m_dir.path() + "/home"; }
    QString library() const { return home() + "/Library"; }

    // Bookmark access is forced, so the mode does not depend on APP_SANDBOX_CONTAINER_ID.
    std::unique_ptr<PermissionManager> bookmarkManager() {
        return std::make_unique<PermissionManager>(m_defaults, key,
                                                   AccessModeOverride::securityScopedBookmarks, home());
    }
    // A failed QVERIFY here returns only from this helper. The failure is still recorded, but the
    // calling test goes on.
    void storeBookmarkOf(const QString& path) {
        const Bookmark::Creation creation = Bookmark::create(file(path));
        QVERIFY(!creation.error);
        QVERIFY(m_defaults->setValue(key, creation.data));
    }
    // Makes a manager in bookmark mode whose scope is open on the expected Library.
    std::unique_ptr<PermissionManager> accessingManager() {
        storeBookmarkOf(library());
        auto manager = bookmarkManager();
        // The lambda wraps QVERIFY because the macro returns without a value, which cannot compile
        // in a function that returns a unique_ptr.
        [&] { QVERIFY(manager->isAccessingScopedResource() && manager->hasLibraryAccess()); }();
        return manager;
    }

private Q_SLOTS:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(capturePermissionLog); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }
    void init() {
        // Removes the temporary folder itself along with everything the previous test left,
        // including defaults.plist. The next lines rebuild the Library under it.
        QVERIFY(QDir(m_dir.path()).removeRecursively());
        testsupport::makeFolder(library() + "/Application Support");
        testsupport::makeFolder(library() + "/Caches");
        m_defaults = std::make_shared<UserDefaults>("com.brivane.Virur", m_dir.path() + "/defaults.plist");
        g_logged.clear();
        // In automatic mode the sandbox variable decides the access mode, so every test starts
        // with it unset.
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }

    void accessModeFromTheEnvironment_data() {
        QTest::addColumn<QByteArray>("variable"); // "-": absent
        QTest::addColumn<int>("accessModeOverride");
        QTest::addColumn<int>("mode");
        const int automatic = int(AccessModeOverride::automatic);
        const int direct = int(ResolvedAccessMode::direct);
        const int bookmarks = int(ResolvedAccessMode::securityScopedBookmarks);
        // Automatic mode follows the variable: absent or empty gives direct access, and any value
        // gives bookmarks. The two forced rows show that an explicit override wins either way.
        QTest::newRow("absent") << QByteArray("-") << automatic << direct;
        QTest::newRow("empty") << QByteArray("") << automatic << direct;
        QTest::newRow("set") << QByteArray("com.tool") << automatic << bookmarks;
        QTest::newRow("forced direct") << QByteArray("com.tool") << int(AccessModeOverride::direct) << direct;
        QTest::newRow("forced bookmarks")
            << QByteArray("-") << int(AccessModeOverride::securityScopedBookmarks) << bookmarks;
    }
    void accessModeFromTheEnvironment() {
        QFETCH(QByteArray, variable);
        QFETCH(int, accessModeOverride);
        QFETCH(int, mode);
        // "-" leaves the variable unset, as init left it. The "empty" row instead sets it to an
        // empty value.
        if (variable != "-")
            qputenv("APP_SANDBOX_CONTAINER_ID", variable);
        PermissionManager manager(m_defaults, key, AccessModeOverride(accessModeOverride), home());
        QCOMPARE(manager.resolvedAccessMode(), ResolvedAccessMode(mode));
    }

    // Without an explicit home the Library follows an absolute HOME; anything else falls back to the
    // password database.
    void homeFollowsAnAbsoluteHome_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("followsVariable");
        QTest::newRow("absolute") << QFile::encodeName(home()) << true;
        QTest::newRow("relative") << QByteArray("relative/home") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void homeFollowsAnAbsoluteHome() {
        QFETCH(QByteArray, variable);
        QFETCH(bool, followsVariable);
        // HOME is changed only around the constructor and restored at once, so later tests and the
        // expected value below see the real setting.
        const QByteArray saved = qgetenv("HOME");
        qputenv("HOME", variable);
        // An empty home argument makes the manager work out the home folder itself.
        PermissionManager manager(m_defaults, key, AccessModeOverride::direct, QString());
        qputenv("HOME", saved);
        const passwd* entry = getpwuid(getuid());
        QVERIFY(entry && entry->pw_dir);
        // For example, HOME "relative/home" is not absolute, so the expected Library is the
        // password entry's pw_dir plus "/Library".
        const QString expected = followsVariable ? home() : QFile::decodeName(entry->pw_dir);
        QCOMPARE(manager.expectedLibraryURL(), file(QDir::cleanPath(expected + "/Library")));
    }

    void directModeAlwaysGrantsTheExpectedLibrary() {
        // The trailing "/./" checks that the given home is normalized: the expected URL equals
        // library() with no dot and no slash.
        PermissionManager manager(m_defaults, key, AccessModeOverride::automatic, home() + "/./");
        QCOMPARE(manager.expectedLibraryURL(), file(library()));
        QVERIFY(manager.hasLibraryAccess());
        QCOMPARE(manager.libraryURL(), file(library()));

        QSignalSpy changes(&manager, &PermissionManager::permissionChanged);
        QSignalSpy access(&manager, &PermissionManager::hasLibraryAccessChanged);
        // In direct mode stopping does not take access away; the next lines see the same folder
        // and access.
        manager.stopAccessingLibrary();
        QVERIFY(manager.hasLibraryAccess());
        QCOMPARE(manager.libraryURL(), file(library()));
        QVERIFY(manager.startAccessingLibrary());
        QCOMPARE(manager.restoreLibraryURL(), file(library()));
        bool asked = false;
        manager.setOpenPanel([&](const OpenPanelRequest&) -> QCoro::Task<std::optional<QUrl>> {
            asked = true;
            co_return std::nullopt;
        });
        // Direct mode grants at once; the flag shows the panel was never consulted.
        QVERIFY(QCoro::waitFor(manager.requestLibraryAccess()));
        QVERIFY(!asked);
        // Equal values are published again.
        QCOMPARE(changes.size(), 4);
        QCOMPARE(access.size(), 4);
        // A direct-mode manager never opens a scoped resource.
        QVERIFY(!manager.isAccessingScopedResource());
        QVERIFY(g_logged.isEmpty());
    }

    void restoreAtConstruction_data() {
        QTest::addColumn<QString>("stored"); // what the stored bookmark points at
        QTest::addColumn<QString>("libraryURL");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("keepsBookmark");
        QTest::addColumn<QString>("logged");
        // In the expected logs, "@" is replaced by home() before comparing. Only the foreign,
        // vanished and corrupt rows log, and those rows clear the bookmark.
        QTest::newRow("no bookmark") << ""
                                     << "" << false << false << "";
        QTest::newRow("the expected Library") << "Library"
                                              << "Library" << true << true << "";
        QTest::newRow("through a symbolic link") << "link"
                                                 << "link" << true << true << "";
        QTest::newRow("stale: folder made again") << "stale"
                                                  << "Library" << true << true << "";
        QTest::newRow("foreign folder")
            << "Library/Application Support"
            << "" << false << false
            << "Discarded bookmark for unexpected path: @/Library/Application Support";
        QTest::newRow("vanished folder")
            << "vanished"
            << "" << false << false << "Failed to restore bookmark: The file “gone” doesn’t exist.";
        QTest::newRow("corrupt bytes")
            << "corrupt"
            << "" << false << false
            << "Failed to restore bookmark: The bookmark data isn’t in the correct format.";
    }
    void restoreAtConstruction() {
        QFETCH(QString, stored);
        QFETCH(QString, libraryURL);
        QFETCH(bool, access);
        QFETCH(bool, keepsBookmark);
        QFETCH(QString, logged);
        QByteArray before;
        // Rows that need more setup than a bookmark of a path below home.
        if (stored == "link") {
            QVERIFY(QFile::link(library(), home() + "/link"));
            storeBookmarkOf(home() + "/link");
        } else if (stored == "stale") {
            storeBookmarkOf(library());
            // The bookmarked folder moves away and a new Library is made at the same path. The
            // bookmark still resolves there, but the folder's inode differs, so the manager writes
            // refreshed data.
            QVERIFY(QDir().rename(library(), home() + "/OldLibrary"));
            testsupport::makeFolder(library());
        } else if (stored == "vanished") {
            testsupport::makeFolder(home() + "/gone");
            storeBookmarkOf(home() + "/gone");
            // The folder is removed after its bookmark is made, so resolving fails and the failure
            // is logged.
            QVERIFY(QDir(home() + "/gone").removeRecursively());
        } else if (stored == "corrupt") {
            // Bytes that are not bookmark data.
            m_defaults->setValue(key, QByteArray("not a bookmark"));
        } else if (!stored.isEmpty()) {
            // Other rows bookmark a path below home. For example, "Library/Application Support"
            // lands inside the Library and is discarded as foreign.
            storeBookmarkOf(home() + '/' + stored);
        }
        // Taken after setup to tell whether the manager kept, replaced or cleared the stored
        // bytes.
        before = m_defaults->value(key).toByteArray();

        const auto manager = bookmarkManager();
        QCOMPARE(manager->libraryURL(), libraryURL.isEmpty() ? QUrl() : file(home() + '/' + libraryURL));
        QCOMPARE(manager->hasLibraryAccess(), access);
        QCOMPARE(manager->isAccessingScopedResource(), access);
        QCOMPARE(!manager->storedBookmarkData().isEmpty(), keepsBookmark);
        if (stored == "stale") {
            // The stored bookmark reads as a property list with an "inode" entry. After the
            // refresh it names the inode of the newly made Library.
            const QVariantMap refreshed = PropertyList::read(manager->storedBookmarkData())->toMap();
            QCOMPARE(refreshed["inode"].toLongLong(), inodeOf(library()));
            QVERIFY(manager->storedBookmarkData() != before);
        } else if (keepsBookmark) {
            QCOMPARE(manager->storedBookmarkData(), before);
        } else if (!stored.isEmpty()) {
            // Cleared, not removed: the key stays with empty bytes.
            QCOMPARE(m_defaults->value(key), QVariant(QByteArray()));
        }
        QCOMPARE(g_logged,
                 logged.isEmpty() ? QStringList() : QStringList{critical(logged.replace("@", home()))});
    }

    void foreignBookmarkDropsAKnownFolder() {
        auto manager = accessingManager();
        // After stopping, the manager still knows the Library but has no scope open. The bookmark
        // of Caches then replaces what was stored.
        manager->stopAccessingLibrary();
        storeBookmarkOf(library() + "/Caches");
        QSignalSpy changes(manager.get(), &PermissionManager::permissionChanged);
        // Restoring a foreign bookmark answers no URL, forgets the known folder, posts one change
        // and logs the discarded path.
        QCOMPARE(manager->restoreLibraryURL(), std::nullopt);
        QCOMPARE(manager->libraryURL(), QUrl());
        QVERIFY(!manager->hasLibraryAccess());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(g_logged,
                 QStringList{critical("Discarded bookmark for unexpected path: " + library() + "/Caches")});
    }

    void startAndStopFollowTheStateTable() {
        auto manager = accessingManager();
        QSignalSpy changes(manager.get(), &PermissionManager::permissionChanged);

        // Starting while accessing answers the current flag and posts nothing.
        QVERIFY(manager->startAccessingLibrary());
        QCOMPARE(changes.size(), 0);

        // Accessing -> folder known, once.
        manager->stopAccessingLibrary();
        // The second stop finds nothing open, so the count stays at one.
        manager->stopAccessingLibrary();
        QCOMPARE(changes.size(), 1);
        QVERIFY(!manager->hasLibraryAccess());
        QVERIFY(!manager->isAccessingScopedResource());
        QCOMPARE(manager->libraryURL(), file(library()));
        // Stopping keeps the stored bookmark, so the folder can be opened again without the panel.
        QVERIFY(!manager->storedBookmarkData().isEmpty());

        // Folder known -> accessing again on the same folder.
        QVERIFY(manager->startAccessingLibrary());
        QCOMPARE(changes.size(), 2);
        QVERIFY(manager->isAccessingScopedResource());

        // A scope that does not open leaves the folder known, unlogged.
        manager->stopAccessingLibrary();
        // With the Library gone the scope cannot open. The stop and the failed start each post
        // once, taking the count from 2 to 4.
        QVERIFY(QDir(library()).removeRecursively());
        QVERIFY(!manager->startAccessingLibrary());
        QCOMPARE(changes.size(), 4);
        QVERIFY(!manager->hasLibraryAccess());
        QVERIFY(!manager->isAccessingScopedResource());
        QCOMPARE(manager->libraryURL(), file(library()));
        QVERIFY(g_logged.isEmpty());
    }

    void noFolderNeverGrantsAccess() {
        const auto manager = bookmarkManager();
        QSignalSpy changes(manager.get(), &PermissionManager::permissionChanged);
        // With no bookmark stored, a start fails yet still posts once. The following stop has
        // nothing open and posts nothing.
        QVERIFY(!manager->startAccessingLibrary());
        QCOMPARE(changes.size(), 1);
        manager->stopAccessingLibrary();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(manager->libraryURL(), QUrl());
        QVERIFY(g_logged.isEmpty());
    }

    void requestThroughThePanel_data() {
        QTest::addColumn<bool>("scopeOpen");
        QTest::addColumn<QString>("answer"); // "cancel", or the folder picked below home
        QTest::addColumn<bool>("granted");
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("logged");
        // Picking the Library posts twice from a manager with no scope open and once from one
        // already accessing. Cancels and refusals post nothing and change nothing.
        QTest::newRow("cancelled") << false << "cancel" << false << 0 << "";
        QTest::newRow("cancelled while accessing") << true << "cancel" << false << 0 << "";
        QTest::newRow("Library, no scope open") << false << "Library" << true << 2 << "";
        QTest::newRow("Library, scope open") << true << "Library" << true << 1 << "";
        // A trailing slash is accepted. libraryURL keeps the reply as given, while the stored
        // bookmark resolves to the Library without the slash.
        QTest::newRow("Library with a trailing slash") << false << "Library/" << true << 2 << "";
        QTest::newRow("Caches") << true << "Library/Caches" << false << 0
                                << "User selected invalid Library root: @/Library/Caches";
        // The Library is removed before construction, so creating a bookmark of the picked path
        // fails, and the failure is logged.
        QTest::newRow("missing Library") << false << "missing" << false << 0
                                         << "Failed to save bookmark: The file “Library” doesn’t exist.";
    }
    void requestThroughThePanel() {
        QFETCH(bool, scopeOpen);
        QFETCH(QString, answer);
        QFETCH(bool, granted);
        QFETCH(int, posts);
        QFETCH(QString, logged);
        std::unique_ptr<PermissionManager> manager;
        if (scopeOpen) {
            manager = accessingManager();
        } else if (answer == "missing") {
            QVERIFY(QDir(library()).removeRecursively());
            manager = bookmarkManager();
        } else {
            manager = bookmarkManager();
        }
        // Recorded so the refused rows can check that nothing changed.
        const QByteArray bookmarkBefore = manager->storedBookmarkData();
        const QUrl folderBefore = manager->libraryURL();
        const bool accessBefore = manager->hasLibraryAccess();

        QList<OpenPanelRequest> requests;
        // The "missing" row answers with the path of the Library that no longer exists.
        const std::optional<QUrl> reply =
            answer == "cancel"
                ? std::nullopt
                : std::optional<QUrl>(file(home() + '/' + (answer == "missing" ? "Library" : answer)));
        // The panel captures requests and reply by reference. Both outlive the call because
        // waitFor blocks until the request ends.
        manager->setOpenPanel([&](const OpenPanelRequest& request) -> QCoro::Task<std::optional<QUrl>> {
            requests << request;
            co_return reply;
        });
        QSignalSpy changes(manager.get(), &PermissionManager::permissionChanged);
        QCOMPARE(QCoro::waitFor(manager->requestLibraryAccess()), granted);

        // Every row asks the panel exactly once, even when a scope is already open.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].startingFolder, file(library()));
        QCOMPARE(requests[0].prompt, "Grant Access");
        QCOMPARE(requests[0].message,
                 "Choose your Library folder so Brivane Virur can find app leftovers. Do not "
                 "pick subfolders like Application Support or Caches.");
        QCOMPARE(changes.size(), posts);
        QCOMPARE(g_logged,
                 logged.isEmpty() ? QStringList() : QStringList{critical(logged.replace("@", home()))});
        if (granted) {
            QVERIFY(manager->hasLibraryAccess());
            QCOMPARE(manager->libraryURL(), *reply);
            QCOMPARE(Bookmark::resolve(manager->storedBookmarkData()).url, file(library()));
        } else {
            QCOMPARE(manager->storedBookmarkData(), bookmarkBefore);
            QCOMPARE(manager->libraryURL(), folderBefore);
            QCOMPARE(manager->hasLibraryAccess(), accessBefore);
        }
    }

    // Without a panel of its own the manager asks the one installed in the platform layer, and with none
    // installed it is refused at once rather than left waiting.
    void requestThroughTheInstalledPanel() {
        const auto manager = bookmarkManager();
        // No panel is set on the manager and none is installed, so the request is refused without
        // waiting.
        QCOMPARE(QCoro::waitFor(manager->requestLibraryAccess()), false);

        QList<QUrl> startingFolders;
        OpenPanel::setPresenter([&](const OpenPanelRequest& request) -> QCoro::Task<std::optional<QUrl>> {
            startingFolders << request.startingFolder;
            co_return file(library());
        });
        const bool granted = QCoro::waitFor(manager->requestLibraryAccess());
        // Removed before the checks, so a failing check cannot leave the presenter installed for
        // later tests.
        OpenPanel::setPresenter({});
        QVERIFY(granted);
        // The installed presenter was asked once, starting at the expected Library.
        QCOMPARE(startingFolders, QList<QUrl>{file(library())});
        QCOMPARE(manager->libraryURL(), file(library()));
    }
};

BV_TEST_MAIN(PermissionManagerTest)
#include "tst_PermissionManager.moc"
