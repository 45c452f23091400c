// bv-render WHAT --home DIR --out FILE.png [--dark] [--size WxH] [--screen WxH] [--app NAME]
//           [--icon-theme NAME] [--focus TEXT] [mode flags...]
//
// Builds the real object graph on the fixture home DIR (bundles in DIR/Applications, Library in
// DIR/Library), waits until the application list and its sizes are loaded, renders the view WHAT
// offscreen and writes it as a PNG. Prints "rendered\t<width>\t<height>\t<path>". The modes are in
// render/*.cpp; "bv-render --list" names them. With --focus the button titled TEXT has the keyboard
// focus in the picture, and a line "focus\t<TEXT>\t<ring against the window>\t<ring against the fill>"
// comes first.

#include "RenderMode.h"

#include "platform/Symbols.h"
#include "state/AppUninstallerViewModel.h"
#include "state/Brivane_DodevApp.h"
#include "views/widgets/SheetGeometry.h"
#include "views/widgets/Style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

std::vector<RenderMode>& renderModes() {
    static std::vector<RenderMode> modes;
    return modes;
}

bool RenderContext::waitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

void RenderContext::settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

QString RenderContext::option(const QString& name, const QString& fallback) const {
    m_asked.insert(name);
    const qsizetype at = modeArguments.indexOf(name);
    return at >= 0 && at + 1 < modeArguments.size() ? modeArguments.at(at + 1) : fallback;
}

bool RenderContext::flag(const QString& name) const {
    m_asked.insert(name);
    return modeArguments.contains(name);
}

std::optional<InstalledApp> RenderContext::app() const {
    const SharedApps& apps = m_graph->appViewModel().apps();
    for (const InstalledApp& app : apps)
        if (app.name == appName)
            return app;
    if (apps.isEmpty())
        return std::nullopt;
    return apps.first();
}

std::optional<InstalledApp> RenderContext::scannedApp() const {
    const std::optional<InstalledApp> selected = app();
    if (!selected)
        return std::nullopt;
    AppUninstallerViewModel& model = m_graph->appViewModel();
    model.setSelectedApp(selected);
    model.scanRelatedFiles(selected);
    waitUntil([&] { return !model.isFindingRelatedFiles(); });
    return model.selectedApp();
}

Binding<std::optional<QString>> RenderContext::selectionBinding() const {
    QPointer<AppUninstallerViewModel> vm(&m_graph->appViewModel());
    return {[vm]() -> std::optional<QString> {
                return vm && vm->selectedApp() ? std::optional<QString>(vm->selectedApp()->id) : std::nullopt;
            },
            [vm](const std::optional<QString>& id) {
                if (vm)
                    vm->setSelectedApp(vm->appWithID(id));
            }};
}

