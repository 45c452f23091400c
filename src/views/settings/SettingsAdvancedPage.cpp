/*
 * Builds the Diagnostics section: an explanation, a row of three buttons and a follow-up hint. One
 * button opens Login Items through LoginItemsPane, passing the helper manager and the tell
 * callback for messages. The other two pass folders under the home directory to the reveal
 * callback. The page keeps no state of its own.
 */
#include "SettingsAdvancedPage.h"

#include "SettingsRows.h"
#include "SettingsSection.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "views/widgets/LoginItemsPane.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace SettingsRows;

SettingsAdvancedPage::SettingsAdvancedPage(PrivilegedHelperManager& helperManager,
                                           std::function<void(const QUrl&)> reveal,
                                           std::function<void(const QString&)> tell,
                                           const QString& homeDirectory, QWidget* parent)
    : SettingsForm(parent) {
    setObjectName(QStringLiteral("advancedTab"));
    SettingsSection* section = addSection(tr("Diagnostics"), QStringLiteral("stethoscope"));
    section->addRow(
        text(tr("If protected containers keep reappearing, macOS may still be holding their Login Items, "
                "background services, or extension registrations.")));
    QPushButton* loginItems = button(tr("Open Login Items"));
    loginItems->setObjectName(QStringLiteral("openLoginItems"));
    QPushButton* containers = button(tr("Reveal Containers"));
    containers->setObjectName(QStringLiteral("revealContainers"));
    QPushButton* groupContainers = button(tr("Reveal Group Containers"));
    groupContainers->setObjectName(QStringLiteral("revealGroupContainers"));
    connect(loginItems, &QPushButton::clicked, this,
            [&helperManager, tell = std::move(tell)] { LoginItemsPane::open(helperManager, tell); });
    const auto revealFolder = [reveal = std::move(reveal), homeDirectory](const QString& relative) {
        reveal(QUrl::fromLocalFile(QDir(homeDirectory).filePath(relative) + QLatin1Char('/')));
    };
    connect(containers, &QPushButton::clicked, this,
            [revealFolder] { revealFolder(QStringLiteral("Library/Containers")); });
    connect(groupContainers, &QPushButton::clicked, this,
            [revealFolder] { revealFolder(QStringLiteral("Library/Group Containers")); });
    // The three buttons in one row, 8 points apart.
    section->addRow(buttonRow({loginItems, containers, groupContainers}, 8));
    section->addRow(
        text(tr("Start with Login Items, then sign out and back in before rescanning. This avoids "
                "system-wide BTM resets for routine cleanup.")));
}
