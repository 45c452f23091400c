/*
 * Builds the status panel's widgets once in the constructor and keeps the changing ones as
 * members. refresh rewrites their texts, colours and visibility from the two view models whenever
 * the app list, the selection, Library access or the palette changes. The buttons only forward to
 * the view models, to the application's quit, or to activateApplication, which brings the
 * application's other windows forward. accessLine turns the access mode and the access flag into
 * the title, symbol and colour of the access row, and refresh shows the grant button in exactly
 * the case where that row is orange.
 */
#include "MenuBarStatusView.h"

#include "platform/Symbols.h"
#include "state/AppUninstallerViewModel.h"
#include "state/PermissionViewModel.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Divider.h"
#include "views/widgets/LocalizedFormat.h"
#include "views/widgets/Style.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

QWidget* divider(QWidget* parent) {
    return new Divider(parent);
}

// Not an auto-default button, so giving it focus does not make it the one that Return presses; the
// visible text doubles as its accessible name.
QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    result->setObjectName(name);
    result->setAccessibleName(text);
    result->setAutoDefault(false);
    return result;
}

QLabel* label(const QString& name, const QFont& font, QWidget* parent) {
    auto* result = new QLabel(parent);
    result->setObjectName(name);
    result->setFont(font);
    // Names and counts come from data: shown as written, never read as markup.
    result->setTextFormat(Qt::PlainText);
    return result;
}

} // namespace

// Outside bookmark mode access is direct and counts as granted whatever hasLibraryAccess says; in
// bookmark mode the flag decides, e.g. (true, false) gives the orange "Library Access Required"
// line with the warning triangle.
MenuBarStatusView::AccessLine MenuBarStatusView::accessLine(bool bookmarkMode, bool hasLibraryAccess) {
    if (!bookmarkMode)
        return {tr("Direct Library Access"), QStringLiteral("checkmark.seal.fill"), true};
    if (hasLibraryAccess)
        return {tr("Library Access Granted"), QStringLiteral("checkmark.seal.fill"), true};
    return {tr("Library Access Required"), QStringLiteral("exclamationmark.triangle.fill"), false};
}

void MenuBarStatusView::activateApplication(const QWidget* except) {
    // Walks every top-level widget, so each open window of the application comes forward; popups
    // and the caller's own window are left alone, and hidden windows other than QMainWindow ones
    // stay hidden.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == except || window->windowType() == Qt::Popup)
            continue;
        // A closed main window is only hidden; coming forward brings it back.
        if (!window->isVisible() && !qobject_cast<QMainWindow*>(window))
            continue;
        // Minimized windows are restored to their normal size, the others only shown, before each
        // is raised and activated.
        if (window->isMinimized())
            window->showNormal();
        else
            window->show();
        window->raise();
        window->activateWindow();
    }
}

