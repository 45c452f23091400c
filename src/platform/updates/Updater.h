#pragma once

#include "Appcast.h"

#include <QCoroTask>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkReply;
class UpdaterDelegate;
class UserDefaults;

struct UpdateCheckResult {
    enum class Status { upToDate, updateAvailable, failed, cancelled };
    Status status = Status::failed;
    std::optional<AppcastItem> item; // the newest item of the feed, when it has one
    QString errorMessage;            // when failed
};

struct UpdateDownloadResult {
    enum class Status { downloaded, failed, signatureRejected, cancelled };
    Status status = Status::failed;
    QString filePath; // the verified download, when downloaded
    QString errorMessage;
};

// The updater without its interface: reads the feed, compares versions, downloads and verifies, keeps
// its own stored settings and runs the daily automatic check. Confined to the main thread.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)

public:
    static inline const QString automaticChecksKey = QStringLiteral("SUEnableAutomaticChecks");
    static inline const QString lastCheckTimeKey = QStringLiteral("SULastCheckTime");
    static inline const QString skippedVersionKey = QStringLiteral("SUSkippedVersion");

    struct Configuration {
        QString hostName;                       // the application's name, as the dialogs show it
        QString hostVersion;                    // the running version, compared with the feed's
        QString hostDisplayVersion;             // the running version as the user knows it
        QByteArray publicKey;                   // base64 Ed25519 key that downloads must be signed with
        std::shared_ptr<UserDefaults> defaults; // where the updater keeps its own settings
        QString downloadFolder;                 // where verified downloads end up
        bool automaticChecksByDefault = true;
        std::chrono::milliseconds checkInterval = std::chrono::hours(24);
        std::chrono::milliseconds launchDelay = std::chrono::minutes(1); // before the first automatic check
        std::chrono::milliseconds transferTimeout = std::chrono::seconds(30);
        qint64 maximumFeedSize = 4 * 1024 * 1024;
        qint64 maximumDownloadSize = qint64(4) * 1024 * 1024 * 1024;
    };
    using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

    Updater(Configuration configuration, const UpdaterDelegate& delegate, QObject* parent = nullptr);
    ~Updater() override;

    const Configuration& configuration() const { return m_configuration; }

    // Nothing can be checked before the start, which also begins the automatic schedule.
    void start();
    bool isStarted() const { return m_started; }

    // True once started while no check, download or update session runs.
    bool canCheckForUpdates() const { return m_started && m_sessions == 0; }
    // Holds canCheckForUpdates false until the returned token is released.
    std::shared_ptr<void> beginSession();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);
    QString skippedVersion() const;
    void setSkippedVersion(const QString& version);
    QDateTime lastCheckTime() const;

    QCoro::Task<UpdateCheckResult> checkForUpdateInformation();
    // Stops a running check, which then reports cancelled.
    void cancelCheck();

    // Downloads the item's file beside its final place, verifies its signature, and only then gives it its
    // name in the download folder; whatever fails leaves nothing behind.
    QCoro::Task<UpdateDownloadResult> downloadUpdate(AppcastItem item, ProgressCallback progress = {});
    void cancelDownload();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();
    // An automatic check found a version that the user has not skipped.
    void scheduledCheckFoundUpdate(const AppcastItem& item);

private:
    void sessionEnded();
    void scheduleNextCheck();
    QCoro::Task<> runScheduledCheck();
    QNetworkRequest request(const QUrl& url) const;

    Configuration m_configuration;
    const UpdaterDelegate& m_delegate;
    QNetworkAccessManager m_network;
    QTimer m_scheduleTimer;
    bool m_started = false;
    int m_sessions = 0;
    QPointer<QNetworkReply> m_check;
    QPointer<QNetworkReply> m_download;
    bool m_checkCancelled = false;
    bool m_downloadCancelled = false;
};
