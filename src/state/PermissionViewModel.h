/*
 * Declares the read-only properties that views bind to, each with its own change signal, and the
 * private setters that the queued updates call. The manager is shared with its other holders:
 * manager() hands out a reference, and sharedManager() hands out another owning pointer.
 */
#pragma once

#include "cleanup/PermissionManager.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

// The views' mirror of the permission manager, updated on a later turn of the main event loop.
class PermissionViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLibraryAccess READ hasLibraryAccess NOTIFY hasLibraryAccessChanged)
    Q_PROPERTY(QString libraryPath READ libraryPath NOTIFY libraryPathChanged)
    Q_PROPERTY(bool isRequestingAccess READ isRequestingAccess NOTIFY isRequestingAccessChanged)

public:
    explicit PermissionViewModel(std::shared_ptr<PermissionManager> manager, QObject* parent = nullptr);

    bool hasLibraryAccess() const { return m_hasLibraryAccess; }
    QString libraryPath() const { return m_libraryPath; }
    bool isRequestingAccess() const { return m_isRequestingAccess; }
    PermissionManager& manager() const { return *m_manager; }
    std::shared_ptr<PermissionManager> sharedManager() const { return m_manager; }

    // Marks the model as requesting until the manager's Library request completes, then yields
    // whether access was granted.
    QCoro::Task<bool> requestAccess();

Q_SIGNALS:
    void hasLibraryAccessChanged();
    void libraryPathChanged();
    void isRequestingAccessChanged();

private:
    void setHasLibraryAccess(bool value);
    void setLibraryPath(const QString& value);
    void setIsRequestingAccess(bool value);

    bool m_hasLibraryAccess = false;
    QString m_libraryPath;
    bool m_isRequestingAccess = false;
    std::shared_ptr<PermissionManager> m_manager;
};
