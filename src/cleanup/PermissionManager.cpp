/*
 * Decides how the Library folder is reached and publishes that through the libraryURLChanged,
 * hasLibraryAccessChanged and permissionChanged signals. In direct mode every public step just
 * republishes the expected Library folder with access granted. In bookmark mode the constructor
 * restores a stored bookmark, checks that it resolves to the expected Library folder, refreshes it
 * when stale and then starts access. requestLibraryAccess asks the user through the open panel,
 * checks the choice the same way, stores a new bookmark and starts access on it.
 */
#include "PermissionManager.h"

#include "cleanup/CleanupLog.h"
#include "model/StandardizedPath.h"
#include "platform/Bookmark.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <pwd.h>
#include <unistd.h>

namespace {

// The user's real home folder. On Linux an absolute HOME wins, as in GLib, so that the application, its
// tests and a sample run on a throwaway home all see one home; macOS asks the password database only.
QString passwordDatabaseHome() {
#ifndef Q_OS_MACOS
    // Only an absolute HOME counts; a relative or empty one falls through to the password
    // database.
    if (const QByteArray home = qgetenv("HOME"); home.startsWith('/'))
        return QFile::decodeName(home);
#endif
    // A missing entry or an empty home directory falls back to Qt's own idea of home.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return QFile::decodeName(entry->pw_dir);
    return QDir::homePath();
}

QUrl libraryUnder(const QString& home) {
    // For example "/home/a" gives the local file URL of "/home/a/Library".
    return QUrl::fromLocalFile(standardizedPath(QDir(home).filePath(QStringLiteral("Library"))));
}

// The folder's path with symbolic links resolved; parts that do not exist are kept as written.
QString resolvedFolderPath(const QUrl& url) {
    const QString path = standardizedPath(url);
    // canonicalFilePath is empty when the path does not exist, so the written path is kept.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : standardizedPath(canonical);
}

} // namespace

PermissionManager::PermissionManager(std::shared_ptr<UserDefaults> userDefaults, const QString& bookmarkKey,
                                     AccessModeOverride accessModeOverride, const QString& homeDirectory,
                                     QObject* parent)
    : QObject(parent)
    , m_userDefaults(std::move(userDefaults))
    , m_bookmarkKey(bookmarkKey)
    , m_resolvedAccessMode(resolveAccessMode(accessModeOverride))
    , m_expectedLibraryURL(libraryUnder(homeDirectory.isEmpty() ? passwordDatabaseHome() : homeDirectory))
    , m_openPanel(&OpenPanel::run) {
    // restoreLibraryURL must run first: startAccessingLibrary refuses when no library URL has been
    // set.
    if (m_resolvedAccessMode == ResolvedAccessMode::securityScopedBookmarks) {
        restoreLibraryURL();
        startAccessingLibrary();
    } else {
        publishDirectAccess();
    }
}

ResolvedAccessMode PermissionManager::resolveAccessMode(AccessModeOverride accessModeOverride) {
    switch (accessModeOverride) {
    case AccessModeOverride::direct:
        return ResolvedAccessMode::direct;
    case AccessModeOverride::securityScopedBookmarks:
        return ResolvedAccessMode::securityScopedBookmarks;
    case AccessModeOverride::automatic:
        break;
    }
    // Automatic mode uses bookmarks only when APP_SANDBOX_CONTAINER_ID is set to a non-empty
    // value.
    return qEnvironmentVariableIsEmpty("APP_SANDBOX_CONTAINER_ID")
               ? ResolvedAccessMode::direct
               : ResolvedAccessMode::securityScopedBookmarks;
}

bool PermissionManager::isExpectedLibraryRoot(const QUrl& url) const {
    // Both sides are resolved, so a Library folder reached through a symbolic link still compares
    // equal; a non-local URL never matches.
    return url.isLocalFile() && resolvedFolderPath(url) == resolvedFolderPath(m_expectedLibraryURL);
}

QByteArray PermissionManager::storedBookmarkData() const {
    if (!m_userDefaults)
        return {};
    const QVariant stored = m_userDefaults->value(m_bookmarkKey);
    // A stored value of any other type is treated as no bookmark.
    return stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : QByteArray();
}

void PermissionManager::setStoredBookmarkData(const QByteArray& data) {
    // A failed write is not reported: the bookmark then lives until the process ends.
    if (m_userDefaults)
        m_userDefaults->setValue(m_bookmarkKey, data);
}

void PermissionManager::setHasLibraryAccess(bool value) {
    m_hasLibraryAccess = value;
    Q_EMIT hasLibraryAccessChanged(value);
}

void PermissionManager::setLibraryURL(const QUrl& value) {
    m_libraryURL = value;
    Q_EMIT libraryURLChanged(value);
}

void PermissionManager::publishDirectAccess() {
    setLibraryURL(m_expectedLibraryURL);
    setHasLibraryAccess(true);
    Q_EMIT permissionChanged();
}

