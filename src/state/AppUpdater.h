#pragma once

#include "platform/updates/Updater.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class Bundle;
class StandardUpdaterController;
class UpdateFeedDelegate;

// The application's link to its updater: updates are on only when the information dictionary names a
// feed. The two flags mirror the updater's, each written on the main thread from the updater's value at
// that moment.
class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates NOTIFY
                   automaticallyChecksForUpdatesChanged)

public:
    explicit AppUpdater(const Bundle& bundle, QObject* parent = nullptr);
    // With the updater's configuration given, for a bundle that is not the running application.
    AppUpdater(const Bundle& bundle, Updater::Configuration configuration, QObject* parent = nullptr);
    ~AppUpdater() override;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    const std::optional<QUrl>& feedURL() const { return m_feedURL; }

    void checkForUpdates();

    // None when updates are off.
    StandardUpdaterController* updaterController() const { return m_updaterController.get(); }

    // The feed address of a bundle's information dictionary: none when the key is absent, not a string,
    // empty or not a URL.
    static std::optional<QUrl> feedURL(const Bundle& bundle);

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();

private:
    void setCanCheckForUpdates(bool value);
    void setAutomaticallyChecksForUpdates(bool value);
    void observe(void (Updater::*signal)(), void (AppUpdater::*assign)(bool), bool (Updater::*read)() const);

    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
    std::optional<QUrl> m_feedURL;
    std::unique_ptr<UpdateFeedDelegate> m_updaterDelegate;
    std::unique_ptr<StandardUpdaterController> m_updaterController;
};
