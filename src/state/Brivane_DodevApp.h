/*
 * Declares the owner of every service and view model in the application. Its accessors hand out
 * references that stay valid for its lifetime, and the Options let a caller replace the scan
 * folders, launch arguments, helper socket and home directory.
 */
#pragma once

#include "cleanup/UninstallAccessInspector.h"

#include <QStringList>

#include <memory>

class AppScanner;
class AppSettings;
class AppUpdater;
class AppUninstallerViewModel;
class FileRemover;
class PermissionManager;
class PermissionViewModel;
class PrivilegedHelperManager;
class RelatedFileFinder;
class SizeCalculator;
class UserDefaults;

// The application's object graph, built once in a fixed order and kept until the process ends.
class Brivane_DodevApp {
public:
    // Used as the key of the user-defaults store that the settings and the permission manager
    // share.
    static inline const QString bundleIdentifier = QStringLiteral("com.brivane.Virur");

    struct Options {
        QStringList scanPaths;    // empty: "/Applications", then "~/Applications"
        QStringList arguments;    // the launch arguments the settings look at
        QString helperSocketPath; // empty: the helper's system socket
        QString homeDirectory;    // empty: the user's home from the password database
    };

    Brivane_DodevApp();
    explicit Brivane_DodevApp(Options options);
    ~Brivane_DodevApp();

    AppSettings& settings() const { return *m_settings; }
    PermissionManager& permissionManager() const { return *m_permissionManager; }
    // For callers that must share ownership, as the permission view model does.
    std::shared_ptr<PermissionManager> sharedPermissionManager() const { return m_permissionManager; }
    SizeCalculator& sizeCalculator() const { return *m_sizeCalculator; }
    // The inspector is held by value, so this reference lives exactly as long as this object.
    const UninstallAccessInspector& accessInspector() const { return m_accessInspector; }
    AppScanner& scanner() const { return *m_scanner; }
    RelatedFileFinder& relatedFileFinder() const { return *m_relatedFileFinder; }
    FileRemover& fileRemover() const { return *m_fileRemover; }
    PrivilegedHelperManager& helperManager() const { return *m_helperManager; }
    AppUninstallerViewModel& appViewModel() const { return *m_appViewModel; }
    PermissionViewModel& permissionViewModel() const { return *m_permissionViewModel; }
    AppUpdater& appUpdater() const { return *m_appUpdater; }

private:
    // The declaration order below is the construction order. Moving a member above one it depends
    // on would hand it a null pointer at construction.
    std::shared_ptr<UserDefaults> m_defaults;
    std::unique_ptr<AppSettings> m_settings;
    std::shared_ptr<PermissionManager> m_permissionManager;
    std::shared_ptr<SizeCalculator> m_sizeCalculator;
    UninstallAccessInspector m_accessInspector;
    std::unique_ptr<AppScanner> m_scanner;
    std::unique_ptr<RelatedFileFinder> m_relatedFileFinder;
    std::unique_ptr<FileRemover> m_fileRemover;
    std::unique_ptr<PrivilegedHelperManager> m_helperManager;
    // Declared after every service it is given, so it is destroyed before any of them.
    std::unique_ptr<AppUninstallerViewModel> m_appViewModel;
    std::unique_ptr<PermissionViewModel> m_permissionViewModel;
    std::unique_ptr<AppUpdater> m_appUpdater;
};
