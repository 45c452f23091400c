#include "MainWindow.h"

#include "platform/Bundle.h"
#include "state/AppDelegate.h"
#include "state/Brivane_DodevApp.h"
#include "views/main/ContentView.h"
#include "views/main/RootContainerView.h"
#include "views/widgets/TextFieldKeyGuard.h"

#include <QApplication>
#include <QBackingStore>
#include <QGridLayout>
#include <QLayout>
#include <QPainter>

#include <QMenuBar>
#include <QMessageBox>

MainWindow::MainWindow(Brivane_DodevApp& graph, AppDelegate& delegate, AppCommands& commands,
                       std::function<void()> showSettings, QWidget* parent)
    : QMainWindow(parent)
    , m_graph(graph)
    , m_delegate(delegate)
    , m_commands(commands)
    , m_root(new RootContainerView(graph.settings(), graph.permissionViewModel(), graph.helperManager(),
                                   graph.appViewModel(), this)) {
    setWindowTitle(Bundle::main().displayName());
    setCentralWidget(m_root);
    commands.populate(*menuBar(), {.showAbout = [this] { showAbout(); },
                                   .showSettings = std::move(showSettings),
                                   .setSidebarVisible = [this](bool visible) { setSidebarVisible(visible); },
                                   .isSidebarVisible = [this] { return isSidebarVisible(); }});
    resize(RootContainerView::minimumContentSize);
    new TextFieldKeyGuard(this);
    // Focus moves on every change of the active window, a sheet's opening and closing included.
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::updateWorkingWindowActive);
    connect(m_root, &RootContainerView::contentChanged, this, &MainWindow::updateWorkingWindowActive);
    prepareFirstFrame();
}

// The first frame is drawn into fresh memory, and faulting in its pages took most of that frame,
// while the window was already on screen and the loop blocked. Touching them here, before the window
// is mapped, keeps that cost out of the first frame. The layout sets the size showing would.
void MainWindow::prepareFirstFrame() {
    layout()->activate();
    create();
    QBackingStore* store = backingStore();
    if (!store)
        return;
    store->resize(size());
    const QRegion whole(rect());
    store->beginPaint(whole);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter painter(device);
        painter.fillRect(rect(), palette().window());
    }
    store->endPaint();
}

// ~QWidget closes the window and moves focus, which signals focusChanged when this is no longer a
// MainWindow: the connection has to go first.
MainWindow::~MainWindow() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void MainWindow::updateWorkingWindowActive() {
    const ContentView* content = m_root->contentView();
    // A focused text field keeps Delete with every modifier for editing, so the key would do nothing
    // there: the menu item says so by being off meanwhile.
    m_commands.setWorkingWindowActive(QApplication::activeWindow() == this && content &&
                                      content->isVisible() &&
                                      !TextFieldKeyGuard::isEditableTextField(QApplication::focusWidget()));
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        updateWorkingWindowActive();
}

bool MainWindow::isSidebarVisible() const {
    const ContentView* content = m_root->contentView();
    return content && content->sidebar()->isVisibleTo(content);
}

void MainWindow::setSidebarVisible(bool visible) {
    if (ContentView* content = m_root->contentView())
        content->sidebar()->setVisible(visible);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    updateWorkingWindowActive();
    // The scene's start-up task: the delegate reaches the state only weakly.
    m_delegate.setViewModel(&m_graph.appViewModel());
    m_delegate.setPermissionManager(m_graph.sharedPermissionManager());
}

QMessageBox* MainWindow::showAbout() {
    const Bundle& bundle = Bundle::main();
    const QString title = tr("About Brivane Virur");
    auto* box = new QMessageBox(
        QMessageBox::NoIcon, title,
        QStringLiteral("<b>%1</b><br>%2")
            .arg(bundle.displayName().toHtmlEscaped(), tr("Version %1").arg(bundle.shortVersionString())),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64));
    // A title wider than its window is cut in the middle by the window manager ("About… Virur"): the box
    // is made wide enough for it, with room for the title bar's buttons.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    constexpr int titleBarButtons = 160;
    // The box fixes its own size from its layout's minimum: the width goes into the layout.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(QFontMetrics(titleFont).horizontalAdvance(title) + titleBarButtons, 0),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box->open();
    return box;
}
