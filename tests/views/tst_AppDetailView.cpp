/*
 * Drives AppDetailView through its Inputs and checks which sections it shows, their order, and the
 * text of badges and the leftover section. It also checks when the automatic related-file scan is
 * requested. Each test builds an InstalledApp with makeApp and leftover, and inputsFor wraps it
 * with callbacks that all log into one shared Calls. showPane shows the pane, and later states
 * arrive through setInputs, markScanned and forgetScans. Timed checks run spin so the pane's
 * timers can fire: the automatic scan waits out a pause before calling back, and the information
 * box animates open.
 */
#include "TestSupport.h"

#include "views/main/AppDetailHeader.h"
#include "views/main/AppDetailView.h"
#include "views/main/AppInfoBox.h"
#include "views/main/DetailPaneText.h"
#include "views/main/LeftoverBody.h"
#include "views/main/LeftoverSection.h"
#include "views/main/LeftoverSummaryCards.h"
#include "views/main/LibraryAccessCard.h"
#include "views/main/MetadataBadge.h"
#include "views/main/RelatedFilesListView.h"
#include "views/main/ScanProgressCard.h"
#include "views/main/UninstallCard.h"
#include "views/widgets/Button.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/CardShadowEffect.h"
#include "views/widgets/ElidedLabel.h"
#include "views/widgets/Style.h"

#include <QAccessible>
#include <QDebug>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>

#include <cmath>
#include <limits>
#include <memory>

using Inputs = AppDetailView::Inputs;
// Registered so LeftoverBody values can sit in QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(LeftoverBody)

namespace {

// An application with every optional field set: id and path are the bundle path under
// /Applications, and the bundle ID is the lowercased name under com.example, so Beacon gives
// com.example.beacon.
InstalledApp makeApp(const QString& name) {
    InstalledApp app;
    app.id = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
    app.name = name;
    app.bundleID = QStringLiteral("com.example.") + name.toLower();
    app.path = QUrl::fromLocalFile(app.id);
    app.version = QStringLiteral("2.4.1");
    app.size = 1'500'000;
    // Feeds both the date badge and the modified row; an afternoon hour lets the format checks
    // tell a 12-hour clock from a 24-hour one.
    app.installedAt = QDateTime(QDate(2024, 3, 5), QTime(15, 41));
    return app;
}

// A leftover at path, a selected cache of 1000 bytes unless told otherwise.
RelatedFile leftover(const QString& path, FileType type = FileType::caches, qint64 size = 1000,
                     bool selected = true) {
    RelatedFile file;
    file.url = QUrl::fromLocalFile(path);
    file.type = type;
    file.size = size;
    file.isSelected = selected;
    return file;
}

// Which callback ran, in order; a scan request names the application of the inputs it came with.
struct Calls {
    // One entry per call of a callback without arguments, under the name inputsFor gave it; scan
    // requests read scan: followed by the application name.
    QStringList names;
    // Each toggle of a leftover, with the id passed and the state it was set to.
    QList<std::pair<QUuid, bool>> toggles;
    QList<QUrl> reveals;

