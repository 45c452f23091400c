#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>

// The desktop's services for files: icons, opening URLs and showing items in the file manager.
class Workspace {
public:
    // The icon of an item, from its element that fits an icon `side` pixels wide: for a bundle, the
    // ".icns" file that "CFBundleIconFile" names in Contents/Resources; otherwise, or when that cannot be
    // decoded within its budget, the generic icon. Safe on any thread.
    static QImage icon(const QString& path, int side = 48);

    // The generic application icon. Taken from the icon theme on the first call when that call is made on
    // the GUI thread (the theme is not safe elsewhere), otherwise drawn.
    static QImage genericIcon();

    using FailureHandler = std::function<void(const QString& message)>;

    // Opens the URL with the desktop's default handler. A failure goes to onFailure when given, else to
    // the installed handler.
    static bool openUrl(const QUrl& url, const FailureHandler& onFailure = {});

    // Shows the items selected in the file manager (org.freedesktop.FileManager1.ShowItems); when no file
    // manager answers, opens the folders that hold them instead. Returns at once. A failure goes to
    // onFailure when given, else to the installed handler.
    static void revealInFileViewer(const QList<QUrl>& urls,
                                   const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                   FailureHandler onFailure = {});

    // Called with one plain sentence when the desktop could neither open nor show an item (no handler for
    // it, no file manager), so that whoever installed it can tell the user; by default nothing is called.
    static void setFailureHandler(FailureHandler handler);
};
