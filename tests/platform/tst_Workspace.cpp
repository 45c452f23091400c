/*
 * Checks how Workspace picks an application bundle's icon and how it opens, reveals and reports
 * URLs, using bundles built in a temporary folder. Each icon case builds a fresh bundle with
 * bundleWithIcon, which can name an icon file in the bundle information and write icon bytes under
 * Contents/Resources. It then compares Workspace::icon with an expected size and centre colour, or
 * with genericIcon. The URL cases route file URLs to a UrlRecorder through QDesktopServices and
 * pass a D-Bus connection that was never connected, so revealing falls back to opening each
 * holding folder. Every test that installs the file handler removes it again before it compares
 * results.
 */
#include "IconFixture.h"
#include "TestSupport.h"

#include "platform/PropertyList.h"
#include "platform/Workspace.h"

#include <QDesktopServices>

#include <sys/stat.h>

namespace {

using icons::icns;
using icons::png;

// Four square elements whose sides double from 16 to 128, each a different colour, so the centre
// pixel of a result tells which element was chosen; rows take single elements by index, e.g.
// fourSizes[2] is the 64-pixel blue one.
const icons::Elements fourSizes{{"icp4", png(16, Qt::red)},
                                {"icp5", png(32, Qt::green)},
                                {"icp6", png(64, Qt::blue)},
                                {"ic07", png(128, Qt::yellow)}};

// Collects the URLs that QDesktopServices hands to the handler registered for the file scheme, in
// the order they arrive.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

// m_counter gives every generated bundle its own parent folder inside the shared temporary folder,
// so bundles from different data rows never overwrite one another.
class WorkspaceTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_counter = 0;

    // An invalid iconFile leaves the icon key out of the information, and an empty fileName writes
    // no resource, which is how rows describe a missing key or a missing file.
    QString bundleWithIcon(const QVariant& iconFile, const QString& fileName, const QByteArray& bytes) {
        // Pre-increment makes the first bundle b1/Tool.app, the next b2/Tool.app, and so on.
        const QString bundle = m_dir.path() + QString("/b%1/Tool.app").arg(++m_counter);
        testsupport::makeBundle(bundle, iconFile.isValid() ? QVariantMap{{"CFBundleIconFile", iconFile}}
                                                           : QVariantMap{});
        if (!fileName.isEmpty())
            testsupport::writeFile(bundle + "/Contents/Resources/" + fileName, bytes);
        return bundle;
    }

private Q_SLOTS:
    // Expected results: with all four sizes the 64 element wins, because 16 and 32 are under 48
    // and 128 is more than needed; with only 16 and 32 the widest, 32, is taken; order inside the
    // file does not matter; an element that fails to decode is passed over for the next one that
    // fits, 128.
    void bundleIconIsTheSmallestImageAtLeast48Wide_data() {
        QTest::addColumn<QVariant>("iconFile");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("side");
        QTest::addColumn<QColor>("color");
        QTest::newRow("name without extension")
            << QVariant("AppIcon") << "AppIcon.icns" << icns(fourSizes) << 64 << QColor(Qt::blue);
        QTest::newRow("name with extension")
            << QVariant("AppIcon.icns") << "AppIcon.icns" << icns(fourSizes) << 64 << QColor(Qt::blue);
        QTest::newRow("only small images: the widest")
            << QVariant("Small") << "Small.icns" << icns({fourSizes[1], fourSizes[0]}) << 32
            << QColor(Qt::green);
        QTest::newRow("larger first")
            << QVariant("Big") << "Big.icns" << icns({fourSizes[3], fourSizes[2]}) << 64 << QColor(Qt::blue);
        QTest::newRow("first choice does not decode")
            << QVariant("Broken") << "Broken.icns" << icns({{"icp6", icons::brokenJpeg2000}, fourSizes[3]})
            << 128 << QColor(Qt::yellow);
        // Expects the 32-pixel 8-bit element and not the mask element stored before it.
        QTest::newRow("8-bit legacy image, not its 1-bit mask")
            << QVariant("Legacy") << "Legacy.icns"
            << icns({{"ICN#", QByteArray(256, char(0xff))}, {"icl8", QByteArray(32 * 32, char(5))}}) << 32
            << QColor(Qt::yellow);
    }
    // The centre pixel lies inside a single-coloured element, so one comparison checks both which
    // element was chosen and that it decoded.
    void bundleIconIsTheSmallestImageAtLeast48Wide() {
        QFETCH(QVariant, iconFile);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(int, side);
        QFETCH(QColor, color);
        const QImage icon = Workspace::icon(bundleWithIcon(iconFile, fileName, bytes));
        QCOMPARE(icon.size(), QSize(side, side));
        QCOMPARE(icon.pixelColor(side / 2, side / 2), color);
    }

    // At a scale of 2 the 48 points of an icon are 96 pixels: they come from the element that fits them.
    void moreScreenPixelsTakeALargerElement() {
        const QString bundle = bundleWithIcon("AppIcon", "AppIcon.icns", icns(fourSizes));
        // Asking for 96 pixels rules out 64, and 128 is the smallest element that covers 96.
        const QImage icon = Workspace::icon(bundle, 96);
        QCOMPARE(icon.size(), QSize(128, 128));
        QCOMPARE(icon.pixelColor(64, 64), QColor(Qt::yellow));
    }