// The library URL is left as it was; only the stored data and the access flag are cleared.
void PermissionManager::forgetBookmark(const QString& failure) {
    setStoredBookmarkData({});
    setHasLibraryAccess(false);
    Q_EMIT permissionChanged();
    qCCritical(cleanupLog, "Failed to restore bookmark: %s", qUtf8Printable(failure));
}

std::optional<QUrl> PermissionManager::restoreLibraryURL() {
    if (m_resolvedAccessMode == ResolvedAccessMode::direct) {
        publishDirectAccess();
        return m_expectedLibraryURL;
    }
    const QByteArray stored = storedBookmarkData();
    if (stored.isEmpty()) {
        setHasLibraryAccess(false);
        Q_EMIT permissionChanged();
        return std::nullopt;
    }
    const Bookmark::Resolution resolution = Bookmark::resolve(stored);
    // A bookmark that cannot be resolved is erased, so the next start asks the user again instead
    // of failing the same way.
    if (resolution.error) {
        forgetBookmark(resolution.error->localizedDescription);
        return std::nullopt;
    }
    // A bookmark that points anywhere but the expected Library folder is dropped along with the
    // published URL, so nothing outside that folder is searched.
    if (!isExpectedLibraryRoot(resolution.url)) {
        setStoredBookmarkData({});
        setLibraryURL({});
        setHasLibraryAccess(false);
        Q_EMIT permissionChanged();
        qCCritical(cleanupLog, "Discarded bookmark for unexpected path: %s",
                   qUtf8Printable(resolution.url.toLocalFile()));
        return std::nullopt;
    }
    // A stale bookmark still resolves, but it is replaced by a fresh one; if that cannot be made,
    // the old one is forgotten.
    if (resolution.isStale) {
        const Bookmark::Creation refreshed = Bookmark::create(resolution.url);
        if (refreshed.error) {
            forgetBookmark(refreshed.error->localizedDescription);
            return std::nullopt;
        }
        setStoredBookmarkData(refreshed.data);
    }
    // Access is not started here; the caller follows with startAccessingLibrary.
    setLibraryURL(resolution.url);
    return resolution.url;
}

bool PermissionManager::startAccessingLibrary() {
    if (m_resolvedAccessMode == ResolvedAccessMode::direct) {
        publishDirectAccess();
        return true;
    }
    // A second start while access is held returns the current state without starting access again.
    if (m_isAccessingScopedResource)
        return m_hasLibraryAccess;
    if (m_libraryURL.isEmpty()) {
        setHasLibraryAccess(false);
        Q_EMIT permissionChanged();
        return false;
    }
    const bool granted = Bookmark::startAccessingSecurityScopedResource(m_libraryURL);
    m_isAccessingScopedResource = granted;
    setHasLibraryAccess(granted);
    Q_EMIT permissionChanged();
    return granted;
}

void PermissionManager::stopAccessingLibrary() {
    if (m_resolvedAccessMode == ResolvedAccessMode::direct) {
        publishDirectAccess();
        return;
    }
    // Stopping when access was never started is a no-op and emits nothing.
    if (!m_isAccessingScopedResource || m_libraryURL.isEmpty())
        return;
    Bookmark::stopAccessingSecurityScopedResource(m_libraryURL);
    m_isAccessingScopedResource = false;
    setHasLibraryAccess(false);
    Q_EMIT permissionChanged();
}

QCoro::Task<bool> PermissionManager::requestLibraryAccess() {
    if (m_resolvedAccessMode == ResolvedAccessMode::direct) {
        publishDirectAccess();
        co_return true;
    }
    const OpenPanelRequest request{
        .startingFolder = m_expectedLibraryURL,
        .message = tr("Choose your Library folder so Brivane Virur can find app leftovers. Do not pick "
                      "subfolders like Application Support or Caches."),
        .prompt = tr("Grant Access"),
    };
    // The object may be destroyed while the panel is open; the guard detects that after the await,
    // before any member is touched.
    QPointer<PermissionManager> self(this);
    const OpenPanel::Presenter openPanel = m_openPanel;
    QCoro::Task<std::optional<QUrl>> answering = openPanel(request);
    const std::optional<QUrl> chosen = co_await std::move(answering);
    // A cancelled panel or an empty choice yields false and leaves the state unchanged.
    if (!self || !chosen || chosen->isEmpty())
        co_return false;
    // Choosing a subfolder such as Caches is rejected here, not stored.
    if (!isExpectedLibraryRoot(*chosen)) {
        qCCritical(cleanupLog, "User selected invalid Library root: %s",
                   qUtf8Printable(chosen->isLocalFile() ? chosen->toLocalFile() : chosen->path()));
        co_return false;
    }
    const Bookmark::Creation creation = Bookmark::create(*chosen);
    if (creation.error) {
        qCCritical(cleanupLog, "Failed to save bookmark: %s",
                   qUtf8Printable(creation.error->localizedDescription));
        co_return false;
    }
    setStoredBookmarkData(creation.data);
    setLibraryURL(*chosen);
    // The result of starting access is the final answer; the stored bookmark stays even when
    // access is refused.
    const bool granted = startAccessingLibrary();
    setHasLibraryAccess(granted);
    Q_EMIT permissionChanged();
    co_return granted;
}
