#pragma once

#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(permissionLogger)

// How the Library is reached.
enum class ResolvedAccessMode { direct, securityScopedBookmarks };
// How the manager chooses its access mode at construction; the application passes automatic.
enum class AccessModeOverride { automatic, direct, securityScopedBookmarks };

// What the open panel is asked to show.
struct LibraryOpenPanelRequest {
    QUrl startingFolder;
    QString message;
    QString prompt;
};

// Decides once how the signed-in user's Library is reached and publishes whether it may be used now.
// Confined to the main thread.
class PermissionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLibraryAccess READ hasLibraryAccess NOTIFY hasLibraryAccessChanged)
    Q_PROPERTY(QUrl libraryURL READ libraryURL NOTIFY libraryURLChanged)

public:
    // Answers the open panel: the chosen folder, or none when the user cancelled or chose nothing.
    using OpenPanel = std::function<QCoro::Task<std::optional<QUrl>>(const LibraryOpenPanelRequest&)>;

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

    // Replaces the folder dialog, for tests.
    void setOpenPanel(OpenPanel openPanel) { m_openPanel = std::move(openPanel); }
    static QCoro::Task<std::optional<QUrl>> showOpenPanel(LibraryOpenPanelRequest request);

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
    OpenPanel m_openPanel;
};