    // Every row describes a bundle whose icon must come back as genericIcon, whether the key, the
    // file or its contents are at fault.
    void anythingElseGivesTheGenericIcon_data() {
        QTest::addColumn<QVariant>("iconFile");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no key") << QVariant() << "AppIcon.icns" << icns(fourSizes);
        QTest::newRow("key not a string")
            << QVariant(QVariantList{"AppIcon"}) << "AppIcon.icns" << icns(fourSizes);
        QTest::newRow("missing file") << QVariant("AppIcon") << QString() << QByteArray();
        QTest::newRow("not an icon") << QVariant("AppIcon") << "AppIcon.icns"
                                     << QByteArray("icns\0\0\0\x08junk", 12);
        // The bytes land at Contents/Outside.icns, outside Resources, so any result other than the
        // generic icon would mean the name was followed out of the folder.
        QTest::newRow("name leaving Resources")
            << QVariant("../Outside") << "../Outside.icns" << icns(fourSizes);
        // No file is written for this row; the test body creates the FIFO at Resources/Pipe.icns
        // after the bundle exists.
        QTest::newRow("FIFO") << QVariant("Pipe") << QString() << QByteArray();
    }
    void anythingElseGivesTheGenericIcon() {
        QFETCH(QVariant, iconFile);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        const QString bundle = bundleWithIcon(iconFile, fileName, bytes);
        // Resources does not exist yet because this row writes no file, so it is created before
        // mkfifo; a plain open of a FIFO for reading would wait for a writer, yet the icon must
        // still come back generic.
        if (QString(QTest::currentDataTag()) == "FIFO") {
            testsupport::makeFolder(bundle + "/Contents/Resources");
            QCOMPARE(::mkfifo(QFile::encodeName(bundle + "/Contents/Resources/Pipe.icns").constData(), 0600),
                     0);
        }
        // Checked non-null first so the comparison below cannot pass merely because both sides are
        // null images.
        const QImage generic = Workspace::genericIcon();
        QVERIFY(!generic.isNull());
        QCOMPARE(Workspace::icon(bundle), generic);
    }

    // A plain file and a path that does not exist both give the generic icon, the second although
    // it ends in .app.
    void folderWithoutInformationAndPlainFilesGiveTheGenericIcon() {
        testsupport::writeFile(m_dir.path() + "/plain.txt", "x");
        QCOMPARE(Workspace::icon(m_dir.path() + "/plain.txt"), Workspace::genericIcon());
        QCOMPARE(Workspace::icon(m_dir.path() + "/missing.app"), Workspace::genericIcon());
    }

    // Holding folders are collapsed within one call, so /Applications opens once for both
    // applications; the second call opens Library again, which shows duplicates are dropped only
    // inside a call.
    void revealWithoutFileManagerOpensEachHoldingFolderOnce() {
        UrlRecorder recorder;
        // QDesktopServices now passes file URLs to recorder.open instead of the desktop.
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        // The connection is built only from a name and never connected, so no file manager can be
        // asked over D-Bus.
        Workspace::revealInFileViewer({QUrl::fromLocalFile("/Applications/Tool.app"),
                                       QUrl::fromLocalFile("/Applications/Other.app"),
                                       QUrl::fromLocalFile("/Users/example/Library/Gone")},
                                      QDBusConnection(QStringLiteral("not connected")));
        Workspace::revealInFileViewer({QUrl::fromLocalFile("/Users/example/Library/Containers/")},
                                      QDBusConnection(QStringLiteral("not connected")));
        QDesktopServices::unsetUrlHandler("file");
        // A folder's holding folder is the one above it, its trailing slash or not.
        QCOMPARE(recorder.opened, (QList<QUrl>{QUrl::fromLocalFile("/Applications"),
                                               QUrl::fromLocalFile("/Users/example/Library"),
                                               QUrl::fromLocalFile("/Users/example/Library")}));
    }

    // What the desktop can neither open nor show is reported in one sentence naming it; what it opens
    // is not.
    void failuresAreReported() {
        QStringList reported;
        // Every failure without a handler of its own goes into reported; the handler is cleared
        // before the final comparison so later tests keep the default.
        Workspace::setFailureHandler([&](const QString& message) { reported << message; });
        // The offscreen desktop has no handlers at all.
        QVERIFY(!Workspace::openUrl(QUrl::fromLocalFile("/Applications/Tool.app")));
        // A mailto URL is reported in its own wording, naming the message rather than a file.
        QVERIFY(!Workspace::openUrl(QUrl("mailto:support@example.com?subject=Help")));
        // Reported with the last path component, x.
        Workspace::revealInFileViewer({QUrl::fromLocalFile("/Users/example/Library/Caches/x")},
                                      QDBusConnection(QStringLiteral("not connected")));
        // A folder named with its trailing slash is named all the same; a failure with a handler of its
        // own goes there alone.
        QStringList toldHere;
        Workspace::revealInFileViewer({QUrl::fromLocalFile("/Users/example/Library/Containers/")},
                                      QDBusConnection(QStringLiteral("not connected")),
                                      [&](const QString& message) { toldHere << message; });
        // Only this message arrives here, and reported must not also get it, as the three-entry
        // comparison below confirms.
        QCOMPARE(toldHere,
                 QStringList{"“Containers” could not be shown, because this desktop has no file manager."});
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        // With a file handler installed, opening succeeds and reveal opens /Applications, so
        // neither adds a message.
        QVERIFY(Workspace::openUrl(QUrl::fromLocalFile("/Applications/Tool.app")));
        Workspace::revealInFileViewer({QUrl::fromLocalFile("/Applications/Tool.app")},
                                      QDBusConnection(QStringLiteral("not connected")));
        QDesktopServices::unsetUrlHandler("file");
        Workspace::setFailureHandler({});
        // The open, the mail and the first reveal, in the order they failed.
        QCOMPARE(
            reported,
            (QStringList{"“Tool.app” could not be opened, because this desktop has no application for it.",
                         "The message could not be written, because this desktop has no mail application.",
                         "“x” could not be shown, because this desktop has no file manager."}));
    }
};

BV_TEST_MAIN(WorkspaceTest)
#include "tst_Workspace.moc"
