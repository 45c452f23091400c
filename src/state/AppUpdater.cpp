/*
 * Connects the application to an update controller only when its bundle's information dictionary
 * holds a valid feed address. The constructor reads the feed and builds a delegate that hands the
 * address to the updater. It then builds the controller, mirrors two of the updater's boolean
 * flags into this object's properties, and only then starts the updater. Without a feed, no
 * controller exists, both flags stay false and checkForUpdates does nothing.
 */
#include "AppUpdater.h"

#include "platform/Bundle.h"
#include "platform/updates/StandardUpdaterController.h"
#include "platform/updates/UpdaterDelegate.h"

#include <QPointer>

// Answers the updater's question for the feed; only ever made with an address.
class UpdateFeedDelegate : public UpdaterDelegate {
public:
    explicit UpdateFeedDelegate(QUrl feedURL)
        : m_feedURL(std::move(feedURL)) {}
    // Fully encoded, so characters that are not allowed in a URL reach the updater
    // percent-escaped.
    QString feedURLString() const override { return m_feedURL.toString(QUrl::FullyEncoded); }

private:
    const QUrl m_feedURL;
};

std::optional<QUrl> AppUpdater::feedURL(const Bundle& bundle) {
    const std::optional<QString> value =
        bundle.stringForInfoDictionaryKey(StandardUpdaterController::feedURLKey);
    if (!value || value->isEmpty())
        return std::nullopt;
    // Strict parsing marks a malformed value invalid instead of repairing it, and such a value
    // turns updates off.
    const QUrl url(*value, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

AppUpdater::AppUpdater(const Bundle& bundle, QObject* parent)
    : AppUpdater(bundle, StandardUpdaterController::configuration(bundle), parent) {}

AppUpdater::AppUpdater(const Bundle& bundle, Updater::Configuration configuration, QObject* parent)
    : QObject(parent)
    , m_feedURL(feedURL(bundle)) {
    if (!m_feedURL)
        return;
    m_updaterDelegate = std::make_unique<UpdateFeedDelegate>(*m_feedURL);
    m_updaterController =
        std::make_unique<StandardUpdaterController>(std::move(configuration), *m_updaterDelegate);
    observe(&Updater::canCheckForUpdatesChanged, &AppUpdater::setCanCheckForUpdates,
            &Updater::canCheckForUpdates);
    observe(&Updater::automaticallyChecksForUpdatesChanged, &AppUpdater::setAutomaticallyChecksForUpdates,
            &Updater::automaticallyChecksForUpdates);
    // Started only after both observers are connected, so no change made at startup goes
    // unmirrored.
    m_updaterController->startUpdater();
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::observe(void (Updater::*signal)(), void (AppUpdater::*assign)(bool),
                         bool (Updater::*read)() const) {
    Updater* updater = &m_updaterController->updater();
    // Each notification, the first one included, posts a task that reads the value when it runs, so late
    // or reordered tasks still leave the newest value; the tasks die with this object.
    const auto post = [this, updater, assign, read] {
        const QPointer<AppUpdater> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, updater, assign, read] {
                if (self)
                    (self->*assign)((updater->*read)());
            },
            Qt::QueuedConnection);
    };
    connect(updater, signal, this, post);
    // The first post copies the current values even if the updater never signals a change.
    post();
}

void AppUpdater::checkForUpdates() {
    if (m_canCheckForUpdates && m_updaterController)
        m_updaterController->checkForUpdates();
}

void AppUpdater::setCanCheckForUpdates(bool value) {
    m_canCheckForUpdates = value;
    Q_EMIT canCheckForUpdatesChanged();
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool value) {
    m_automaticallyChecksForUpdates = value;
    Q_EMIT automaticallyChecksForUpdatesChanged();
}