namespace {

int fail(const QString& message) {
    QTextStream(stderr) << "bv-render: " << message << '\n';
    return 2;
}

// The usage goes to standard output when asked for with --help, else with an error to standard error.
void usage(FILE* stream = stderr) {
    QTextStream err(stream);
    err << "usage: bv-render WHAT --home DIR --out FILE.png [--dark] [--size WxH] [--screen WxH]\n"
           "                 [--app NAME] [--icon-theme NAME] [--focus TEXT] [flags]\n"
           "modes:\n";
    for (const RenderMode& mode : renderModes())
        err << "  " << mode.name << "\t" << mode.summary << '\n';
}

// HOME and the XDG folders follow the fixture home; Qt reads them once, so this runs before the
// application object exists.
void pointEnvironmentAt(const QString& home) {
    const auto set = [&](const char* name, const QString& sub) {
        const QString path = home + sub;
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    };
    set("HOME", QString());
    set("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    set("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    set("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
}

// Gives the keyboard focus to the first shown button titled text and prints how its focus ring reads:
// "focus", the title, then the highest contrast of a pixel the ring changed against the window beside the
// button and against the button's fill, along its leading edge at mid-height.
bool focusButton(QWidget* widget, const QString& text) {
    QAbstractButton* button = nullptr;
    for (QAbstractButton* candidate : widget->findChildren<QAbstractButton*>())
        if (!button && candidate->isVisible() && QString(candidate->text()).remove(u'&') == text)
            button = candidate;
    if (!button)
        return false;
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::OtherFocusReason);
    RenderContext::settle(50);
    // Scrolled into view, as Tab would.
    for (QWidget* up = button->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            area->ensureWidgetVisible(button);
    RenderContext::settle(50);
    const QImage before = widget->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    RenderContext::settle(50);
    const QImage after = widget->grab().toImage();
    const qreal ratio = after.devicePixelRatio();
    const QPoint at = button->mapTo(widget, QPoint(0, button->height() / 2)) * ratio;
    const QColor window = before.pixelColor(at.x() - int(4 * ratio), at.y());
    // The fill a little below the button's top edge: at mid-height the title may begin this close.
    const QColor fill =
        before.pixelColor(at.x() + int(8 * ratio), button->mapTo(widget, QPoint(0, 3)).y() * ratio);
    double fromWindow = 1;
    double fromFill = 1;
    for (int x = at.x() - int(2 * ratio); x < at.x() + int(8 * ratio); ++x) {
        const QColor pixel = after.pixelColor(x, at.y());
        if (pixel == before.pixelColor(x, at.y()))
            continue;
        fromWindow = std::max(fromWindow, Style::contrastRatio(pixel, window));
        fromFill = std::max(fromFill, Style::contrastRatio(pixel, fill));
    }
    std::printf("focus\t%s\t%.2f\t%.2f\n", qPrintable(text), fromWindow, fromFill);
    return button->hasFocus();
}

} // namespace

int main(int argc, char** argv) {
    RenderContext context;
    QString what;
    // The desktop's icon theme to render with ("none": one that has no icons at all).
    QString iconTheme;
    // --focus TEXT: the button given the keyboard focus before the grab.
    QString focusText;
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        usage(stdout);
        return 0;
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        const auto value = [&]() -> QString {
            return i + 1 < arguments.size() ? arguments.at(++i) : QString();
        };
        if (a == QLatin1String("--home"))
            context.home = QFileInfo(value()).absoluteFilePath();
        else if (a == QLatin1String("--out"))
            context.outPath = value();
        else if (a == QLatin1String("--dark"))
            context.dark = true;
        else if (a == QLatin1String("--app"))
            context.appName = value();
        else if (a == QLatin1String("--icon-theme"))
            iconTheme = value();
        else if (a == QLatin1String("--focus"))
            focusText = value();
        else if (a == QLatin1String("--size")) {
            const QStringList parts = value().split(QLatin1Char('x'));
            if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0)
                return fail(QStringLiteral("--size takes WxH"));
            context.size = QSize(parts[0].toInt(), parts[1].toInt());
        } else if (a == QLatin1String("--screen")) {
            const QStringList parts = value().split(QLatin1Char('x'));
            if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0)
                return fail(QStringLiteral("--screen takes WxH"));
            context.screenSize = QSize(parts[0].toInt(), parts[1].toInt());
        } else if (a == QLatin1String("--list")) {
            what = a;
        } else if (what.isEmpty() && !a.startsWith(QLatin1String("--")))
            what = a;
        else
            context.modeArguments << a;
    }
    if (what == QLatin1String("--list") || what.isEmpty()) {
        usage();
        if (what.isEmpty() && !context.modeArguments.isEmpty())
            return fail(QStringLiteral("unknown option ") + context.modeArguments.first());
        return what.isEmpty() ? 2 : 0;
    }
    const RenderMode* mode = nullptr;
    for (const RenderMode& m : renderModes())
        if (m.name == what)
            mode = &m;
    if (!mode) {
        usage();
        return fail(QStringLiteral("unknown view ") + what);
    }
    if (context.home.isEmpty() || context.outPath.isEmpty())
        return fail(QStringLiteral("--home and --out are required"));

    pointEnvironmentAt(context.home);
    QApplication application(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    if (!iconTheme.isEmpty())
        QIcon::setThemeName(iconTheme);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(
        Style::standardPalette(context.dark ? Style::ColorScheme::dark : Style::ColorScheme::light));

    context.m_graph = std::make_unique<Brivane_DodevApp>(
        Brivane_DodevApp::Options{{context.home + QStringLiteral("/Applications")},
                                  {},
                                  context.home + QStringLiteral("/.bv-render-helper.socket"),
                                  context.home});
    AppUninstallerViewModel& model = context.m_graph->appViewModel();
    model.loadApplications();
    const bool loaded = RenderContext::waitUntil(
        [&] {
            if (model.isScanning())
                return false;
            for (const InstalledApp& app : model.apps())
                if (app.size < 0)
                    return false;
            return true;
        },
        120000);
    if (!loaded)
        return fail(QStringLiteral("the application list did not finish loading"));

    QWidget* widget = mode->build(context);
    if (!widget)
        return fail(QStringLiteral("the mode built nothing"));
    // A mode's options are known once it has read them; one it never asked for is refused before the grab.
    for (qsizetype i = 0; i < context.modeArguments.size(); ++i) {
        const QString& argument = context.modeArguments.at(i);
        if (context.m_asked.contains(argument)) {
            if (i + 1 < context.modeArguments.size() &&
                !context.modeArguments.at(i + 1).startsWith(QLatin1String("--")))
                ++i; // its value, if it takes one
        } else if (argument.startsWith(QLatin1String("--")))
            return fail(QStringLiteral("unknown option ") + argument + QStringLiteral(" for ") + what);
    }
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->ensurePolished();
    if (!context.size && context.isSheet)
        context.size = SheetGeometry::fittingSize(*widget, {}, context.screenSize);
    widget->resize(context.size.value_or(widget->sizeHint().expandedTo(QSize(1, 1))));
    widget->show();
    RenderContext::settle(context.settleMilliseconds);
    if (!focusText.isEmpty() && !focusButton(widget, focusText))
        return fail(QStringLiteral("no button ") + focusText + QStringLiteral(" to focus"));
    const QPixmap picture = widget->grab();
    if (!picture.save(context.outPath, "PNG"))
        return fail(QStringLiteral("cannot write ") + context.outPath);
    std::printf("rendered\t%d\t%d\t%s\n", picture.width(), picture.height(),
                qPrintable(QFileInfo(context.outPath).absoluteFilePath()));
    delete widget;
    return 0;
}
