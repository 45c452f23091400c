#pragma once

#include "platform/OpenPanel.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// How the Library is reached.
enum class ResolvedAccessMode { direct, securityScopedBookmarks };
// How the manager chooses its access mode at construction; the application passes automatic.
enum class AccessModeOverride { automatic, direct, securityScopedBookmarks };

// Decides once how the signed-in user's Library is reached and publishes whether it may be used now.
// Confined to the main thread.
class PermissionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLibraryAccess READ hasLibraryAccess NOTIFY hasLibraryAccessChanged)
    Q_PROPERTY(QUrl libraryURL READ libraryURL NOTIFY libraryURLChanged)

public:
    static inline const QString permissionChangedNotification =
        QStringLiteral("PermissionManager.permissionChanged");
    static inline const QString defaultBookmarkKey = QStringLiteral("permission.libraryBookmark");
    static inline const QString sandboxEnvironmentVariable = QStringLiteral("APP_SANDBOX_CONTAINER_ID");

    // homeDirectory empty: the home folder of the process's real user from the password database.
    PermissionManager(std::shared_ptr<UserDefaults> userDefaults, const QString& bookmarkKey,
                      AccessModeOverride accessModeOverride, const QString& homeDirectory = {},
                      QObject* parent = nullptr);

    bool hasLibraryAccess() const { return m_hasLibraryAccess; }
    // Empty while there is no folder.
    QUrl libraryURL() const { return m_libraryURL; }
    bool isAccessingScopedResource() const { return m_isAccessingScopedResource; }
    ResolvedAccessMode resolvedAccessMode() const { return m_resolvedAccessMode; }
    QUrl expectedLibraryURL() const { return m_expectedLibraryURL; }
    QByteArray storedBookmarkData() const;

    static ResolvedAccessMode resolveAccessMode(AccessModeOverride accessModeOverride);
    bool isExpectedLibraryRoot(const QUrl& url) const;

    std::optional<QUrl> restoreLibraryURL();
    bool startAccessingLibrary();
    void stopAccessingLibrary();
    // Suspends until the user has answered the open panel.
    QCoro::Task<bool> requestLibraryAccess();

    // Replaces the panel the application installed, for tests.
    void setOpenPanel(OpenPanel::Presenter openPanel) { m_openPanel = std::move(openPanel); }

Q_SIGNALS:
    void hasLibraryAccessChanged(bool hasLibraryAccess);
    void libraryURLChanged(const QUrl& libraryURL);
    // Posted as "PermissionManager.permissionChanged"; the sender is the manager.
    void permissionChanged();

private:
    void setHasLibraryAccess(bool value);
    void setLibraryURL(const QUrl& value);
    void setStoredBookmarkData(const QByteArray& data);
    void publishDirectAccess();
    void forgetBookmark(const QString& failure);

    std::shared_ptr<UserDefaults> m_userDefaults;
    QString m_bookmarkKey;
    bool m_hasLibraryAccess = false;
    QUrl m_libraryURL;
    bool m_isAccessingScopedResource = false;
    ResolvedAccessMode m_resolvedAccessMode;
    QUrl m_expectedLibraryURL;
    OpenPanel::Presenter m_openPanel;
};
