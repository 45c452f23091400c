/*
 * Builds the updater's dialog and switches it among its states. Each show method sets the title
 * and message through showState, which also shows or hides the release notes, progress bar,
 * progress text and checkbox, and ends the held session outside the offer and download states.
 * setButtons then picks the visible buttons and the default one. Button presses come out as
 * signals for the controller or close the dialog, and done turns a close while checking or
 * downloading into cancelRequested. The dialog deletes itself on close.
 */
#include "UpdateWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Auto-default is off so that Enter triggers only the button that setButtons makes the default.
QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    result->setObjectName(name);
    result->setAccessibleName(text);
    result->setAutoDefault(false);
    return result;
}

} // namespace

UpdateWindow::UpdateWindow(QString hostName, QString hostDisplayVersion, QWidget* parent)
    : QDialog(parent)
    , m_hostName(std::move(hostName))
    , m_hostDisplayVersion(std::move(hostDisplayVersion)) {
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(tr("Software Update"));
    // Closing deletes the window, which clears every QPointer the controller keeps to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(480);

    auto* icon = new QLabel(this);
    // Falls back to a standard style icon when the application has none.
    const QIcon appIcon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                              : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("updateTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("updateMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_releaseNotes = new QTextBrowser(this);
    m_releaseNotes->setObjectName(QStringLiteral("releaseNotes"));
    m_releaseNotes->setAccessibleName(tr("Release Notes"));
    // Links in the release notes open in the external browser rather than inside the view.
    m_releaseNotes->setOpenExternalLinks(true);
    m_releaseNotes->setMinimumHeight(160);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("downloadProgress"));
    m_progress->setAccessibleName(tr("Download Progress"));
    m_progress->setTextVisible(false);
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("downloadProgressText"));
    m_automaticChecks = new QCheckBox(tr("Automatically check for updates"), this);
    m_automaticChecks->setObjectName(QStringLiteral("automaticChecks"));
    m_automaticChecks->setAccessibleName(m_automaticChecks->text());
    // Forwarded as it is; showOffer blocks this signal while it sets the box, so only the user's
    // changes reach the updater.
    connect(m_automaticChecks, &QCheckBox::toggled, this, &UpdateWindow::automaticChecksToggled);

    m_skip = button(tr("Skip This Version"), QStringLiteral("skipVersion"), this);
    m_later = button(tr("Remind Me Later"), QStringLiteral("remindLater"), this);
    m_download = button(tr("Download Update"), QStringLiteral("downloadUpdate"), this);
    m_cancel = button(tr("Cancel"), QStringLiteral("cancel"), this);
    m_reveal = button(tr("Show in Folder"), QStringLiteral("showInFolder"), this);
    m_ok = button(tr("OK"), QStringLiteral("ok"), this);
    // Skip both records the version through the signal and dismisses the window.
    connect(m_skip, &QPushButton::clicked, this, [this] {
        Q_EMIT skipRequested();
        close();
    });
    // Remind Me Later, Cancel and OK only close the window; Cancel's effect on running work comes
    // from done().
    connect(m_later, &QPushButton::clicked, this, &QDialog::close);
    connect(m_download, &QPushButton::clicked, this, &UpdateWindow::downloadRequested);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    // m_filePath is set by showDownloaded, the only state that shows this button.
    connect(m_reveal, &QPushButton::clicked, this, [this] { Q_EMIT revealRequested(m_filePath); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_skip);
    buttons->addStretch();
    // Skip sits at the left, and the other buttons follow the stretch on the right.
    for (QPushButton* b : {m_later, m_download, m_cancel, m_reveal, m_ok})
        buttons->addWidget(b);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addWidget(m_releaseNotes, 1);
    column->addWidget(m_progress);
    column->addWidget(m_progressText);
    column->addWidget(m_automaticChecks);
    column->addStretch();
    column->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(column, 1);
}

UpdateWindow::~UpdateWindow() = default;

void UpdateWindow::setButtons(const QList<QPushButton*>& visible, QPushButton* defaultButton) {
    // Every button not listed is hidden, and only defaultButton answers to Enter.
    for (QPushButton* b : {m_skip, m_later, m_download, m_cancel, m_reveal, m_ok}) {
        b->setVisible(visible.contains(b));
        b->setDefault(b == defaultButton);
    }
}

