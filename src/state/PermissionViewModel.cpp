/*
 * Keeps copies of the manager's access flag and Library path that views can bind to, fed only
 * through queued connections. It also tracks whether a request started through this model is under
 * way.
 */
#include "PermissionViewModel.h"

#include <QPointer>

PermissionViewModel::PermissionViewModel(std::shared_ptr<PermissionManager> manager, QObject* parent)
    : QObject(parent)
    , m_manager(std::move(manager)) {
    // Queued delivery: the mirrors lag the manager by one turn of the event loop, the current values
    // included.
    connect(m_manager.get(), &PermissionManager::hasLibraryAccessChanged, this,
            &PermissionViewModel::setHasLibraryAccess, Qt::QueuedConnection);
    connect(
        m_manager.get(), &PermissionManager::libraryURLChanged, this,
        [this](const QUrl& url) { setLibraryPath(url.isEmpty() ? QString() : url.path()); },
        Qt::QueuedConnection);
    // The current values are read now but applied on a later turn, in order with any queued change
    // signals; until then the mirrors hold false and an empty path. The guarded pointer skips the
    // call if the model was destroyed first.
    const QPointer<PermissionViewModel> self(this);
    const bool access = m_manager->hasLibraryAccess();
    const QUrl url = m_manager->libraryURL();
    QMetaObject::invokeMethod(
        this,
        [self, access, url] {
            if (!self)
                return;
            self->setHasLibraryAccess(access);
            self->setLibraryPath(url.isEmpty() ? QString() : url.path());
        },
        Qt::QueuedConnection);
}

QCoro::Task<bool> PermissionViewModel::requestAccess() {
    // The flag stays true for the whole await and is cleared only once the manager's request has
    // finished, whatever its outcome.
    setIsRequestingAccess(true);
    auto request = m_manager->requestLibraryAccess();
    const bool granted = co_await std::move(request);
    setIsRequestingAccess(false);
    co_return granted;
}

// Each setter emits its signal even when the value is unchanged.
void PermissionViewModel::setHasLibraryAccess(bool value) {
    m_hasLibraryAccess = value;
    Q_EMIT hasLibraryAccessChanged();
}

void PermissionViewModel::setLibraryPath(const QString& value) {
    m_libraryPath = value;
    Q_EMIT libraryPathChanged();
}

void PermissionViewModel::setIsRequestingAccess(bool value) {
    m_isRequestingAccess = value;
    Q_EMIT isRequestingAccessChanged();
}
