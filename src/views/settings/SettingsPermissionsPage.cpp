/*
 * Builds the Permissions page: a Library Access section whose controls depend on the access mode,
 * and an Admin Helper section. The mode is read once at construction to decide which buttons and
 * explanatory text exist. The status rows are then kept current by show lambdas, run once at the
 * end of each section and again on each change signal from the view model or the helper manager.
 * The two static functions turn state into the labels those lambdas show.
 */
#include "SettingsPermissionsPage.h"

#include "SettingsRows.h"
#include "SettingsSection.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "state/PermissionViewModel.h"
#include "views/widgets/LoginItemsPane.h"

#include <QLabel>
#include <QPushButton>

using namespace SettingsRows;

SettingsPermissionsPage::SettingsPermissionsPage(PermissionViewModel& permissionViewModel,
                                                 PrivilegedHelperManager& helperManager,
                                                 std::function<void(const QString&)> tell, QWidget* parent)
    : SettingsForm(parent)
    , m_permissionViewModel(permissionViewModel)
    , m_helperManager(helperManager)
    , m_tell(std::move(tell)) {
    setObjectName(QStringLiteral("permissionsTab"));
    PermissionManager& manager = m_permissionViewModel.manager();
    // Fixed for the page's lifetime: only the bookmark mode gets grant and stop buttons and a
    // bookmark row that can be shown.
    const bool bookmarks = manager.resolvedAccessMode() == ResolvedAccessMode::securityScopedBookmarks;

    SettingsSection* library = addSection(tr("Library Access"), QStringLiteral("folder.badge.gearshape"));
    // Rows made by labelledValue; their value labels are reached later through valueOf.
    QWidget* status = labelledValue(tr("Library Access"), QStringLiteral("libraryAccessStatus"), false);
    library->addRow(status);
    QWidget* bookmark = labelledValue(tr("Bookmark"), QStringLiteral("libraryBookmark"), true);
    library->addRow(bookmark);
    if (bookmarks) {
        // Grant asks the view model to request access; Stop goes straight to the permission
        // manager.
        QPushButton* grant = button(tr("Grant / Refresh Access"));
        grant->setObjectName(QStringLiteral("grantAccess"));
        QPushButton* stop = button(tr("Stop Access"));
        stop->setObjectName(QStringLiteral("stopAccess"));
        connect(grant, &QPushButton::clicked, this, [this] { m_permissionViewModel.requestAccess(); });
        connect(stop, &QPushButton::clicked, this,
                [this] { m_permissionViewModel.manager().stopAccessingLibrary(); });
        library->addRow(buttonRow({grant, stop}, 8));
        library->addRow(
            text(tr("Grant access to the Library folder itself. Subfolders like Application Support or "
                    "Caches will not provide a valid scan root.")));
    } else {
        library->addRow(
            text(tr("This direct-distribution build is not sandboxed, so leftover scanning and app "
                    "removal work without bookmark-based folder access.")));
    }
    // Reads the mode again on each call, but the bookmark row's visibility uses the bookmarks flag
    // captured at construction; the row also stays hidden while the path is empty.
    const auto showLibrary = [this, status, bookmark, bookmarks] {
        valueOf(status)->setText(libraryAccessStatus(m_permissionViewModel.manager().resolvedAccessMode(),
                                                     m_permissionViewModel.hasLibraryAccess()));
        const QString path = m_permissionViewModel.libraryPath();
        valueOf(bookmark)->setText(path);
        bookmark->setVisible(bookmarks && !path.isEmpty());
    };
    // status is the context for both connections, so they end with that row.
    connect(&m_permissionViewModel, &PermissionViewModel::hasLibraryAccessChanged, status, showLibrary);
    connect(&m_permissionViewModel, &PermissionViewModel::libraryPathChanged, status, showLibrary);
    showLibrary();

    SettingsSection* helper = addSection(tr("Admin Helper"), QStringLiteral("person.badge.key"));
    QWidget* helperStatus = labelledValue(tr("Status"), QStringLiteral("helperStatus"), false);
    helper->addRow(helperStatus);
    TextLabel* message = text({});
    message->setObjectName(QStringLiteral("helperMessage"));
    helper->addRow(message);
    // Created with no text; showHelper gives it the helper manager's action title.
    QPushButton* toggle = button({});
    toggle->setObjectName(QStringLiteral("toggleHelper"));
    QPushButton* refresh = button(tr("Refresh Status"));
    refresh->setObjectName(QStringLiteral("refreshHelper"));
    QPushButton* loginItems = button(tr("Open Login Items"));
    loginItems->setObjectName(QStringLiteral("openLoginItems"));
    connect(toggle, &QPushButton::clicked, this, [this] { m_helperManager.toggleHelper(); });
    connect(refresh, &QPushButton::clicked, this, [this] { m_helperManager.refreshStatus(); });
    connect(loginItems, &QPushButton::clicked, this,
            [this] { LoginItemsPane::open(m_helperManager, m_tell); });
    helper->addRow(buttonRow({toggle, refresh, loginItems}, 8));
    helper->addRow(
        text(tr("Protected apps owned by root or managed by the App Store need the Admin Helper. Keep "
                "Brivane Virur in /Applications for reliable daemon activation.")));
    // The toggle is disabled while the manager reports it is working, so it cannot be pressed
    // again until that work ends.
    const auto showHelper = [this, helperStatus, message, toggle] {
        valueOf(helperStatus)->setText(helperStatusLabel(m_helperManager.state()));
        message->setFullText(m_helperManager.detailMessage());
        toggle->setText(m_helperManager.helperActionTitle());
        toggle->setAccessibleName(toggle->text());
        toggle->setEnabled(!m_helperManager.isWorking());
    };
    // Any of the three signals redraws all four parts, since each reads its value fresh from the
    // manager.
    connect(&m_helperManager, &PrivilegedHelperManager::stateChanged, toggle, showHelper);
    connect(&m_helperManager, &PrivilegedHelperManager::detailMessageChanged, toggle, showHelper);
    connect(&m_helperManager, &PrivilegedHelperManager::isWorkingChanged, toggle, showHelper);
    showHelper();
}

QString SettingsPermissionsPage::libraryAccessStatus(ResolvedAccessMode mode, bool hasLibraryAccess) {
    // In direct mode no grant is involved, so the status reads Automatic whatever hasLibraryAccess
    // says; every other mode reports the grant.
    if (mode == ResolvedAccessMode::direct)
        return tr("Automatic");
    return hasLibraryAccess ? tr("Granted") : tr("Not Granted");
}

QString SettingsPermissionsPage::helperStatusLabel(const AdminHelperState& state) {
    switch (state.kind) {
    case AdminHelperState::Case::checking:
        return tr("Checking");
    case AdminHelperState::Case::notRegistered:
        return tr("Disabled");
    case AdminHelperState::Case::requiresApproval:
        return tr("Needs Approval");
    case AdminHelperState::Case::enabled:
        return tr("Enabled");
    case AdminHelperState::Case::unavailable:
        // unavailable falls out of the switch to the final return, which also covers any value
        // outside the listed cases.
        break;
    }
    return tr("Unavailable");
}
