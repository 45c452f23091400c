/*
 * Builds the Updates page in one section whose rows depend on whether the updater has a feed URL.
 * Without one it shows a notice and only the check button; with one it adds the feed, the
 * automatic-check state and a button that opens the feed. showUpdater keeps the check button's
 * enabled state and the automatic-check value current.
 */
#include "SettingsUpdatesPage.h"

#include "SettingsRows.h"
#include "SettingsSection.h"
#include "platform/updates/StandardUpdaterController.h"
#include "state/AppUpdater.h"

#include <QLabel>
#include <QPushButton>

using namespace SettingsRows;

SettingsUpdatesPage::SettingsUpdatesPage(AppUpdater& appUpdater, std::function<void(const QUrl&)> openURL,
                                         QWidget* parent)
    : SettingsForm(parent)
    , m_appUpdater(appUpdater)
    , m_openURL(std::move(openURL)) {
    setObjectName(QStringLiteral("updatesTab"));
    SettingsSection* section = addSection(tr("Software Update"), QStringLiteral("arrow.down.circle"));
    const std::optional<QUrl> feed = m_appUpdater.feedURL();
    const QString framework = StandardUpdaterController::frameworkName();
    // Stays null when there is no feed; showUpdater skips it then.
    QLabel* automaticValue = nullptr;
    if (!feed) {
        QLabel* notice = text(
            tr("%1 is not configured for this build yet. Add a feed URL and public key to enable updates.")
                .arg(framework));
        notice->setObjectName(QStringLiteral("updatesNotConfigured"));
        section->addRow(notice);
    } else {
        QWidget* feedRow = labelledValue(tr("Update Feed"), QStringLiteral("updateFeed"), true);
        // Set once: the feed is read only at construction.
        valueOf(feedRow)->setText(feed->toString(QUrl::FullyEncoded));
        section->addRow(feedRow);
        QWidget* automatic = labelledValue(tr("Automatic Checks"), QStringLiteral("automaticChecks"), false);
        automaticValue = valueOf(automatic);
        section->addRow(automatic);
    }
    // The check button exists in both cases; its enabled state comes from canCheckForUpdates.
    QPushButton* check = button(tr("Check for Updates…"));
    check->setObjectName(QStringLiteral("checkForUpdates"));
    connect(check, &QPushButton::clicked, this, [this] { m_appUpdater.checkForUpdates(); });
    QList<QWidget*> buttons{check};
    if (feed) {
        QPushButton* open = button(tr("Open Update Feed"));
        open->setObjectName(QStringLiteral("openUpdateFeed"));
        // The lambda keeps its own copy of the feed URL.
        connect(open, &QPushButton::clicked, this, [this, url = *feed] { m_openURL(url); });
        buttons.append(open);
    }
    section->addRow(buttonRow(buttons, 8));
    section->addRow(
        text(tr("Brivane Virur uses %1 with the brivane-download service to deliver signed app updates.")
                 .arg(framework)));

    const auto showUpdater = [this, check, automaticValue] {
        check->setEnabled(m_appUpdater.canCheckForUpdates());
        if (automaticValue)
            automaticValue->setText(m_appUpdater.automaticallyChecksForUpdates() ? tr("Enabled")
                                                                                 : tr("Disabled"));
    };
    // check is the context for both connections; either signal refreshes both values.
    connect(&m_appUpdater, &AppUpdater::canCheckForUpdatesChanged, check, showUpdater);
    connect(&m_appUpdater, &AppUpdater::automaticallyChecksForUpdatesChanged, check, showUpdater);
    showUpdater();
}