MenuBarStatusView::MenuBarStatusView(AppUninstallerViewModel& appViewModel,
                                     PermissionViewModel& permissionViewModel, QWidget* parent)
    : QWidget(parent)
    , m_appViewModel(appViewModel)
    , m_permissionViewModel(permissionViewModel) {
    setObjectName(QStringLiteral("menuBarStatusView"));
    // With SetMinAndMaxSize below, the panel's height follows its layout, so hiding the selection
    // block or the grant button shrinks the panel.
    setFixedWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    QLabel* product = label(QStringLiteral("productName"), Style::font(Style::TextStyle::headline), this);
    product->setText(tr("Brivane Virur"));
    layout->addWidget(product);

    auto* access = new QWidget(this);
    access->setObjectName(QStringLiteral("accessLine"));
    auto* accessLayout = new QHBoxLayout(access);
    accessLayout->setContentsMargins(0, 0, 0, 0);
    accessLayout->setSpacing(6);
    m_accessSymbol = label(QStringLiteral("accessSymbol"), Style::font(Style::TextStyle::body), access);
    m_accessTitle = label(QStringLiteral("accessTitle"), Style::font(Style::TextStyle::body), access);
    accessLayout->addWidget(m_accessSymbol);
    accessLayout->addWidget(m_accessTitle, 1);
    layout->addWidget(access);
    layout->addWidget(divider(this));

    m_count = label(QStringLiteral("appCount"), Style::font(Style::TextStyle::subheadline), this);
    layout->addWidget(m_count);

    m_selection = new QWidget(this);
    m_selection->setObjectName(QStringLiteral("selectedApp"));
    auto* selection = new QVBoxLayout(m_selection);
    selection->setContentsMargins(0, 0, 0, 0);
    selection->setSpacing(4);
    QLabel* selectedCaption =
        label(QStringLiteral("selectedCaption"), Style::font(Style::TextStyle::caption), m_selection);
    selectedCaption->setText(tr("Selected App"));
    Style::setForeground(selectedCaption, Style::ColorRole::secondary);
    m_selectedName = label(QStringLiteral("selectedName"), Style::font(Style::TextStyle::body, QFont::Medium),
                           m_selection);
    m_selectedSize =
        label(QStringLiteral("selectedSize"), Style::font(Style::TextStyle::caption), m_selection);
    Style::setForeground(m_selectedSize, Style::ColorRole::secondary);
    selection->addWidget(selectedCaption);
    selection->addWidget(m_selectedName);
    selection->addWidget(m_selectedSize);
    layout->addWidget(m_selection);

    auto* actions = new QHBoxLayout;
    QPushButton* open = button(tr("Open"), QStringLiteral("open"), this);
    QPushButton* scan = button(tr("Scan"), QStringLiteral("scan"), this);
    actions->addWidget(open, 0, Qt::AlignVCenter);
    actions->addWidget(scan, 0, Qt::AlignVCenter);
    actions->addStretch();
    layout->addLayout(actions);
    // Passing window() leaves the panel's own top-level window out, so Open raises only the
    // application's other windows.
    connect(open, &QPushButton::clicked, this, [this] { activateApplication(window()); });
    connect(scan, &QPushButton::clicked, this, [this] { m_appViewModel.loadApplications(); });

    m_grant = button(tr("Grant Library Access"), QStringLiteral("grantLibraryAccess"), this);
    layout->addWidget(m_grant, 0, Qt::AlignLeft);
    connect(m_grant, &QPushButton::clicked, this, [this] { m_permissionViewModel.requestAccess(); });

    layout->addWidget(divider(this));
    // The quit connection is queued, so quit is delivered from the event loop after the click's
    // own handling has returned.
    QPushButton* quit = button(tr("Quit"), QStringLiteral("quit"), this);
    layout->addWidget(quit, 0, Qt::AlignLeft);
    // The application's usual way out, with its termination handling.
    connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // Any change to the listed apps, the selection or the access flag rebuilds every part of the
    // panel through refresh; there is no partial update.
    for (auto signal :
         {&AppUninstallerViewModel::filteredAppsChanged, &AppUninstallerViewModel::selectedAppChanged})
        connect(&m_appViewModel, signal, this, &MenuBarStatusView::refresh);
    connect(&m_permissionViewModel, &PermissionViewModel::hasLibraryAccessChanged, this,
            &MenuBarStatusView::refresh);
    // The access symbol pixmap and the title palette hold concrete colours taken at refresh time,
    // so a palette change needs a refresh to recolour them.
    Style::followPalette(this, [this] { refresh(); });
}

void MenuBarStatusView::refresh() {
    // Bookmark mode is read from the resolved access mode on every refresh, not cached.
    const bool bookmarks =
        m_permissionViewModel.manager().resolvedAccessMode() == ResolvedAccessMode::securityScopedBookmarks;
    const AccessLine line = accessLine(bookmarks, m_permissionViewModel.hasLibraryAccess());
    // Green for the granted cases of accessLine, orange for the required one; the same tint
    // colours both the symbol and the title.
    const QColor tint = Style::color(line.granted ? Style::ColorRole::green : Style::ColorRole::orange, this);
    m_accessSymbol->setPixmap(
        Symbols::pixmap(line.symbol, Style::pointSize(Style::TextStyle::body), tint, devicePixelRatioF()));
    // The pixmap does not carry the symbol's name, so the name is kept as the label's "symbol"
    // dynamic property.
    m_accessSymbol->setProperty("symbol", line.symbol);
    m_accessTitle->setText(line.title);
    // The title colour goes through the label's WindowText palette entry so it matches the
    // symbol's tint.
    QPalette palette = m_accessTitle->palette();
    palette.setColor(QPalette::WindowText, tint);
    m_accessTitle->setPalette(palette);

    // localizedFormat fills the count into the translated pattern, and the %@ left in it is then
    // replaced by the translated noun, letting a translation put the noun on either side of the
    // number.
    m_count->setText(localizedFormat(tr("%lld %@"), {qint64(m_appViewModel.filteredApps().size())})
                         .replace(QLatin1String("%@"), tr("Apps Available")));

    const std::optional<InstalledApp>& selected = m_appViewModel.selectedApp();
    // Without a selection the whole block, caption included, is hidden, and its labels keep their
    // previous text.
    m_selection->setVisible(selected.has_value());
    if (selected) {
        m_selectedName->setText(selected->name);
        // A negative size is shown as an em dash instead of a byte count.
        m_selectedSize->setText(selected->size < 0 ? QStringLiteral("—")
                                                   : byteCountFormatter().string(selected->size));
    }
    // The same condition as the orange case of accessLine: bookmark mode while access is still
    // missing.
    m_grant->setVisible(bookmarks && !m_permissionViewModel.hasLibraryAccess());
}
