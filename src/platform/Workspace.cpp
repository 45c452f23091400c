/*
 * Finds icons for application bundles, opens URLs with the desktop and shows files in the file
 * manager. Each failure goes as a translated message to a per-call handler, or else to the
 * process-wide one from setFailureHandler. Revealing tries the FileManager1 D-Bus service first
 * and falls back to opening each distinct parent folder.
 */
#include "Workspace.h"

#include "platform/IconFile.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QThread>

#include <mutex>

namespace {

constexpr qint64 iconFileLimit = 64 * 1024 * 1024;

// Rejects any name that could point outside the folder it is joined to: "..", "a/b" and names
// containing a zero character.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QImage bundleIcon(const QString& bundle, int side) {
    const auto infoBytes =
        RegularFile::read(bundle + QLatin1String("/Contents/Info.plist"), RegularFile::propertyListLimit);
    const auto info = infoBytes ? PropertyList::read(*infoBytes) : std::nullopt;
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant iconFile = info->toMap().value(QStringLiteral("CFBundleIconFile"));
    // A name that leaves Contents/Resources is not an icon of this bundle.
    if (iconFile.typeId() != QMetaType::QString || !isPlainFileName(iconFile.toString()))
        return {};
    QString name = iconFile.toString();
    // A name without a suffix is taken as an .icns file: "AppIcon" becomes "AppIcon.icns", while
    // "AppIcon.png" stays as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".icns");
    const auto bytes =
        RegularFile::read(bundle + QLatin1String("/Contents/Resources/") + name, iconFileLimit);
    return bytes ? IconFile::image(*bytes, side) : QImage();
}

QImage drawnGenericIcon() {
    const int side = 256;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Drawn in proportions of the side: a rounded square from 25.6 to 230.4 pixels with corner
    // radius 46.08, and an inner window from 66.56 to 189.44 across and 76.8 to 179.2 down.
    outline.addRoundedRect(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8), side * 0.18, side * 0.18);
    painter.fillPath(outline, QColor(0x8e, 0x8e, 0x93));
    QPainterPath window;
    window.addRoundedRect(QRectF(side * 0.26, side * 0.3, side * 0.48, side * 0.4), side * 0.05, side * 0.05);
    painter.fillPath(window, QColor(0xf2, 0xf2, 0xf7));
    return image;
}

bool onGuiThread() {
    // Theme icons are asked for only here, in a QGuiApplication on its main thread; anywhere else
    // the drawn icon is used.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

Workspace::FailureHandler& failureHandler() {
    static Workspace::FailureHandler handler;
    return handler;
}

void reportFailure(const QString& message, const Workspace::FailureHandler& onFailure = {}) {
    // A handler passed with the call wins over the process-wide one; with neither, the message is
    // dropped.
    if (onFailure)
        onFailure(message);
    else if (failureHandler())
        failureHandler()(message);
}

// A folder's URL may end in "/": its name is still the last component.
QString itemName(const QUrl& url) {
    // cleanPath strips a trailing slash, so "/home/u/Docs/" gives "Docs"; other URLs are named by
    // their display string.
    return url.isLocalFile() ? QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName()
                             : url.toDisplayString();
}

// False when the desktop could not open one of them.
bool openParentFolders(const QList<QUrl>& urls) {
    QSet<QString> opened;
    bool all = true;
    for (const QUrl& url : urls) {
        const QString parent = QFileInfo(QDir::cleanPath(url.toLocalFile())).absolutePath();
        if (!opened.contains(parent)) {
            opened.insert(parent);
            // The open comes before && all, so every folder is still tried after one fails; /a/x
            // and /a/y open /a only once.
            all = QDesktopServices::openUrl(QUrl::fromLocalFile(parent)) && all;
        }
    }
    return all;
}

void showParentFolders(const QList<QUrl>& urls, const Workspace::FailureHandler& onFailure) {
    if (!openParentFolders(urls))
        reportFailure(QCoreApplication::translate("Workspace",
                                                  "“%1” could not be shown, because this desktop has no "
                                                  "file manager.")
                          .arg(itemName(urls.first())),
                      onFailure);
}

} // namespace

QImage Workspace::genericIcon() {
    static std::once_flag once;
    static QImage icon;
    // The first caller decides for the whole process: off the GUI thread, or with no such theme
    // icon, the drawn icon is kept for every later call.
    std::call_once(once, [] {
        if (onGuiThread()) {
            const QIcon themed = QIcon::fromTheme(QStringLiteral("application-x-executable"));
            if (!themed.isNull())
                icon = themed.pixmap(QSize(256, 256)).toImage();
        }
        if (icon.isNull())
            icon = drawnGenericIcon();
    });
    return icon;
}

QImage Workspace::icon(const QString& path, int side) {
    // Only a directory is tried as a bundle; files, missing paths and bundles without a usable
    // icon get the generic icon, whatever side was asked for.
    if (QFileInfo(path).isDir()) {
        QImage image = bundleIcon(path, side);
        if (!image.isNull())
            return image;
    }
    return genericIcon();
}

bool Workspace::openUrl(const QUrl& url, const FailureHandler& onFailure) {
    if (QDesktopServices::openUrl(url))
        return true;
    // Only the mailto scheme gets its own message; every other failure names the item.
    if (url.scheme() == QLatin1String("mailto"))
        reportFailure(QCoreApplication::translate(
                          "Workspace",
                          "The message could not be written, because this desktop has no mail application."),
                      onFailure);
    else
        reportFailure(
            QCoreApplication::translate(
                "Workspace", "“%1” could not be opened, because this desktop has no application for it.")
                .arg(itemName(url)),
            onFailure);
    return false;
}

void Workspace::setFailureHandler(FailureHandler handler) {
    failureHandler() = std::move(handler);
}

void Workspace::revealInFileViewer(const QList<QUrl>& urls, const QDBusConnection& bus,
                                   FailureHandler onFailure) {
    if (urls.isEmpty())
        return;
    if (!bus.isConnected()) {
        showParentFolders(urls, onFailure);
        return;
    }
    QStringList uris;
    for (const QUrl& url : urls)
        uris.append(url.toString(QUrl::FullyEncoded));
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << uris << QString();
    // The call is asynchronous; the watcher deletes itself once finished, and the lambda holds
    // copies of the URLs and the handler because it runs after this returns.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [urls, onFailure = std::move(onFailure)](QDBusPendingCallWatcher* call) {
                         if (call->isError())
                             showParentFolders(urls, onFailure);
                         call->deleteLater();
                     });
}
