#pragma once

#include "Appcast.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

// The updater's own window: the check under way, its result, the offer of a new version with its
// release notes, the download's progress and the verified file. One window follows a whole update
// session; the controller moves it from one state to the next.
class UpdateWindow : public QDialog {
    Q_OBJECT

public:
    enum class State { checking, upToDate, failed, offer, downloading, downloaded };

    UpdateWindow(QString hostName, QString hostDisplayVersion, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    State state() const { return m_state; }

    void showChecking();
    void showUpToDate();
    void showFailure(const QString& message);
    void showOffer(const AppcastItem& item, bool automaticChecks);
    void showDownloading();
    void setDownloadProgress(qint64 received, qint64 total);
    void showDownloaded(const QString& filePath);

    // Held while the window offers or downloads, so that no second session starts beside it.
    void holdSession(std::shared_ptr<void> session) { m_session = std::move(session); }

    // Closing the window while it checks or downloads stops that work.
    void done(int result) override;

Q_SIGNALS:
    void cancelRequested();
    void downloadRequested();
    void skipRequested();
    void revealRequested(const QString& filePath);
    void automaticChecksToggled(bool on);

private:
    void setButtons(const QList<QPushButton*>& visible, QPushButton* defaultButton);
    // The message shows when it is not empty; of the other parts, those listed.
    void showState(State state, const QString& title, const QString& message, const QList<QWidget*>& parts);

    QString m_hostName;
    QString m_hostDisplayVersion;
    State m_state = State::checking;
    AppcastItem m_item;
    QString m_filePath;
    std::shared_ptr<void> m_session;

    QLabel* m_title;
    QLabel* m_message;
    QTextBrowser* m_releaseNotes;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    QCheckBox* m_automaticChecks;
    QPushButton* m_skip;
    QPushButton* m_later;
    QPushButton* m_download;
    QPushButton* m_cancel;
    QPushButton* m_reveal;
    QPushButton* m_ok;
};
