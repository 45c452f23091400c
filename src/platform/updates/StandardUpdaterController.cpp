/*
 * Connects an Updater to its UpdateWindow and runs the user-facing flow: the check, the offer, the
 * download and showing the file. checkForUpdates starts runUserCheck, whose result can lead to
 * offer; a scheduled check that finds an update goes straight to offer through the updater's
 * signal. offer wires the window's buttons to the offered item, and its download button runs
 * download, which shows progress and reveals the verified file. The window is created lazily and
 * held through a QPointer, so each step after a wait checks that it still exists.
 */
#include "StandardUpdaterController.h"

#include "UpdateWindow.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QStandardPaths>

QString StandardUpdaterController::frameworkName() {
    return QStringLiteral("Brivane Update");
}

Updater::Configuration StandardUpdaterController::configuration(const Bundle& bundle) {
    Updater::Configuration configuration;
    configuration.hostName = bundle.displayName();
    configuration.hostVersion = bundle.version();
    configuration.hostDisplayVersion = bundle.shortVersionString();
    // An absent key in the information dictionary leaves the public key empty.
    configuration.publicKey = bundle.stringForInfoDictionaryKey(publicKeyKey).value_or(QString()).toLatin1();
    configuration.defaults = std::make_shared<UserDefaults>(bundle.bundleIdentifier());
    configuration.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QVariant automatic = bundle.objectForInfoDictionaryKey(Updater::automaticChecksKey);
    // Only a real boolean overrides the configuration's default; an absent key or any other type
    // leaves that default as it is.
    if (automatic.typeId() == QMetaType::Bool)
        configuration.automaticChecksByDefault = automatic.toBool();
    return configuration;
}

StandardUpdaterController::StandardUpdaterController(Updater::Configuration configuration,
                                                     const UpdaterDelegate& delegate, Options options,
                                                     QObject* parent)
    : QObject(parent)
    , m_updater(std::move(configuration), delegate)
    , m_options(std::move(options)) {
    // Installing the default here means every later call of m_options.reveal has a target.
    if (!m_options.reveal)
        m_options.reveal = [](const QString& path) {
            Workspace::revealInFileViewer({QUrl::fromLocalFile(path)});
        };
    // Scheduled checks reach the window only through this connection, and only when they find an
    // update.
    connect(&m_updater, &Updater::scheduledCheckFoundUpdate, this, &StandardUpdaterController::offer);
}

StandardUpdaterController::~StandardUpdaterController() {
    // m_window is a QPointer, so it is already null when the window was closed and deleted itself.
    if (m_window)
        delete m_window;
}

UpdateWindow* StandardUpdaterController::window() const {
    return m_window;
}

UpdateWindow* StandardUpdaterController::ensureWindow() {
    if (!m_window) {
        const Updater::Configuration& configuration = m_updater.configuration();
        // The window has no parent; it lives until it is closed or the controller is destroyed.
        m_window = new UpdateWindow(configuration.hostName, configuration.hostDisplayVersion);
        connect(m_window, &UpdateWindow::automaticChecksToggled, &m_updater,
                &Updater::setAutomaticallyChecksForUpdates);
        connect(m_window, &UpdateWindow::revealRequested, this,
                [this](const QString& path) { m_options.reveal(path); });
    }
    return m_window;
}

void StandardUpdaterController::checkForUpdates() {
    if (!m_updater.canCheckForUpdates())
        return;
    runUserCheck();
}

QCoro::Task<> StandardUpdaterController::runUserCheck() {
    // The controller or the window can be destroyed while the check is awaited, so both are tested
    // before either is touched again.
    const QPointer<StandardUpdaterController> self(this);
    UpdateWindow* window = ensureWindow();
    window->showChecking();
    // Closing the window during the check reaches the updater through this connection. It is
    // dropped once the result is in, so a later close does not cancel a check that is already
    // over.
    const auto cancel = connect(window, &UpdateWindow::cancelRequested, &m_updater, &Updater::cancelCheck);
    window->show();
    window->raise();
    window->activateWindow();
    auto check = m_updater.checkForUpdateInformation();
    const UpdateCheckResult result = co_await std::move(check);
    if (!self || !m_window)
        co_return;
    disconnect(cancel);
    switch (result.status) {
    case UpdateCheckResult::Status::upToDate:
        m_window->showUpToDate();
        break;
    case UpdateCheckResult::Status::failed:
        m_window->showFailure(result.errorMessage);
        break;
    case UpdateCheckResult::Status::cancelled: // only the closing window cancels
        break;
    case UpdateCheckResult::Status::updateAvailable:
        offer(*result.item);
        break;
    }
}

void StandardUpdaterController::offer(const AppcastItem& item) {
    UpdateWindow* window = ensureWindow();
    // The window holds the session until it leaves the offer and download states.
    window->holdSession(m_updater.beginSession());
    window->showOffer(item, m_updater.automaticallyChecksForUpdates());
    // A window that is offered a second version answers for the second only.
    for (const QMetaObject::Connection& connection : std::as_const(m_offerConnections))
        disconnect(connection);
    // Each lambda captures the version or item by value, so the buttons act on this offer alone;
    // the earlier connections were dropped above.
    m_offerConnections = {
        connect(window, &UpdateWindow::skipRequested, &m_updater,
                [this, version = item.version] { m_updater.setSkippedVersion(version); }),
        connect(window, &UpdateWindow::downloadRequested, this, [this, item] { download(item); }),
    };
    window->show();
    window->raise();
    window->activateWindow();
}

QCoro::Task<> StandardUpdaterController::download(AppcastItem item) {
    const QPointer<StandardUpdaterController> self(this);
    // The window is tracked by a local QPointer, which the progress callback also captures, so
    // progress that arrives after the window closed is dropped.
    const QPointer<UpdateWindow> window = m_window;
    if (!window)
        co_return;
    window->showDownloading();
    const auto cancel = connect(window, &UpdateWindow::cancelRequested, &m_updater, &Updater::cancelDownload);
    auto downloading = m_updater.downloadUpdate(item, [window](qint64 received, qint64 total) {
        if (window)
            window->setDownloadProgress(received, total);
    });
    const UpdateDownloadResult result = co_await std::move(downloading);
    if (!self)
        co_return;
    disconnect(cancel);
    // The file is revealed whether or not the window is still open.
    if (result.status == UpdateDownloadResult::Status::downloaded)
        m_options.reveal(result.filePath);
    if (!window)
        co_return;
    switch (result.status) {
    case UpdateDownloadResult::Status::downloaded:
        window->showDownloaded(result.filePath);
        break;
    case UpdateDownloadResult::Status::failed:
    // A rejected signature is shown like any other failure, with the result's message.
    case UpdateDownloadResult::Status::signatureRejected:
        window->showFailure(result.errorMessage);
        break;
    case UpdateDownloadResult::Status::cancelled: // only the closing window cancels
        break;
    }
}
