// The Updates, Advanced and About tabs of the settings window.

#include "SettingsForm.h"
#include "SettingsView.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "platform/updates/StandardUpdaterController.h"
#include "state/AppSettings.h"
#include "state/AppUpdater.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace settingsform;

// Without a feed URL, the tab shows a notice and no automatic-checks row, leaving automaticValue
// null. With a feed URL, it shows the feed and a row whose text showUpdater fills.
QWidget* SettingsView::updatesTab() {
    auto* form = new SettingsForm;
    form->setObjectName(QStringLiteral("updatesTab"));
    SettingsSection* section = form->addSection(tr("Software Update"), QStringLiteral("arrow.down.circle"));
    const std::optional<QUrl> feed = m_appUpdater.feedURL();
    // The framework's name appears in both explanatory texts.
    const QString framework = StandardUpdaterController::frameworkName();
    QLabel* automaticValue = nullptr;
    if (!feed) {
        QLabel* notice = text(
            tr("%1 is not configured for this build yet. Add a feed URL and public key to enable updates.")
                .arg(framework));
        notice->setObjectName(QStringLiteral("updatesNotConfigured"));
        section->addRow(notice);
    } else {
        QWidget* feedRow = labelledValue(tr("Update Feed"), QStringLiteral("updateFeed"), true);
        // Shown fully encoded, with every special character percent-escaped.
        valueOf(feedRow)->setText(feed->toString(QUrl::FullyEncoded));
        section->addRow(feedRow);
        QWidget* automatic = labelledValue(tr("Automatic Checks"), QStringLiteral("automaticChecks"), false);
        automaticValue = valueOf(automatic);
        section->addRow(automatic);
    }
    QPushButton* check = button(tr("Check for Updates…"));
    check->setObjectName(QStringLiteral("checkForUpdates"));
    // The check button is always present; whether it is enabled comes from showUpdater.
    connect(check, &QPushButton::clicked, this, [this] { m_appUpdater.checkForUpdates(); });
    QList<QWidget*> buttons{check};
    if (feed) {
        QPushButton* open = button(tr("Open Update Feed"));
        open->setObjectName(QStringLiteral("openUpdateFeed"));
        // The lambda keeps its own copy of the feed URL, which outlives this method's local
        // optional.
        connect(open, &QPushButton::clicked, this, [this, url = *feed] { m_desktop.openURL(url); });
        buttons.append(open);
    }
    section->addRow(buttonRow(buttons, 8));
    section->addRow(
        text(tr("Brivane Virur uses %1 with the brivane-download service to deliver signed app updates.")
                 .arg(framework)));

    // Reads both updater properties again on each call; automaticValue is skipped when the feed
    // row was not built.
    const auto showUpdater = [this, check, automaticValue] {
        check->setEnabled(m_appUpdater.canCheckForUpdates());
        if (automaticValue)
            automaticValue->setText(m_appUpdater.automaticallyChecksForUpdates() ? tr("Enabled")
                                                                                 : tr("Disabled"));
    };
    // check is the context object, so both connections end when the button is destroyed with the
    // tab.
    connect(&m_appUpdater, &AppUpdater::canCheckForUpdatesChanged, check, showUpdater);
    connect(&m_appUpdater, &AppUpdater::automaticallyChecksForUpdatesChanged, check, showUpdater);
    // Called once so the initial state shows before any change signal arrives.
    showUpdater();
    return form;
}

