#include "SettingsView.h"

#include "SettingsAboutPage.h"
#include "SettingsAdvancedPage.h"
#include "SettingsGeneralPage.h"
#include "SettingsPermissionsPage.h"
#include "SettingsUpdatesPage.h"
#include "cleanup/PrivilegedHelperManager.h"
#include "platform/Bundle.h"
#include "platform/Symbols.h"
#include "platform/Workspace.h"
#include "views/widgets/Accessibility.h"
#include "views/widgets/Alert.h"
#include "views/widgets/Style.h"
#include "views/widgets/TabBarAccessible.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

SettingsView::SettingsView(AppUpdater& appUpdater, AppSettings& settings,
                           PermissionViewModel& permissionViewModel, PrivilegedHelperManager& helperManager,
                           Desktop desktop, QWidget* parent)
    : QWidget(parent)
    , m_helperManager(helperManager) {
    // What the desktop cannot do for this window is told over this window.
    if (!desktop.tell)
        desktop.tell = [self = QPointer<SettingsView>(this)](const QString& message) {
            if (self)
                Alert::show(self, message);
        };
    if (!desktop.reveal)
        desktop.reveal = [tell = desktop.tell](const QUrl& url) {
            Workspace::revealInFileViewer({url}, QDBusConnection::sessionBus(), tell);
        };
    if (!desktop.openURL)
        desktop.openURL = [tell = desktop.tell](const QUrl& url) { Workspace::openUrl(url, tell); };
    if (!desktop.bundle)
        desktop.bundle = &Bundle::main();
    if (desktop.homeDirectory.isEmpty())
        desktop.homeDirectory = QDir::homePath();

    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(tr("Settings"));
    Accessibility::setRole(this, QAccessible::Window);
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
    m_tabs->tabBar()->setElideMode(Qt::ElideNone);
    TabBarAccessible::install(m_tabs->tabBar());
    const struct {
        QWidget* page;
        QString title;
        const char* symbol;
    } pages[] = {
        {new SettingsGeneralPage(settings, desktop.reveal), tr("General"), "gearshape"},
        {new SettingsPermissionsPage(permissionViewModel, helperManager, desktop.tell), tr("Permissions"),
         "lock.shield"},
        {new SettingsUpdatesPage(appUpdater, desktop.openURL), tr("Updates"), "arrow.triangle.2.circlepath"},
        {new SettingsAdvancedPage(helperManager, desktop.reveal, desktop.tell, desktop.homeDirectory),
         tr("Advanced"), "wrench.and.screwdriver"},
        {new SettingsAboutPage(settings, *desktop.bundle), tr("About"), "info.circle"},
    };
    for (const auto& page : pages) {
        page.page->setProperty("symbol", QString::fromLatin1(page.symbol));
        m_tabs->addTab(page.page, page.title);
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
    fitContent();
}

void SettingsView::fitContent() {
    // 560 x 420, or the content's minimum when a larger font needs more.
    setFixedSize(QSize(560, 420).expandedTo(m_tabs->minimumSizeHint()));
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitContent();
}

void SettingsView::placeOverMainWindow() {
    // Centred over the application's main window, or over the screen when there is none.
    const QWidget* anchor = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != this && widget->isVisible() && qobject_cast<QMainWindow*>(widget))
            anchor = widget;
    const QRect over = anchor ? anchor->frameGeometry()
                              : (screen() ? screen()->availableGeometry() : QRect(QPoint(0, 0), size()));
    QRect frame = frameGeometry();
    frame.moveCenter(over.center());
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
