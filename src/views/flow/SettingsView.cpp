/*
 * Builds the settings window. The constructor fills in default desktop hooks, builds five tabs and
 * keeps their icons recoloured with the palette. Its size is fixed by fitContent, which is
 * recomputed on font changes and on the first programmatic show; that first show also centres the
 * window over a visible main window. The General tab's controls mirror AppSettings both ways: each
 * control calls a setter, and a show function connected to the matching change signal updates the
 * control under a signal blocker so the update is not written back. Static helpers turn access
 * mode, helper state and bundle data into display text.
 */
#include "SettingsView.h"

#include "SettingsForm.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "model/DeletionMode.h"
#include "platform/Bundle.h"
#include "platform/Symbols.h"
#include "platform/Workspace.h"
#include "state/AppSettings.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace settingsform;

SettingsView::SettingsView(AppUpdater& appUpdater, AppSettings& settings,
                           PermissionViewModel& permissionViewModel, PrivilegedHelperManager& helperManager,
                           Desktop desktop, QWidget* parent)
    : QWidget(parent)
    , m_appUpdater(appUpdater)
    , m_settings(settings)
    , m_permissionViewModel(permissionViewModel)
    , m_helperManager(helperManager)
    , m_desktop(std::move(desktop)) {
    // Each hook left empty falls back to the workspace, the main bundle or the home directory, so
    // a caller can supply only the hooks it replaces.
    if (!m_desktop.reveal)
        m_desktop.reveal = [](const QUrl& url) { Workspace::revealInFileViewer({url}); };
    if (!m_desktop.openURL)
        m_desktop.openURL = [](const QUrl& url) { Workspace::openUrl(url); };
    if (!m_desktop.bundle)
        m_desktop.bundle = &Bundle::main();
    if (m_desktop.homeDirectory.isEmpty())
        m_desktop.homeDirectory = QDir::homePath();

    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(tr("Settings"));
    // A window of fixed size offers no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Closes as other settings windows do; the window holds no text that these keys would edit.
    for (QKeySequence::StandardKey key : {QKeySequence::Cancel, QKeySequence::Close})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setDocumentMode(true);
    // Every tab in view: the window grows to the tab bar rather than scrolling it.
    m_tabs->tabBar()->setUsesScrollButtons(false);
    // Without elision, tab titles are always shown in full.
    m_tabs->tabBar()->setElideMode(Qt::ElideNone);
    const struct {
        QWidget* content;
        QString title;
        const char* symbol;
    } tabs[] = {
        {generalTab(), tr("General"), "gearshape"},
        {permissionsTab(), tr("Permissions"), "lock.shield"},
        {updatesTab(), tr("Updates"), "arrow.triangle.2.circlepath"},
        {advancedTab(), tr("Advanced"), "wrench.and.screwdriver"},
        {aboutTab(), tr("About"), "info.circle"},
    };
    for (const auto& tab : tabs) {
        // The symbol name is stored on each page, so the palette handler below can rebuild every
        // tab icon from the page alone.
        tab.content->setProperty("symbol", QString::fromLatin1(tab.symbol));
        m_tabs->addTab(tab.content, tab.title);
    }
    // The tab symbols in the text colour, so that they read in both schemes.
    Style::followPalette(m_tabs, [this] {
        const QColor tint = Style::color(Style::ColorRole::primary, m_tabs);
        for (int i = 0; i < m_tabs->count(); ++i)
            m_tabs->setTabIcon(
                i, QIcon(Symbols::pixmap(m_tabs->widget(i)->property("symbol").toString(),
                                         m_tabs->iconSize().height(), tint, devicePixelRatioF())));
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    // Sets the first fixed size; the size is set again on the first programmatic show and on every
    // font change.
    fitContent();
}

// expandedTo takes the larger value in each dimension. For example, a content minimum of 600 x 380
// gives a window of 600 x 420.
void SettingsView::fitContent() {
    // 560 x 420, or the content's minimum when a larger font needs more.
    setFixedSize(QSize(560, 420).expandedTo(m_tabs->minimumSizeHint()));
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font can raise the tabs' minimum size hint, so the fixed size is recomputed.
    if (event->type() == QEvent::FontChange)
        fitContent();
}

void SettingsView::placeOverMainWindow() {
    // Centred over the application's main window, or over the screen when there is none.
    const QWidget* anchor = nullptr;
    // The settings window itself is skipped; if several main windows are visible, the last one in
    // the list becomes the anchor.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != this && widget->isVisible() && qobject_cast<QMainWindow*>(widget))
            anchor = widget;
    const QRect over = anchor ? anchor->frameGeometry()
                              : (screen() ? screen()->availableGeometry() : QRect(QPoint(0, 0), size()));
    QRect frame = frameGeometry();
    frame.moveCenter(over.center());
    // The window is clamped into the available area of the anchor's screen, or of its own screen.
    // std::max keeps the bounds ordered when the window is larger than that area, pinning it to
    // the left or top edge. For example, an area from 0 to 1439 and a 1500-wide frame give bounds
    // 0..0, so the left edge becomes 0.
    if (const QScreen* on = anchor ? anchor->screen() : screen()) {
        const QRect available = on->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), available.left(),
                                  std::max(available.left(), available.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(),
                                 std::max(available.top(), available.bottom() - frame.height())));
    }
    move(frame.topLeft());
}