// Builds the diagnostics section. One button opens the Login Items settings through the helper
// manager, and two reveal container folders under the home directory.
QWidget* SettingsView::advancedTab() {
    auto* form = new SettingsForm;
    form->setObjectName(QStringLiteral("advancedTab"));
    SettingsSection* section = form->addSection(tr("Diagnostics"), QStringLiteral("stethoscope"));
    section->addRow(
        text(tr("If protected containers keep reappearing, macOS may still be holding their Login Items, "
                "background services, or extension registrations.")));
    QPushButton* loginItems = button(tr("Open Login Items"));
    loginItems->setObjectName(QStringLiteral("openLoginItems"));
    QPushButton* containers = button(tr("Reveal Containers"));
    containers->setObjectName(QStringLiteral("revealContainers"));
    QPushButton* groupContainers = button(tr("Reveal Group Containers"));
    groupContainers->setObjectName(QStringLiteral("revealGroupContainers"));
    connect(loginItems, &QPushButton::clicked, this, [this] { m_helperManager.openLoginItemsSettings(); });
    const auto revealFolder = [this](const QString& relative) {
        // Joins the home directory with the relative path and adds a trailing slash so the URL
        // names a directory; for "Library/Containers" that gives <home>/Library/Containers/.
        m_desktop.reveal(
            QUrl::fromLocalFile(QDir(m_desktop.homeDirectory).filePath(relative) + QLatin1Char('/')));
    };
    connect(containers, &QPushButton::clicked, this,
            [revealFolder] { revealFolder(QStringLiteral("Library/Containers")); });
    connect(groupContainers, &QPushButton::clicked, this,
            [revealFolder] { revealFolder(QStringLiteral("Library/Group Containers")); });
    section->addRow(buttonRow({loginItems, containers, groupContainers}, 8));
    section->addRow(
        text(tr("Start with Login Items, then sign out and back in before rescanning. This avoids "
                "system-wide BTM resets for routine cleanup.")));
    return form;
}

// Lays out the about page as a centred column between two stretches: the icon, the name and
// version, the tagline, a divider and the onboarding reset.
QWidget* SettingsView::aboutTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("aboutTab"));
    auto* layout = new QVBoxLayout(tab);
    layout->setSpacing(16);
    layout->addStretch();

    auto* icon = new QLabel(tab);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(80, 80);
    icon->setScaledContents(true);
    const QIcon appIcon = QApplication::windowIcon();
    // Falls back to the desktop's generic icon when no window icon is set. Otherwise the pixmap is
    // requested at 80 by 80 for the screen's pixel ratio, so it stays sharp on high-density
    // screens.
    icon->setPixmap(appIcon.isNull() ? QPixmap::fromImage(Workspace::genericIcon())
                                     : appIcon.pixmap(QSize(80, 80), devicePixelRatioF()));
    // The effect is parented to the icon, and setGraphicsEffect also makes the icon its owner.
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    // Alpha int(0.15 * 255) is 38 of 255, with a blur radius of 8 and a 2-pixel downward offset.
    shadow->setColor(QColor(0, 0, 0, int(0.15 * 255)));
    shadow->setBlurRadius(4 * 2);
    shadow->setOffset(0, 2);
    icon->setGraphicsEffect(shadow);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = new QLabel(tr("Brivane Virur"), tab);
    name->setObjectName(QStringLiteral("aboutName"));
    name->setFont(Style::font(Style::TextStyle::title2, QFont::DemiBold));
    name->setAlignment(Qt::AlignHCenter);
    QLabel* version = text(tr("Version %1").arg(appVersion(*m_desktop.bundle)), Style::TextStyle::subheadline,
                           Style::ColorRole::secondary, tab);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignHCenter);
    names->addWidget(name);
    names->addWidget(version);
    layout->addLayout(names);

    QLabel* tagline = text(tr("A native macOS uninstaller that scans leftover files before cleanup."),
                           Style::TextStyle::callout, Style::ColorRole::secondary, tab);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    tagline->setAlignment(Qt::AlignHCenter);
    // The frame is at most 360 wide; a fixed width lets the centred lines wrap at their full height.
    tagline->setFixedWidth(360);
    // heightForWidth gives the height of the text wrapped at 360, and the layout then cannot
    // shrink the label below it.
    tagline->setMinimumHeight(tagline->heightForWidth(360));
    layout->addWidget(tagline, 0, Qt::AlignHCenter);

    auto* divider = new QFrame(tab);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // Equal minimum and maximum widths pin the divider at 200 pixels.
    divider->setMaximumWidth(200);
    divider->setMinimumWidth(200);
    Style::setForeground(divider, Style::ColorRole::quaternary);
    layout->addWidget(divider, 0, Qt::AlignHCenter);

    QPushButton* reset = button(tr("Reset Onboarding"), tab);
    reset->setObjectName(QStringLiteral("resetOnboarding"));
    // Sets hasCompletedOnboarding back to false, the reverse of both ways forward from the
    // onboarding card.
    connect(reset, &QPushButton::clicked, this, [this] { m_settings.setHasCompletedOnboarding(false); });
    layout->addWidget(reset, 0, Qt::AlignHCenter);
    layout->addStretch();
    return tab;
}