void UpdateWindow::showState(State state, const QString& title, const QString& message,
                             const QList<QWidget*>& parts) {
    m_state = state;
    // Only the offer and the download belong to a session; every other state ends it.
    if (state != State::offer && state != State::downloading)
        m_session.reset();
    m_title->setText(title);
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    // Each of the four optional parts is shown only when listed; the title, message and buttons
    // are handled separately.
    for (QWidget* part : {static_cast<QWidget*>(m_releaseNotes), static_cast<QWidget*>(m_progress),
                          static_cast<QWidget*>(m_progressText), static_cast<QWidget*>(m_automaticChecks)})
        part->setVisible(parts.contains(part));
}

void UpdateWindow::showChecking() {
    // A 0..0 range turns the bar into a busy indicator, since the check has no measurable
    // progress.
    m_progress->setRange(0, 0);
    showState(State::checking, tr("Checking for updates…"), {}, {m_progress});
    setButtons({m_cancel}, m_cancel);
}

void UpdateWindow::showUpToDate() {
    showState(State::upToDate, tr("You’re up to date!"),
              tr("%1 %2 is currently the newest version available.").arg(m_hostName, m_hostDisplayVersion),
              {});
    setButtons({m_ok}, m_ok);
}

void UpdateWindow::showFailure(const QString& message) {
    showState(State::failed, tr("Update Error!"), message, {});
    setButtons({m_ok}, m_ok);
}

void UpdateWindow::showOffer(const AppcastItem& item, bool automaticChecks) {
    // The item is kept for the downloading and downloaded texts that follow.
    m_item = item;
    m_releaseNotes->setHtml(item.releaseNotes);
    const QSignalBlocker blocker(m_automaticChecks);
    m_automaticChecks->setChecked(automaticChecks);
    QList<QWidget*> parts{m_automaticChecks};
    // The release notes take space only when the item has any.
    if (!item.releaseNotes.isEmpty())
        parts.append(m_releaseNotes);
    showState(State::offer, tr("A new version of %1 is available!").arg(m_hostName),
              //: %1 application name, %2 new version, %3 running version
              tr("%1 %2 is now available—you have %3. Would you like to download it now?")
                  .arg(m_hostName, item.displayVersion, m_hostDisplayVersion),
              parts);
    setButtons({m_skip, m_later, m_download}, m_download);
}

void UpdateWindow::showDownloading() {
    m_progress->setRange(0, 0);
    m_progressText->clear();
    showState(State::downloading, tr("Downloading %1 %2…").arg(m_hostName, m_item.displayVersion), {},
              {m_progress, m_progressText});
    setButtons({m_cancel}, m_cancel);
}

void UpdateWindow::setDownloadProgress(qint64 received, qint64 total) {
    const QLocale locale;
    // With a known total, the bar runs in thousandths: 250 of 1000 bytes gives 250, and any amount
    // received beyond the total stays at 1000. With no total, the bar turns busy and the text
    // shows only the bytes received so far.
    if (total > 0) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(std::min<qint64>(1000, received * 1000 / total)));
        //: bytes received of bytes in all
        m_progressText->setText(
            tr("%1 of %2").arg(locale.formattedDataSize(received), locale.formattedDataSize(total)));
    } else {
        m_progress->setRange(0, 0);
        m_progressText->setText(locale.formattedDataSize(received));
    }
}

void UpdateWindow::showDownloaded(const QString& filePath) {
    // Kept for the Show in Folder button.
    m_filePath = filePath;
    showState(State::downloaded, tr("The update is ready."),
              //: %1 application name, %2 version, %3 path of the downloaded file
              tr("%1 %2 has been downloaded and its signature verified. You can find it at %3.")
                  .arg(m_hostName, m_item.displayVersion, filePath),
              {});
    setButtons({m_reveal, m_ok}, m_ok);
}

void UpdateWindow::done(int result) {
    // Every way of ending the dialog passes through done, so closing it during a check or a
    // download asks the controller to cancel.
    if (m_state == State::checking || m_state == State::downloading)
        Q_EMIT cancelRequested();
    QDialog::done(result);
}