void SettingsView::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as a restore. Only the first
    // non-spontaneous show refits and places the window; later shows leave it where it is.
    if (!event->spontaneous() && !m_placed) {
        m_placed = true;
        fitContent();
        placeOverMainWindow();
    }
    QWidget::showEvent(event);
    // Each opening of the window, not a restore from the Dock, asks the helper for its state again.
    if (!event->spontaneous())
        m_helperManager.refreshStatus();
}

QString SettingsView::libraryAccessStatus(ResolvedAccessMode mode, bool hasLibraryAccess) {
    // Direct access needs no grant, so the flag is ignored in that mode.
    if (mode == ResolvedAccessMode::direct)
        return tr("Automatic");
    return hasLibraryAccess ? tr("Granted") : tr("Not Granted");
}

QString SettingsView::helperStatusLabel(const AdminHelperState& state) {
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
        // unavailable falls through to the shared return, which also covers any value the switch
        // does not list.
        break;
    }
    return tr("Unavailable");
}

QString SettingsView::appVersion(const Bundle& bundle) {
    return bundle.stringForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))
        .value_or(QStringLiteral("1.0"));
}

QWidget* SettingsView::generalTab() {
    auto* form = new SettingsForm;
    form->setObjectName(QStringLiteral("generalTab"));

    SettingsSection* removal = form->addSection(tr("Removal"), QStringLiteral("trash"));
    auto* modeRow = new QHBoxLayout;
    auto* modeLabel = new QLabel(tr("Deletion Mode"));
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("deletionModePicker"));
    picker->setAccessibleName(tr("Deletion Mode"));
    for (const DeletionMode mode : {DeletionMode::moveToTrash, DeletionMode::deleteImmediately})
        picker->addItem(title(mode), QVariant::fromValue(int(mode)));
    modeRow->addWidget(modeLabel);
    modeRow->addStretch();
    modeRow->addWidget(picker);
    removal->addRow(modeRow);
    QLabel* modeDetail = text({});
    modeDetail->setObjectName(QStringLiteral("deletionModeDetail"));
    removal->addRow(modeDetail);
    const auto showMode = [this, picker, modeDetail] {
        // Blocking signals while selecting and filling the detail text keeps this update from
        // being handled as a user choice.
        const QSignalBlocker blocker(picker);
        // If the stored mode is not among the items, findData gives -1 and the picker shows no
        // selection.
        picker->setCurrentIndex(picker->findData(int(m_settings.deletionMode())));
        modeDetail->setText(detail(m_settings.deletionMode()));
    };
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        m_settings.setDeletionMode(DeletionMode(picker->itemData(index).toInt()));
    });
    // The picker is the context object, so the connection ends when the picker is destroyed.
    connect(&m_settings, &AppSettings::deletionModeChanged, picker, showMode);
    // Called once so the picker and detail show the current mode before any change signal arrives.
    showMode();

    SettingsSection* scanning = form->addSection(tr("Scanning"), QStringLiteral("magnifyingglass"));
    auto* systemApps = new QCheckBox(tr("Show Apple / System Apps"));
    systemApps->setObjectName(QStringLiteral("showSystemApps"));
    systemApps->setAccessibleName(systemApps->text());
    scanning->addRow(systemApps);
    const auto showSystemApps = [this, systemApps] {
        const QSignalBlocker blocker(systemApps);
        systemApps->setChecked(m_settings.showSystemApps());
    };
    // toggled also fires on programmatic changes, which is why showSystemApps blocks signals
    // before setChecked.
    connect(systemApps, &QCheckBox::toggled, this, [this](bool on) { m_settings.setShowSystemApps(on); });
    connect(&m_settings, &AppSettings::showSystemAppsChanged, systemApps, showSystemApps);
    showSystemApps();

    SettingsSection* excluded = form->addSection(tr("Excluded Leftovers"), QStringLiteral("eye.slash"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("excludedPaths"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    excluded->addRow(list);
    QLabel* footnote =
        text(tr("Excluded paths stay out of future leftover scans until you remove them here."));
    footnote->setObjectName(QStringLiteral("excludedFootnote"));
    excluded->addRow(footnote);
    const auto showExcluded = [this, list, rows] {
        // Taking an item out of the layout does not delete it, so both the item's widget and the
        // item are deleted until takeAt(0) returns null, leaving the list empty before it is
        // rebuilt.
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QStringList paths = m_settings.excludedLeftoverPaths();
        // An empty list shows only the message, with no summary row or clear button.
        if (paths.isEmpty()) {
            QLabel* empty = text(tr("No leftover paths are currently excluded from scans."),
                                 Style::TextStyle::body, Style::ColorRole::tertiary, list);
            empty->setObjectName(QStringLiteral("noExcludedPaths"));
            rows->addWidget(empty);
            return;
        }
        for (const QString& path : paths)
            rows->addWidget(excludedPathRow(path));
        auto* summary = new QWidget(list);
        summary->setObjectName(QStringLiteral("excludedSummary"));
        auto* summaryLayout = new QHBoxLayout(summary);
        summaryLayout->setContentsMargins(0, 0, 0, 0);
        QPushButton* clear = button(tr("Virur All Exclusions"), summary);
        clear->setObjectName(QStringLiteral("clearExclusions"));
        // Clearing stores an empty path list rather than removing paths one by one.
        connect(clear, &QPushButton::clicked, this, [this] { m_settings.setExcludedLeftoverPaths({}); });
        //: Count of excluded leftover paths in Settings
        QLabel* count = text(localizedFormat(tr("%lld excluded path(s)"), {qint64(paths.size())}),
                             Style::TextStyle::footnote, Style::ColorRole::secondary, summary);
        count->setObjectName(QStringLiteral("excludedCount"));
        // Wrapping is turned off so the count stays on one line at the trailing end, opposite the
        // button.
        count->setWordWrap(false);
        summaryLayout->addWidget(clear, 0, Qt::AlignVCenter);
        summaryLayout->addStretch();
        summaryLayout->addWidget(count, 0, Qt::AlignVCenter);
        rows->addWidget(summary);
    };
    // The list is the context, so the rebuild stops when the list is destroyed; the call below
    // fills it for the first time.
    connect(&m_settings, &AppSettings::excludedLeftoverPathsChanged, list, showExcluded);
    showExcluded();
    return form;
}

// Builds one excluded-path row: the file name over the full, selectable path, with Reveal and
// Remove buttons. Both buttons capture the path by value, so each acts on its own path.
QWidget* SettingsView::excludedPathRow(const QString& path) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("excludedPathRow"));
    row->setProperty("path", path);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(QFileInfo(path).fileName(), row);
    name->setObjectName(QStringLiteral("excludedName"));
    name->setFont(Style::font(Style::TextStyle::subheadline, QFont::Medium));
    QLabel* full = text(path, Style::TextStyle::caption, Style::ColorRole::secondary, row);
    full->setObjectName(QStringLiteral("excludedPath"));
    full->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(name);
    texts->addWidget(full);
    QPushButton* reveal = button(tr("Reveal"), row);
    reveal->setObjectName(QStringLiteral("revealExcluded"));
    reveal->setFlat(true);
    QPushButton* remove = button(tr("Remove"), row);
    remove->setObjectName(QStringLiteral("removeExcluded"));
    remove->setFlat(true);
    Style::setForeground(remove, Style::ColorRole::red);
    // Red is set as the foreground role and is also written into ButtonText after every palette
    // change, so the button's text stays red in both schemes.
    Style::followPalette(remove, [remove] {
        QPalette palette = remove->palette();
        palette.setColor(QPalette::ButtonText, Style::color(Style::ColorRole::red, remove));
        remove->setPalette(palette);
    });
    connect(reveal, &QPushButton::clicked, this,
            [this, path] { m_desktop.reveal(QUrl::fromLocalFile(path)); });
    connect(remove, &QPushButton::clicked, this,
            [this, path] { m_settings.removeExcludedLeftoverPath(path); });
    // The texts take all the spare width; the buttons stay level with the top of the name.
    layout->addLayout(texts, 1);
    layout->addWidget(reveal, 0, Qt::AlignTop);
    layout->addWidget(remove, 0, Qt::AlignTop);
    return row;
}
