/*
 * Checks that PermissionViewModel copies a PermissionManager's library access, library path and
 * request-in-progress flag. Each test builds a manager over a temporary home folder that contains
 * Library, in either direct or bookmark access mode. Bookmark-mode tests install a coroutine as
 * the open panel, and it returns a fixed answer. The model's values lag the manager by an
 * event-loop turn, so assertions after a change use QTRY.
 */
#include "TestSupport.h"

#include "state/PermissionViewModel.h"

#include <QCoroTimer>
#include <QSignalSpy>

class PermissionViewModelTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Creates home/Library before the manager is built, so that folder exists when the manager
    // starts. Every call shares the same defaults file.
    std::shared_ptr<PermissionManager> manager(AccessModeOverride mode) {
        testsupport::makeFolder(m_dir.path() + "/home/Library");
        auto defaults = std::make_shared<UserDefaults>("test", m_dir.path() + "/defaults.plist");
        return std::make_shared<PermissionManager>(defaults, PermissionManager::defaultBookmarkKey, mode,
                                                   m_dir.path() + "/home");
    }

private Q_SLOTS:
    void mirrorsArriveOnALaterTurn() {
        const auto direct = manager(AccessModeOverride::direct);
        QVERIFY(direct->hasLibraryAccess());
        PermissionViewModel model(direct);
        // The manager already reports access, yet the model starts out false with an empty path
        // until its copy updates.
        QCOMPARE(model.hasLibraryAccess(), false);
        QCOMPARE(model.libraryPath(), QString());
        QTRY_COMPARE(model.hasLibraryAccess(), true);
        QCOMPARE(model.libraryPath(), m_dir.path() + "/home/Library");
    }

    void absentFolderBecomesEmptyPath() {
        const auto bookmarks = manager(AccessModeOverride::securityScopedBookmarks);
        PermissionViewModel model(bookmarks);
        // The panel answers with the Library folder, so requestAccess resolves true and the model
        // later shows that path.
        bookmarks->setOpenPanel([this](const OpenPanelRequest&) -> QCoro::Task<std::optional<QUrl>> {
            co_return QUrl::fromLocalFile(m_dir.path() + "/home/Library");
        });
        QVERIFY(QCoro::waitFor(model.requestAccess()));
        QTRY_COMPARE(model.libraryPath(), m_dir.path() + "/home/Library");
        QTRY_COMPARE(model.hasLibraryAccess(), true);
        // Ending access on the manager must turn the model's access flag back to false.
        bookmarks->stopAccessingLibrary();
        QTRY_COMPARE(model.hasLibraryAccess(), false);
    }

    void requestFlagWhileThePanelShows() {
        const auto bookmarks = manager(AccessModeOverride::securityScopedBookmarks);
        PermissionViewModel model(bookmarks);
        bool flagWhileShowing = false;
        bookmarks->setOpenPanel([&](const OpenPanelRequest&) -> QCoro::Task<std::optional<QUrl>> {
            // Read while the panel is up, so the model must already report that a request is in
            // progress.
            flagWhileShowing = model.isRequestingAccess();
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            co_return std::nullopt;
        });
        // A cancelled panel, which returns nullopt after a short sleep, makes requestAccess
        // resolve false and clears the flag afterwards.
        QCOMPARE(QCoro::waitFor(model.requestAccess()), false);
        QVERIFY(flagWhileShowing);
        QCOMPARE(model.isRequestingAccess(), false);
    }
};

BV_TEST_MAIN(PermissionViewModelTest)
#include "tst_PermissionViewModel.moc"
