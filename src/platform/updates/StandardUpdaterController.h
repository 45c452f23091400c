#pragma once

#include "Updater.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Bundle;
class UpdateWindow;

// The updater with its standard interface: a user-started check shows its progress and result in the
// updater's own window, which then offers the new version, downloads it with a progress bar, verifies
// it and shows the file. An automatic check shows the window only when it finds a version to offer.
class StandardUpdaterController : public QObject {
    Q_OBJECT

public:
    // The information-dictionary keys of the feed address and of the key that updates are signed with.
    static inline const QString feedURLKey = QStringLiteral("SUFeedURL");
    static inline const QString publicKeyKey = QStringLiteral("SUPublicEDKey");

    // The name the application's notices give this updater.
    static QString frameworkName();

    struct Options {
        // Shows a verified download; the file manager when empty.
        std::function<void(const QString& filePath)> reveal;
    };

    // The configuration for an application bundle: its name, versions and public key, its user defaults
    // and the user's download folder.
    static Updater::Configuration configuration(const Bundle& bundle);

    // Not started: nothing is checked before startUpdater().
    StandardUpdaterController(Updater::Configuration configuration, const UpdaterDelegate& delegate,
                              Options options = {}, QObject* parent = nullptr);
    ~StandardUpdaterController() override;

    Updater& updater() { return m_updater; }
    void startUpdater() { m_updater.start(); }

    // A check that the user asked for; does nothing while the updater cannot check.
    void checkForUpdates();

    // The window of the current session, if one is open.
    UpdateWindow* window() const;

private:
    UpdateWindow* ensureWindow();
    QCoro::Task<> runUserCheck();
    void offer(const AppcastItem& item);
    QCoro::Task<> download(AppcastItem item);

    Updater m_updater;
    Options m_options;
    QPointer<UpdateWindow> m_window;
    QList<QMetaObject::Connection> m_offerConnections;
};