    qsizetype count(const QString& name) const { return names.count(name); }
};

Inputs inputsFor(const InstalledApp& app, const std::shared_ptr<Calls>& calls, bool access = true,
                 bool finding = false) {
    // note makes, for a name, a callback that appends that name. Capturing the shared_ptr by value
    // keeps the log alive as long as any callback, which paneGoingAwayInsideThePauseStillScans
    // relies on when the request lands after the pane is gone.
    auto note = [calls](const QString& name) { return [calls, name] { calls->names << name; }; };
    Inputs in;
    in.app = app;
    in.hasLibraryAccess = access;
    in.isFindingRelatedFiles = finding;
    // The running scan is this application's own by default; onlyTheScannedApplicationIsMarked
    // points it at another one.
    if (finding)
        in.relatedFilesScanAppID = app.id;
    in.onRequestPermission = note(QStringLiteral("requestPermission"));
    in.onLaunchApplication = note(QStringLiteral("launch"));
    in.onRevealApplication = note(QStringLiteral("revealApp"));
    // The name is fixed when the inputs are built, so a request tells whose inputs it came with
    // even after the pane has moved on to another application.
    in.onScanRelatedFiles = note(QStringLiteral("scan:") + app.name);
    in.onToggleRelatedFile = [calls](const QUuid& id, bool on) { calls->toggles.append({id, on}); };
    in.onSelectAll = note(QStringLiteral("selectAll"));
    // onDodevSelection is logged as deselectAll, the name buttonsCallTheirCallbacks expects from
    // the deselect button.
    in.onDodevSelection = note(QStringLiteral("deselectAll"));
    in.onRevealFile = [calls](const QUrl& url) { calls->reveals.append(url); };
    in.onExcludeSuppressedFiles = note(QStringLiteral("exclude"));
    in.onOpenLoginItems = note(QStringLiteral("loginItems"));
    in.onUninstall = note(QStringLiteral("uninstall"));
    return in;
}

// A shown pane of a usual window size.
std::unique_ptr<AppDetailView> showPane(Inputs inputs) {
    // 760 by 900 points; longNameStaysOnOneLine narrows it afterwards, and
    // firstResultsAreDrawnOnceAtTheirFinalWidth builds its own shorter pane to make it scroll.
    auto pane = std::make_unique<AppDetailView>(std::move(inputs));
    pane->resize(760, 900);
    pane->show();
    return pane;
}

// Runs the event loop for a while, timers included.
void spin(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // Processes events in slices of at most 5 ms until the time is up, so timers get to fire,
    // unlike a single processEvents call; the wait is at least milliseconds and may run a little
    // over.
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool shown(const QWidget* widget, const QWidget* pane) {
    // Visibility relative to the pane, so it holds whether or not a parent hides the pane itself.
    return widget->isVisibleTo(pane);
}

} // namespace

class AppDetailViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A fixed US English default so button titles, byte counts and dates match the literal strings
    // compared below on any machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void sections_data() {
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("finding");
        // none gives no leftovers, visible gives one cache, and hidden gives the same cache also
        // listed as suppressed.
        QTest::addColumn<QString>("leftovers"); // none, visible, hidden
        QTest::addColumn<bool>("info");
        QTest::addColumn<QString>("expected"); // the conditional sections shown, in order
        QTest::newRow("plain") << true << false << "none" << false << "";
        QTest::newRow("info open") << true << false << "none" << true << "info";
        QTest::newRow("no access") << false << false << "none" << false << "access";
        QTest::newRow("scanning") << true << true << "none" << false << "progress";
        QTest::newRow("leftovers") << true << false << "visible" << false << "summary";
        QTest::newRow("all hidden") << true << false << "hidden" << false << "";
        // Every conditional section at once: no access brings the access card and finding brings
        // the progress card, next to the open box and the summary.
        QTest::newRow("everything") << false << true << "visible" << true << "info access progress summary";
    }
    void sections() {
        QFETCH(bool, access);
        QFETCH(bool, finding);
        QFETCH(QString, leftovers);
        QFETCH(bool, info);
        QFETCH(QString, expected);
        InstalledApp app = makeApp(QStringLiteral("Atlas"));
        if (leftovers != QLatin1String("none"))
            app.relatedFiles = {leftover(QStringLiteral("/h/Library/Caches/com.example.atlas"))};
        if (leftovers == QLatin1String("hidden"))
            app.suppressedRelatedFilePaths = {QStringLiteral("/h/Library/Caches/com.example.atlas")};
        auto pane = showPane(inputsFor(app, std::make_shared<Calls>(), access, finding));
        pane->setInfoExpanded(info);
        // Opening or closing the box may take its animation's time, hence the retried comparison.
        QTRY_COMPARE(pane->infoBox()->isVisibleTo(pane.get()), info);

        // The conditional sections in the order they stand in the column, which is also the order
        // the expected strings list them in.
        const std::pair<const char*, QWidget*> optional[] = {
            {"info", pane->infoBox()},
            {"access", pane->libraryAccessCard()},
            {"progress", pane->scanProgressCard()},
            {"summary", pane->summaryCards()},
        };
        QStringList seen;
        for (const auto& [name, widget] : optional) {
            if (shown(widget, pane.get()))
                seen << QLatin1String(name);
        }
        QCOMPARE(seen.join(QLatin1Char(' ')), expected);

        // The sections that always show, and the order of everything shown, top to bottom.
        QList<QWidget*> column{pane->header()};
        for (const auto& [name, widget] : optional) {
            if (shown(widget, pane.get()))
                column << widget;
        }
        // The leftover section and the uninstall card always show, below every conditional
        // section.
        column << pane->leftoverSection() << pane->uninstallCard();
        for (QWidget* section : std::as_const(column))
            QVERIFY2(shown(section, pane.get()), qPrintable(section->objectName()));
        // The first section that is not below the one before it, if any; the box's opening moves the
        // sections under it for a while, so this is asked until they have settled.
        const auto firstOutOfOrder = [&]() -> QString {
            int previousBottom = -1;
            for (QWidget* section : std::as_const(column)) {
                // Each section's rectangle in the coordinates of the scroll area's content widget,
                // so sections nested in different layouts compare on one axis.
                const QRect box(section->mapTo(pane->scrollArea()->widget(), QPoint(0, 0)), section->size());
                // Touching counts as out of order: QRect::bottom is top plus height minus one, so
                // a section spanning 0 to 99 has bottom 99 and the next must start at 100 or lower
                // down.
                if (box.top() <= previousBottom)
                    return section->objectName();
                previousBottom = box.bottom();
            }
            return QString();
        };
        // Waits for the box's card to reach full opacity, taken as the end of its opening, before
        // positions are compared; until then the sections below it may still be moving.
        QTRY_VERIFY(!info || pane->infoBox()->card()->opacity() == 1);
        QTRY_COMPARE(firstOutOfOrder(), QString());
    }

    // The conditions of the automatic scan, each alone keeping it from being requested.
    void automaticScan_data() {
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("finding");
        QTest::addColumn<QString>("leftovers");
        QTest::addColumn<int>("scans");
        QTest::newRow("requested") << true << false << "none" << 1;
        QTest::newRow("no access") << false << false << "none" << 0;
        QTest::newRow("scan running") << true << true << "none" << 0;
        QTest::newRow("has leftovers") << true << false << "visible" << 0;
        QTest::newRow("all hidden") << true << false << "hidden" << 0;
    }
    void automaticScan() {
        QFETCH(bool, access);
        QFETCH(bool, finding);
        QFETCH(QString, leftovers);
        QFETCH(int, scans);
        InstalledApp app = makeApp(QStringLiteral("Atlas"));
        if (leftovers != QLatin1String("none"))
            app.relatedFiles = {leftover(QStringLiteral("/h/Library/Caches/a"))};
        if (leftovers == QLatin1String("hidden"))
            app.suppressedRelatedFilePaths = {QStringLiteral("/h/Library/Caches/a")};
        auto calls = std::make_shared<Calls>();
        // Started before the pane is built, so it times everything from construction.
        QElapsedTimer clock;
        clock.start();
        auto pane = showPane(inputsFor(app, calls, access, finding));
        spin(120);
        // The no-request check is made only when the first spin returned quickly; on a slow run
        // the pause may really have passed and the check would fail for the wrong reason.
        if (clock.elapsed() < 190)
            QCOMPARE(calls->count(QStringLiteral("scan:Atlas")), 0); // not before the pause has passed
        spin(400);
        // After 520 ms of spinning in all, the request has fired once wherever every condition
        // allows it, and hasTriggeredAutoScan reports whether it did.
        QCOMPARE(calls->count(QStringLiteral("scan:Atlas")), scans);
        QCOMPARE(pane->hasTriggeredAutoScan(), scans == 1);
    }

    void scanEndMarksTheApplicationScanned() {
        auto calls = std::make_shared<Calls>();
        const InstalledApp atlas = makeApp(QStringLiteral("Atlas"));
        const InstalledApp beacon = makeApp(QStringLiteral("Beacon"));
        auto pane = showPane(inputsFor(atlas, calls));
        // With access and no leftovers Atlas is requested on its own; the title stays Scan
        // Leftovers until a scan of it ends.
        QTRY_COMPARE(calls->count(QStringLiteral("scan:Atlas")), 1);
        QCOMPARE(pane->leftoverSection()->scanButton()->text(), QStringLiteral("Scan Leftovers"));

        // Atlas's scan now runs; its starting marks nothing as scanned.
        pane->setInputs(inputsFor(atlas, calls, true, true));
        QCOMPARE(pane->leftoverSection()->body(), LeftoverBody::scanning);
        QVERIFY(pane->scannedAppIDs().isEmpty());
        // markScanned records the end of the scan, and the next inputs, with the scan stopped,
        // show nothing found and offer a rescan.
        pane->markScanned(atlas.id); // the scan found nothing
        pane->setInputs(inputsFor(atlas, calls, true, false));
        QCOMPARE(pane->scannedAppIDs(), QSet<QString>{atlas.id});
        QCOMPARE(pane->leftoverSection()->body(), LeftoverBody::nothingFound);
        QCOMPARE(pane->leftoverSection()->scanButton()->text(), QStringLiteral("Rescan"));

        // Away and back: the scanned application is not scanned again; the other one is.
        pane->setInputs(inputsFor(beacon, calls));
        // Beacon, never scanned, is requested after its own pause.
        QTRY_COMPARE(calls->count(QStringLiteral("scan:Beacon")), 1);
        pane->setInputs(inputsFor(atlas, calls));
        // Longer than the pause, to show Atlas is not requested again: its count stays at the
        // first request.
        spin(400);
        QCOMPARE(calls->count(QStringLiteral("scan:Atlas")), 1);
        QVERIFY(!pane->hasTriggeredAutoScan());
    }

    // Leftovers found by a scan that then go while the application stays shown: every one excluded, or
    // removed by an uninstall that kept the bundle. Only a reload of the list forgets the scan.
    void leftoversGoneWithoutAReloadLeaveTheApplicationScanned_data() {
        QTest::addColumn<bool>("reload");
        QTest::addColumn<LeftoverBody>("body");
        QTest::addColumn<QString>("scanTitle");
        QTest::addColumn<int>("scans");
        QTest::newRow("excluded or removed") << false << LeftoverBody::nothingFound << "Rescan" << 0;
        QTest::newRow("reload dropped them") << true << LeftoverBody::hint << "Scan Leftovers" << 1;
    }
    void leftoversGoneWithoutAReloadLeaveTheApplicationScanned() {
        QFETCH(bool, reload);
        QFETCH(LeftoverBody, body);
        QFETCH(QString, scanTitle);
        QFETCH(int, scans);
        auto calls = std::make_shared<Calls>();
        InstalledApp atlas = makeApp(QStringLiteral("Atlas"));
        atlas.relatedFiles = {leftover(QStringLiteral("/h/Library/Caches/a")),
                              leftover(QStringLiteral("/h/Library/Logs/b"))};
        // Found while the pane showed another application: no scan ended while Atlas was shown.
        auto pane = showPane(inputsFor(atlas, calls));
        // Long enough for the pause; with leftovers showing no scan is requested and nothing is
        // marked.
        spin(300);
        QVERIFY(pane->scannedAppIDs().isEmpty());
        // The leftovers go without a scan of Atlas having ended.
        atlas.relatedFiles.clear();
        pane->setInputs(inputsFor(atlas, calls));
        // forgetScans stands for the reload; without it the pane counts the leftovers it had shown
        // as a finished scan, shows nothing found and makes no request.
        if (reload)
            pane->forgetScans({atlas.id});
        QCOMPARE(pane->leftoverSection()->body(), body);
        QCOMPARE(pane->leftoverSection()->scanButton()->text(), scanTitle);
        spin(400);
        QCOMPARE(calls->count(QStringLiteral("scan:Atlas")), scans);
    }

    void switchInsideThePauseStillScansTheFirst() {
        auto calls = std::make_shared<Calls>();
        auto pane = showPane(inputsFor(makeApp(QStringLiteral("Atlas")), calls));
        // Set as soon as the pane is shown with the conditions met, before the pause has run.
        QVERIFY(pane->hasTriggeredAutoScan());
        spin(50);
        QElapsedTimer clock;
        clock.start();
        // Switching inside Atlas's pause cuts it short; Atlas's request is still made, but only
        // after setInputs has returned.
        pane->setInputs(inputsFor(makeApp(QStringLiteral("Beacon")), calls));
        QVERIFY(calls->names.isEmpty());       // not from inside the presenter's rebuild
        QVERIFY(pane->hasTriggeredAutoScan()); // reset, then set again by the new check
        // Atlas first, under the name its own inputs carried, and within 150 ms of the switch;
        // Beacon follows after a pause of its own.
        QTRY_COMPARE(calls->names, QStringList{QStringLiteral("scan:Atlas")});
        QVERIFY2(clock.elapsed() < 150, "a cut pause ends at once");
        QTRY_COMPARE(calls->names,
                     (QStringList{QStringLiteral("scan:Atlas"), QStringLiteral("scan:Beacon")}));
    }

    void paneGoingAwayInsideThePauseStillScans() {
        auto calls = std::make_shared<Calls>();
        auto pane = showPane(inputsFor(makeApp(QStringLiteral("Atlas")), calls));
        spin(30);
        // Destroyed inside the pause, the pane still delivers the pending request, and the shared
        // Calls outlives it to record it.
        pane.reset();
        QTRY_COMPARE(calls->names, QStringList{QStringLiteral("scan:Atlas")});
    }

    void accessGrantedLaterDoesNotScanTheSameApplication() {
        auto calls = std::make_shared<Calls>();
        const InstalledApp atlas = makeApp(QStringLiteral("Atlas"));
        // Without access the scan button is disabled and no automatic scan is requested.
        auto pane = showPane(inputsFor(atlas, calls, false));
        QCOMPARE(pane->leftoverSection()->scanButton()->isEnabled(), false);
        // Granting access to the same application enables the button but, as the empty log after
        // the spin shows, requests no scan for it; a different application does get one.
        pane->setInputs(inputsFor(atlas, calls, true));
        QVERIFY(pane->leftoverSection()->scanButton()->isEnabled());
        spin(400);
        QVERIFY(calls->names.isEmpty());
        pane->setInputs(inputsFor(makeApp(QStringLiteral("Beacon")), calls, true));
        QTRY_COMPARE(calls->names, QStringList{QStringLiteral("scan:Beacon")});
    }

    // An application shown while another's scan runs was refused a scan of its own: when the running one
    // ends, only that other one counts as scanned, and the one shown is asked for after its pause instead
    // of being shown as clean. The presenter starts a scan only while none runs, as the view model does.
    void onlyTheScannedApplicationIsMarked_data() {
        QTest::addColumn<bool>("leaveInsideThePause");
        QTest::addColumn<int>("releaseAfterMs");
        QTest::addColumn<int>("cedarRequests");
        QTest::newRow("selected during the scan") << false << 300 << 1;
        QTest::newRow("left inside the pause, released after the next pause") << true << 300 << 2;
        QTest::newRow("left inside the pause, released within the next pause") << true << 40 << 1;
    }
    void onlyTheScannedApplicationIsMarked() {
        QFETCH(bool, leaveInsideThePause);
        QFETCH(int, releaseAfterMs);
        QFETCH(int, cedarRequests);
        auto calls = std::make_shared<Calls>();
        const InstalledApp beacon = makeApp(QStringLiteral("Beacon"));
        InstalledApp cedar = makeApp(QStringLiteral("Cedar"));
        // Inputs showing one application while the running scan belongs to target.
        const auto scanning = [&](const InstalledApp& shown, const InstalledApp& target) {
            Inputs in = inputsFor(shown, calls, true, true);
            in.relatedFilesScanAppID = target.id;
            return in;
        };

        std::unique_ptr<AppDetailView> pane;
        // Beacon is left inside its pause, so its request arrives after the switch, and Cedar,
        // shown with no scan running, starts a pause of its own before Beacon's scan begins.
        if (leaveInsideThePause) {
            pane = showPane(inputsFor(beacon, calls));
            spin(50);
            pane->setInputs(inputsFor(cedar, calls));
            QTRY_COMPARE(calls->names, QStringList{QStringLiteral("scan:Beacon")});
            pane->setInputs(scanning(cedar, beacon)); // Beacon's scan starts, and is held open
        } else {
            // Otherwise Beacon is already being scanned when shown, so it is never requested, and
            // Cedar arrives while the scan runs and has no pause running.
            pane = showPane(scanning(beacon, beacon));
            pane->setInputs(scanning(cedar, beacon));
        }
        // In the leaving case at 300 ms, Cedar's pause ends while Beacon's scan is open, so Cedar
        // is requested then and again after the scan ends, two in all; at 40 ms only the later
        // request is made.
        spin(releaseAfterMs);
        // Only Beacon becomes scanned; Cedar, shown meanwhile, keeps the hint and the first-scan
        // title.
        pane->markScanned(beacon.id); // Beacon's scan found nothing
        pane->setInputs(inputsFor(cedar, calls));
        QCOMPARE(pane->scannedAppIDs(), QSet<QString>{beacon.id});
        QCOMPARE(pane->leftoverSection()->body(), LeftoverBody::hint);
        QCOMPARE(pane->leftoverSection()->scanButton()->text(), QStringLiteral("Scan Leftovers"));
        // Cedar's own request: refused while Beacon's ran, or made after it ended.
        QTRY_COMPARE(calls->count(QStringLiteral("scan:Cedar")), cedarRequests);

        // Cedar's own scan runs and finds a leftover; once it ends the list shows and the spin
        // brings no further request for either application.
        pane->setInputs(scanning(cedar, cedar));
        cedar.relatedFiles = {leftover(QStringLiteral("/h/Library/Caches/com.example.cedar"))};
        pane->markScanned(cedar.id);
        pane->setInputs(inputsFor(cedar, calls));
        QCOMPARE(pane->leftoverSection()->body(), LeftoverBody::list);
        spin(300);
        QCOMPARE(calls->count(QStringLiteral("scan:Cedar")), cedarRequests);
        QCOMPARE(calls->count(QStringLiteral("scan:Beacon")), leaveInsideThePause ? 1 : 0);
    }

    void badges_data() {
        QTest::addColumn<bool>("hasVersion");
        QTest::addColumn<bool>("hasDate");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("sizeText");
        // The expected size text comes from the same formatter the badge uses, so the check does
        // not depend on its rounding.
        QTest::newRow("all") << true << true << qint64(1'500'000) << byteCountFormatter().string(1'500'000);
        QTest::newRow("no version") << false << true << qint64(0) << byteCountFormatter().string(0);
        // A negative size shows Calculating… in place of a byte count.
        QTest::newRow("no date, size unknown")
            << true << false << qint64(-1) << QStringLiteral("Calculating…");
    }
    void badges() {
        QFETCH(bool, hasVersion);
        QFETCH(bool, hasDate);
        QFETCH(qint64, size);
        QFETCH(QString, sizeText);
        InstalledApp app = makeApp(QStringLiteral("Atlas"));
        // version and installedAt are optional; resetting one hides its badge rather than showing
        // it empty.
        if (!hasVersion)
            app.version.reset();
        if (!hasDate)
            app.installedAt.reset();
        app.size = size;
        auto pane = showPane(inputsFor(app, std::make_shared<Calls>()));
        auto* version = pane->findChild<MetadataBadge*>(QStringLiteral("versionBadge"));
        auto* sizeBadge = pane->findChild<MetadataBadge*>(QStringLiteral("sizeBadge"));
        auto* date = pane->findChild<MetadataBadge*>(QStringLiteral("dateBadge"));
        QCOMPARE(version->isVisibleTo(pane.get()), hasVersion);
        if (hasVersion)
            QCOMPARE(version->text(), QStringLiteral("v2.4.1"));
        QCOMPARE(sizeBadge->text(), sizeText);
        QCOMPARE(date->isVisibleTo(pane.get()), hasDate);
        if (hasDate)
            QCOMPARE(date->text(), QStringLiteral("Mar 5, 2024"));

        // The modified row lives in the information box, so the box is opened and visibility is
        // taken relative to it.
        pane->setInfoExpanded(true);
        auto* modified = pane->findChild<QLabel*>(QStringLiteral("modifiedValue"));
        QCOMPARE(modified->isVisibleTo(pane->infoBox()), hasDate);
        if (hasDate) {
            // Only the start and the PM suffix are compared, leaving out whatever the locale puts
            // between the minutes and PM.
            QVERIFY2(modified->text().startsWith(QStringLiteral("Mar 5, 2024 at 3:41")),
                     qPrintable(modified->text()));
            QVERIFY(modified->text().endsWith(QStringLiteral("PM")));
        }
        QCOMPARE(pane->findChild<QLabel*>(QStringLiteral("pathValue"))->text(), app.id);
        QCOMPARE(pane->findChild<QLabel*>(QStringLiteral("bundleIDValue"))->text(), app.bundleID);
    }

    // The short time without seconds, also in locales whose short format has them (C among them).
    void modifiedShowsNoSeconds_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << QLocale::c() << "5 Mar 2024 at 15:41";
        QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                    << "Mar 5, 2024 at 3:41";
    }
    void modifiedShowsNoSeconds() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // The time carries 27 seconds and nothing else in the expected text holds a 27, so any
        // format that kept the seconds fails the second check.
        const QDateTime date(QDate(2024, 3, 5), QTime(15, 41, 27));
        const QString shown = DetailPaneText::abbreviatedDateTime(date, locale);
        QVERIFY2(shown.startsWith(expected), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("27")), qPrintable(shown));
    }

    void longNameStaysOnOneLine() {
        InstalledApp app = makeApp(QStringLiteral("Atlas"));
        app.name = QStringLiteral("An Application With A Name Far Too Long To Fit In The Header Of The Pane");
        auto pane = showPane(inputsFor(app, std::make_shared<Calls>()));
        // Narrowed after showing so the name can no longer fit and must be elided.
        pane->resize(520, 900);
        auto* name = pane->findChild<ElidedLabel*>(QStringLiteral("appName"));
        QTRY_VERIFY(name->isElided());
        QVERIFY(name->text().endsWith(QStringLiteral("…")));
        // A wrapped label would be two or more line heights tall.
        QCOMPARE(name->height(), Style::lineHeight(name->font())); // one line
    }

    // A contested leftover names the applications it may also belong to: all of up to three, past that
    // the first two and how many more.
    void alsoMatches_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("one") << QStringList{"IntelliJ IDEA"} << "Also matches IntelliJ IDEA";
        QTest::newRow("two") << QStringList{"IntelliJ IDEA", "PyCharm"}
                             << "Also matches IntelliJ IDEA and PyCharm";
        QTest::newRow("three") << QStringList{"CLion", "IntelliJ IDEA", "PyCharm"}
                               << "Also matches CLion, IntelliJ IDEA and PyCharm";
        // Two names followed by twelve more, fourteen in all, so the text names the first two and
        // counts the other twelve.
        QStringList fourteen{"IntelliJ IDEA", "PyCharm"};
        for (int i = 0; i < 12; ++i)
            fourteen << QStringLiteral("Tool %1").arg(i);
        QTest::newRow("fourteen") << fourteen << "Also matches IntelliJ IDEA, PyCharm and 12 more";
    }
    void alsoMatches() {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(DetailPaneText::alsoMatches(names), text);
    }

    void percentage_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0%";
        QTest::newRow("0.5") << 0.5 << "50%";
        // 0.999 shows 99%, so the figure is cut down rather than rounded up, and 100% appears only
        // at the end.
        QTest::newRow("0.999") << 0.999 << "99%";
        QTest::newRow("1") << 1.0 << "100%";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0%";
    }
    void percentage() {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        Inputs in = inputsFor(makeApp(QStringLiteral("Atlas")), std::make_shared<Calls>(), true, true);
        // Only a scanning pane shows the progress card, hence finding is true.
        in.relatedFilesProgress = fraction;
        in.relatedFilesStatusText = QStringLiteral("Scanning Caches…");
        auto pane = showPane(std::move(in));
        QCOMPARE(pane->scanProgressCard()->percentageText(), text);
        QCOMPARE(pane->findChild<QLabel*>(QStringLiteral("scanStatus"))->text(),
                 QStringLiteral("Scanning Caches…"));
    }

    // As the scan advances from a short figure to a longer one, the percentage is never cut.
    void percentageIsNeverCut() {
        auto calls = std::make_shared<Calls>();
        Inputs in = inputsFor(makeApp(QStringLiteral("Atlas")), calls, true, true);
        // Starts at a one-digit figure, 7%, so the label is first laid out narrow; each later
        // figure needs as much room or more, up to 100%.
        in.relatedFilesProgress = 0.07;
        auto pane = showPane(in);
        auto* label = pane->findChild<QLabel*>(QStringLiteral("scanPercentage"));
        for (const double fraction : {0.57, 0.99, 1.0}) {
            in.relatedFilesProgress = fraction;
            pane->setInputs(in);
            // The label may widen only after a layout pass, so the check is retried until it holds
            // or times out.
            QCoreApplication::processEvents();
            QTRY_VERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                         qPrintable(QString("%1 wide for %2").arg(label->width()).arg(label->text())));
        }
    }

    void leftoverSection_data() {
        QTest::addColumn<QString>("leftovers"); // none, visible, hidden
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("finding");
        QTest::addColumn<LeftoverBody>("body");
        QTest::addColumn<QString>("scanTitle");
        QTest::addColumn<bool>("scanEnabled");
        QTest::addColumn<bool>("selectionButtons");
        QTest::newRow("before first scan")
            << "none" << false << true << false << LeftoverBody::hint << "Scan Leftovers" << true << false;
        QTest::newRow("before first scan, no access")
            << "none" << false << false << false << LeftoverBody::hint << "Scan Leftovers" << false << false;
        QTest::newRow("first scan running") << "none" << false << true << true << LeftoverBody::scanning
                                            << "Scan Leftovers" << false << false;
        QTest::newRow("nothing found")
            << "none" << true << true << false << LeftoverBody::nothingFound << "Rescan" << true << false;
        QTest::newRow("nothing found, rescanning")
            << "none" << true << true << true << LeftoverBody::nothingFound << "Rescan" << false << false;
        // Suppressed leftovers count as found without a finished scan, so the title is already
        // Rescan.
        QTest::newRow("all hidden") << "hidden" << false << true << false << LeftoverBody::allHidden
                                    << "Rescan" << true << false;
        // With leftovers showing, the list wins over a running scan, while the scan button stays
        // disabled until it ends.
        QTest::newRow("list") << "visible" << false << true << true << LeftoverBody::list << "Rescan" << false
                              << true;
    }
    void leftoverSection() {
        QFETCH(QString, leftovers);
        QFETCH(bool, scanned);
        QFETCH(bool, access);
        QFETCH(bool, finding);
        QFETCH(LeftoverBody, body);
        QFETCH(QString, scanTitle);
        QFETCH(bool, scanEnabled);
        QFETCH(bool, selectionButtons);
        InstalledApp app = makeApp(QStringLiteral("Atlas"));
        if (leftovers != QLatin1String("none"))
            app.relatedFiles = {leftover(QStringLiteral("/h/Library/Caches/a")),
                                leftover(QStringLiteral("/h/Library/Logs/a"), FileType::logs)};
        if (leftovers == QLatin1String("hidden"))
            app.suppressedRelatedFilePaths = {QStringLiteral("/h/Library/Caches/a"),
                                              QStringLiteral("/h/Library/Logs/a")};
        auto calls = std::make_shared<Calls>();
        auto pane = showPane(inputsFor(app, calls, access, finding));
        // Marked after showing and without new inputs; the section's body and title must still
        // follow at once.
        if (scanned)
            pane->markScanned(app.id);
        LeftoverSection* section = pane->leftoverSection();
        QCOMPARE(section->body(), body);
        QCOMPARE(section->scanButton()->text(), scanTitle);
        QCOMPARE(section->scanButton()->isEnabled(), scanEnabled);
        QCOMPARE(section->selectAllButton()->isVisibleTo(pane.get()), selectionButtons);
        QCOMPARE(section->deselectButton()->isVisibleTo(pane.get()), selectionButtons);
        QCOMPARE(section->deselectButton()->text(), QStringLiteral("Deselect All"));
        // The list widget exists only while the body is the list.
        QCOMPARE(section->list() != nullptr, body == LeftoverBody::list);

        const std::pair<const char*, LeftoverBody> messages[] = {
            {"hintMessage", LeftoverBody::hint},
            {"nothingFoundMessage", LeftoverBody::nothingFound},
            {"allHiddenMessage", LeftoverBody::allHidden},
        };
        // At most one message widget shows, the one matching the body; scanning and list show none
        // of them.
        for (const auto& [name, state] : messages)
            QCOMPARE(section->findChild<QWidget*>(QLatin1String(name))->isVisibleTo(pane.get()),
                     body == state);
        if (body == LeftoverBody::hint)
            QCOMPARE(section->findChild<QLabel*>(QStringLiteral("hintText"))->text(),
                     access ? QStringLiteral("Leftovers will be scanned automatically.")
                            : QStringLiteral("Grant Library access to scan leftover files."));
        if (body == LeftoverBody::allHidden) {
            // The all-hidden message's two buttons call exclude and loginItems; the filter keeps
            // other logged names, such as a scan request, out of the comparison.
            section->excludeButton()->click();
            section->loginItemsButton()->click();
            QCOMPARE(calls->names.filter(QRegularExpression(QStringLiteral("^(exclude|loginItems)$"))),
                     (QStringList{QStringLiteral("exclude"), QStringLiteral("loginItems")}));
        }
        // The uninstall card never disables its button.
        QVERIFY(pane->uninstallCard()->uninstallButton()->isEnabled());
    }

    void summaryCountsOnlyVisibleLeftovers() {
        InstalledApp app = makeApp(QStringLiteral("Atlas"));
        app.relatedFiles = {
            leftover(QStringLiteral("/h/Library/Caches/a"), FileType::caches, 2'000'000, true),
            leftover(QStringLiteral("/h/Library/Logs/a"), FileType::logs, 500'000, false),
            leftover(QStringLiteral("/h/Library/Containers/a"), FileType::containers, 7'000'000,
                     true), // hidden
        };
        // The container is suppressed, so only the cache and the log count: two leftovers, one
        // selected, and the selected size is the cache's 2,000,000 bytes, with the hidden
        // 7,000,000 left out.
        app.suppressedRelatedFilePaths = {QStringLiteral("/h/Library/Containers/a")};
        auto calls = std::make_shared<Calls>();
        auto pane = showPane(inputsFor(app, calls));
        LeftoverSummaryCards* summary = pane->summaryCards();
        QCOMPARE(summary->value(0), QStringLiteral("2"));
        QCOMPARE(summary->value(1), QStringLiteral("1"));
        QCOMPARE(summary->value(2), byteCountFormatter().string(2'000'000));
        // One group for the cache and one for the log; the hidden container forms none.
        QCOMPARE(pane->leftoverSection()->list()->groups().size(), 2);

        for (RelatedFile& file : app.relatedFiles)
            file.isSelected = false;
        // With nothing selected the selected count drops to 0 and the size to the formatter's
        // zero.
        pane->setInputs(inputsFor(app, calls));
        QCOMPARE(summary->value(1), QStringLiteral("0"));
        QCOMPARE(summary->value(2), byteCountFormatter().string(0));
    }

    void buttonsCallTheirCallbacks() {
        InstalledApp app = makeApp(QStringLiteral("Atlas"));
        app.relatedFiles = {leftover(QStringLiteral("/h/Library/Caches/a"))};
        auto calls = std::make_shared<Calls>();
        // No access and a running scan, so the access card shows its grant button while the list
        // still shows the one leftover.
        auto pane = showPane(inputsFor(app, calls, false, true));
        pane->header()->launchButton()->click();
        pane->header()->revealButton()->click();
        pane->libraryAccessCard()->grantButton()->click();
        pane->leftoverSection()->selectAllButton()->click();
        pane->leftoverSection()->deselectButton()->click();
        pane->uninstallCard()->uninstallButton()->click();
        QCOMPARE(calls->names, (QStringList{"launch", "revealApp", "requestPermission", "selectAll",
                                            "deselectAll", "uninstall"}));
        // With access and no scan running the scan button is enabled, and its click requests the
        // application shown.
        pane->setInputs(inputsFor(app, calls, true, false));
        pane->leftoverSection()->scanButton()->click();
        QCOMPARE(calls->names.last(), QStringLiteral("scan:Atlas"));
    }

    void informationBoxKeepsItsStateAcrossApplications() {
        auto calls = std::make_shared<Calls>();
        auto pane = showPane(inputsFor(makeApp(QStringLiteral("Atlas")), calls, false));
        // The expanded state belongs to the pane, not to the application: it survives setInputs
        // for Beacon while the box's content switches to Beacon's.
        pane->header()->infoButton()->click();
        QVERIFY(pane->isInfoExpanded());
        pane->setInputs(inputsFor(makeApp(QStringLiteral("Beacon")), calls, false));
        QVERIFY(pane->isInfoExpanded());
        QTRY_VERIFY(pane->infoBox()->isVisibleTo(pane.get()));
        QCOMPARE(pane->findChild<QLabel*>(QStringLiteral("bundleIDValue"))->text(),
                 QStringLiteral("com.example.beacon"));
        pane->header()->infoButton()->click();
        QVERIFY(!pane->isInfoExpanded());
        QTRY_VERIFY(!pane->infoBox()->isVisibleTo(pane.get()));
    }

    void informationBoxAnimates() {
        auto pane = showPane(inputsFor(makeApp(QStringLiteral("Atlas")), std::make_shared<Calls>(), false));
        QWidget* card = pane->libraryAccessCard();
        // Opening the box pushes the access card down; its top before opening is one end of the
        // path.
        const int closedTop = card->y();
        QElapsedTimer clock;
        clock.start();
        pane->setInfoExpanded(true);
        // Every position the card passes through, frame by frame: a slow machine (or a sanitizer build)
        // shows fewer frames, but a jump would show none between the two ends.
        QList<int> positions;
        // Capped at 600 slices of at least 5 ms each, and ends once the box's card reaches full
        // opacity.
        for (int i = 0; i < 600 && pane->infoBox()->card()->opacity() < 1.0; ++i) {
            spin(5);
            positions.append(card->y());
        }
        QCOMPARE(pane->infoBox()->card()->opacity(), 1.0);
        const qint64 took = clock.elapsed();
        spin(50);
        const int openTop = card->y();
        const bool passedBetween = std::any_of(positions.cbegin(), positions.cend(),
                                               [&](int y) { return closedTop < y && y < openTop; });
        QString seen;
        QDebug(&seen) << closedTop << ".." << openTop << "through" << positions;
        QVERIFY2(passedBetween, qPrintable(seen));
        // The card ends exactly the box's height plus 20 points lower.
        QCOMPARE(openTop - closedTop, pane->infoBox()->height() + 20);
        // An animation cut short ends early; a slow machine can only make it end later.
        QVERIFY2(took >= 200 && took < 3000, qPrintable(QString::number(took)));
    }

    // Results that make the pane taller than its window come with the pane's scroll bar: the frame that
    // first shows them draws them at the width they keep beside it, so they are drawn once, not twice.
    void firstResultsAreDrawnOnceAtTheirFinalWidth() {
        const InstalledApp app = makeApp(QStringLiteral("Atlas"));
        Inputs in = inputsFor(app, std::make_shared<Calls>(), true, true);
        auto pane = std::make_unique<AppDetailView>(in);
        // 500 high, so twenty leftovers overflow and bring up the scroll bar while the scanning
        // pane alone does not.
        pane->resize(760, 500);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        spin(50);
        QVERIFY(!pane->scrollArea()->verticalScrollBar()->isVisible());

        // Records the width of the watched widget at each paint and lets the event through.
        struct Widths : QObject {
            QList<int> painted;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    painted.append(static_cast<QWidget*>(watched)->width());
                return false;
            }
        } widths;
        // Installed before the results arrive, so every paint of the summary cards is recorded,
        // the first included.
        pane->summaryCards()->installEventFilter(&widths);
        InstalledApp found = app;
        for (int i = 0; i < 20; ++i)
            found.relatedFiles.append(
                leftover(QStringLiteral("/h/Library/Caches/com.example.atlas.%1").arg(i)));
        in.app = found;
        in.isFindingRelatedFiles = false;
        pane->setInputs(in);
        Widths rows;
        // The list exists only once the results are set, so its viewport can be watched only from
        // here.
        pane->leftoverSection()->list()->view()->viewport()->installEventFilter(&rows);
        spin(100);
        QVERIFY(pane->scrollArea()->verticalScrollBar()->isVisible());
        QVERIFY(!widths.painted.isEmpty());
        // Every paint at the width the cards keep beside the scroll bar means none was made at the
        // wider width first.
        for (const int width : std::as_const(widths.painted))
            QCOMPARE(width, pane->summaryCards()->width());
        // The rows are many: drawn whole a second time, they would cost a frame as long again.
        QCOMPARE(rows.painted.size(), 1);
    }

    void controlsAreNamedForAssistiveTechnology() {
        InstalledApp app = makeApp(QStringLiteral("Atlas"));
        app.relatedFiles = {
            leftover(QStringLiteral("/h/Library/Caches/com.example.atlas"), FileType::caches, 10, true)};
        // Without access, so the access card and its grant button are shown.
        auto pane = showPane(inputsFor(app, std::make_shared<Calls>(), false));
        const std::pair<QWidget*, const char*> named[] = {
            {pane->header()->launchButton(), "Launch App"},
            {pane->header()->revealButton(), "Reveal App"},
            {pane->header()->infoButton(), "App Information"},
            {pane->libraryAccessCard()->grantButton(), "Grant Access"},
            {pane->leftoverSection()->deselectButton(), "Deselect All"},
            {pane->uninstallCard()->uninstallButton(), "Uninstall App"},
        };
        for (const auto& [widget, name] : named) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QCOMPARE(accessible->text(QAccessible::Name), QLatin1String(name));
            QVERIFY(accessible->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
        }
        QCOMPARE(pane->header()->launchButton()->toolTip(), QStringLiteral("Launch App"));
        // The leftover is a checkable item of the list's tree.
        QAccessibleInterface* tree =
            QAccessible::queryAccessibleInterface(pane->leftoverSection()->list()->view());
        QAccessibleInterface* accessible = nullptr;
        // Looks through the tree's children for the one named after the leftover's last path
        // component.
        for (int i = 0; i < tree->childCount() && !accessible; ++i)
            if (tree->child(i)->text(QAccessible::Name) == QStringLiteral("com.example.atlas"))
                accessible = tree->child(i);
        QVERIFY(accessible);
        // Checked because leftover marks the file selected by default.
        QVERIFY(accessible->state().checkable);
        QVERIFY(accessible->state().checked);
    }
};

BV_TEST_MAIN(AppDetailViewTest)
#include "tst_AppDetailView.moc"
