/*
 * Exercises UninstallConfirmSheet against a real PrivilegedHelperManager whose helper status comes
 * from files in a per-test temporary tools folder and whose helper socket, when a test needs it,
 * is answered by an in-process XpcListener replying as root. init gives each test a fresh folder,
 * a disabled status and zeroed callback counters; manager() builds the manager lazily and waits
 * for its first refresh, so a test must set the status answer or start the listener before its
 * first call. makeSheet wires each sheet callback to a counter in m_calls, so tests can assert
 * which button reached which callback. The static entries() and SheetGeometry are tested directly,
 * the rest through named child widgets.
 */
#include "TestSupport.h"

#include "UninstallFlowTestSupport.h"
#include "views/widgets/SheetGeometry.h"

#include "cleanup/PrivilegedHelperManager.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "model/SizeCalculator.h"
#include "platform/xpc/XpcListener.h"
#include "views/flow/UninstallConfirmSheet.h"
#include "views/widgets/RoleSymbolTile.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

using Protocol = PrivilegedFileRemovalXPCProtocol;
using Entry = UninstallConfirmSheet::RemovalEntry;

namespace {

// Answers the connection check as a helper running as root would.
std::unique_ptr<XpcListener> listenAsRootHelper(const QString& socket) {
    // Returns null if the socket cannot be listened on; the error text is dropped and callers
    // check the pointer instead.
    QString error;
    auto listener = XpcListener::listen(socket, &error);
    if (!listener)
        return nullptr;
    // Every accepted connection answers every request, whatever its name or arguments, with the
    // user name root; returning true accepts the connection.
    listener->setDelegate([](const std::shared_ptr<XpcConnection>& connection) {
        connection->setRequestHandler(
            [](const QString&, const QVariantMap&, const XpcConnection::Reply& reply) {
                reply({{Protocol::userNameKey, QStringLiteral("root")}});
            });
        connection->resume();
        return true;
    });
    // Both the connection and the listener are resumed only after their handlers are in place.
    listener->resume();
    return listener;
}

QUrl file(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// The app's id is its path; tests below pass a size of -1 for an unknown bundle size.
InstalledApp makeApp(const QString& path, qint64 size) {
    InstalledApp app;
    app.id = path;
    app.name = QStringLiteral("Sample Editor");
    app.path = file(path);
    app.size = size;
    return app;
}

// Defaults of caches and 1000 bytes suit tests that care only about how many leftovers there are.
RelatedFile leftover(const QString& path, FileType type = FileType::caches, qint64 size = 1000) {
    RelatedFile f;
    f.url = file(path);
    f.type = type;
    f.size = size;
    return f;
}

// Protected by ownership: root account, wheel group, account id 0.
ProtectedFileIssue rootOwned(const QString& path) {
    ProtectedFileIssue issue;
    issue.url = file(path);
    issue.ownerAccountName = QStringLiteral("root");
    issue.ownerGroupName = QStringLiteral("wheel");
    issue.ownerAccountID = 0;
    return issue;
}

// Protected by lying in an app sandbox container while owned by an ordinary account id, so this
// kind of issue differs from the root-owned one.
ProtectedFileIssue inContainer(const QString& path) {
    ProtectedFileIssue issue;
    issue.url = file(path);
    issue.ownerAccountID = 501;
    issue.sandboxContainerKind = SandboxContainerKind::appContainer;
    return issue;
}

// Marks each issue's URL as inspected as well as protected; the URLs are read before items is
// moved into protectedItems, so the loop must come first.
UninstallPreflight preflightOf(QList<ProtectedFileIssue> items) {
    UninstallPreflight preflight;
    for (const ProtectedFileIssue& item : items)
        preflight.inspectedURLs << item.url;
    preflight.protectedItems = std::move(items);
    return preflight;
}

// How many times each sheet callback ran; zeroed in init.
struct Calls {
    int confirm = 0;
    int cancel = 0;
    int helperAction = 0;
    int openSettings = 0;
};

} // namespace

class UninstallConfirmSheetTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_tools;
    QString m_socket;
    std::unique_ptr<XpcListener> m_listener;
    std::unique_ptr<PrivilegedHelperManager> m_manager;
    Calls m_calls;

    // Writes the answer, with a trailing newline, that the manager's next status refresh reads as
    // the helper's enablement.
    void setIsEnabled(const QString& answer) {
        testsupport::writeFile(m_tools + QStringLiteral("/is-enabled"), answer.toUtf8() + '\n');
    }
    // Counts is-enabled mentions in the calls file as the number of status queries so far; no file
    // yet reads as zero.
    int statusQueries() const {
        QFile calls(m_tools + QStringLiteral("/calls"));
        if (!calls.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(calls.readAll()).count(QStringLiteral("is-enabled")));
    }
    // A manager whose constructor's refresh has ended.
    PrivilegedHelperManager& manager() {
        // Built on first use with the test's socket and the tool paths in the tools folder; the
        // wait ends once the state leaves checking or after ten seconds, and its result is not
        // checked here.
        if (!m_manager) {
            m_manager = std::make_unique<PrivilegedHelperManager>(
                std::make_shared<SizeCalculator>(),
                PrivilegedHelperManager::Options{
                    m_socket, {testsupport::writeFakeSystemctl(m_tools), QStringLiteral("/bin/false")}});
            [[maybe_unused]] const bool refreshed = QTest::qWaitFor(
                [&] { return m_manager->state().kind != AdminHelperState::Case::checking; }, 10000);
        }
        return *m_manager;
    }

    std::unique_ptr<UninstallConfirmSheet> makeSheet(const InstalledApp& app, const QList<RelatedFile>& files,
                                                     const UninstallPreflight& preflight,
                                                     DeletionMode mode = DeletionMode::moveToTrash,
                                                     std::function<void()> onHelperAction = {}) {
        // A default helper action that only counts is used unless the test passes its own, such as
        // toggling the real helper.
        Calls* calls = &m_calls;
        if (!onHelperAction)
            onHelperAction = [calls] { ++calls->helperAction; };
        return std::make_unique<UninstallConfirmSheet>(
            &manager(), app, files, preflight, mode,
            UninstallConfirmSheet::Callbacks{.onConfirm = [calls] { ++calls->confirm; },
                                             .onCancel = [calls] { ++calls->cancel; },
                                             .onHelperAction = std::move(onHelperAction),
                                             .onOpenHelperSettings = [calls] { ++calls->openSettings; }});
    }

    QString home() const { return QDir::homePath(); }

private Q_SLOTS:
    void init() {
        // Each test gets its own folder, so files written by one test never reach the next.
        m_dir = std::make_unique<QTemporaryDir>();
        m_tools = m_dir->path() + QStringLiteral("/tools");
        m_socket = m_dir->path() + QStringLiteral("/helper.sock");
        testsupport::makeFolder(m_tools);
        // Starting from disabled is why a freshly built manager reports notRegistered.
        setIsEnabled(QStringLiteral("disabled"));
        m_calls = {};
    }
    void cleanup() {
        // Reset in this order: the manager, built on the socket and tool paths, goes before the
        // listener on that socket, and the folder holding both goes last.
        m_manager.reset();
        m_listener.reset();
        m_dir.reset();
    }

    void entriesListTheBundleFirstThenTheFilesInOrder() {
        // Size -1 marks an unknown bundle size; the entry keeps it as is.
        InstalledApp app = makeApp(QStringLiteral("/home/al/Applications/Sample Editor.app"), -1);
        const RelatedFile prefs = leftover(QStringLiteral("/home/al/Library/Preferences/com.example.plist"),
                                           FileType::preferences, 4000);
        const RelatedFile cache =
            leftover(QStringLiteral("/home/al/Library/Caches/com.example/"), FileType::caches, 0);
        // Home is passed in explicitly, so the abbreviation to ~ does not depend on who runs the
        // test.
        const QList<Entry> entries =
            UninstallConfirmSheet::entries(app, {prefs, cache}, QStringLiteral("/home/al"));

        QCOMPARE(entries.size(), 3);
        // Entry fields in order: id, title, subtitle, detail, icon, size. The bundle's id is the
        // app id, its title the file name and its subtitle the path with the home folder shortened
        // to ~.
        QCOMPARE(entries[0], (Entry{app.id, "Sample Editor.app", "~/Applications/Sample Editor.app",
                                    "Application", "app.dashed", -1}));
        // A leftover's id is its UUID without braces, in upper case; the preferences type gives
        // the detail Preferences and the symbol switch.2.
        QCOMPARE(entries[1],
                 (Entry{prefs.id.toString(QUuid::WithoutBraces).toUpper(), "com.example.plist",
                        "~/Library/Preferences/com.example.plist", "Preferences", "switch.2", 4000}));
        // A folder's URL may end in "/": its name and path are those of the folder itself.
        QCOMPARE(entries[2].title, QStringLiteral("com.example"));
        QCOMPARE(entries[2].subtitle, QStringLiteral("~/Library/Caches/com.example"));
        QCOMPARE(entries[2].icon, QStringLiteral("bolt.horizontal"));
        // A size of zero stays a present zero, not an empty optional.
        QCOMPARE(entries[2].size, std::optional<qint64>(0));
    }

    void homeIsAbbreviatedOnlyAsALeadingFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("subtitle");
        // Home is given with a trailing slash at the call below; the rows show that only a whole
        // leading folder is replaced: /home/alex is not inside /home/al, and a second /home/al
        // further in stays as written.
        QTest::newRow("inside home") << "/home/al/Library/Caches/x"
                                     << "~/Library/Caches/x";
        QTest::newRow("home itself") << "/home/al"
                                     << "~";
        QTest::newRow("a sibling that begins with the home's name") << "/home/alex/x"
                                                                    << "/home/alex/x";
        QTest::newRow("home further in the path") << "/Volumes/b/home/al/x"
                                                  << "/Volumes/b/home/al/x";
        QTest::newRow("home twice") << "/home/al/home/al/x"
                                    << "~/home/al/x";
        QTest::newRow("outside home") << "/Applications/Sample.app"
                                      << "/Applications/Sample.app";
    }
    void homeIsAbbreviatedOnlyAsALeadingFolder() {
        QFETCH(QString, path);
        QFETCH(QString, subtitle);
        // The same path serves as the bundle and as one leftover, so the rule is checked for both
        // kinds of entry.
        const QList<Entry> entries =
            UninstallConfirmSheet::entries(makeApp(path, 1), {leftover(path)}, QStringLiteral("/home/al/"));
        QCOMPARE(entries[0].subtitle, subtitle);
        QCOMPARE(entries[1].subtitle, subtitle);
    }

    void rowsShowTheEntriesWithTheirFileNames() {
        // The sheet takes the home folder of the running user.
        const RelatedFile sibling = leftover(home() + QStringLiteral("ex/notes.txt"), FileType::helper, 2500);
        auto sheet = makeSheet(makeApp(home() + QStringLiteral("/Applications/Sample Editor.app"), 1500000),
                               {sibling}, UninstallPreflight::empty());
        sheet->show();
        const QList<QWidget*> rows = sheet->findChildren<QWidget*>(QStringLiteral("entryRow"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(flowtest::accessibleText(rows[0]), QStringLiteral("Sample Editor.app"));
        QCOMPARE(flowtest::labelText(*rows[0], "entrySubtitle"),
                 QStringLiteral("~/Applications/Sample Editor.app"));
        // 1500000 bytes shows as 1.5 MB: decimal units of one million bytes.
        QCOMPARE(flowtest::labelText(*rows[0], "entrySize"), QStringLiteral("1.5 MB"));
        QCOMPARE(flowtest::accessibleText(rows[1]), QStringLiteral("notes.txt"));
        QCOMPARE(flowtest::labelText(*rows[1], "entrySubtitle"), home() + QStringLiteral("ex/notes.txt"));
        // FileType::helper is listed under Other Files.
        QCOMPARE(flowtest::labelText(*rows[1], "entryDetail"), QStringLiteral("Other Files"));
        // The count includes the bundle: one leftover plus the app gives 2.
        QCOMPARE(flowtest::labelText(*sheet, "selectedItemsCount"), QStringLiteral("2"));
        QCOMPARE(sheet->findChild<QWidget*>("statItems")->findChild<TextLabel*>("statValue")->fullText(),
                 QStringLiteral("2"));
    }

    void totalSizeClampsAnUnknownApplicationSize_data() {
        QTest::addColumn<qint64>("appSize");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("shown");
        // With an unknown bundle size the total is 0 + 1000 + 2000 = 3000, shown as 3 KB; with
        // 2000000 it is 2003000, shown rounded as 2 MB.
        QTest::newRow("unknown size") << qint64(-1) << qint64(3000) << "3 KB";
        QTest::newRow("known size") << qint64(2000000) << qint64(2003000) << "2 MB";
    }
    void totalSizeClampsAnUnknownApplicationSize() {
        QFETCH(qint64, appSize);
        QFETCH(qint64, total);
        QFETCH(QString, shown);
        auto sheet =
            makeSheet(makeApp(QStringLiteral("/Applications/A.app"), appSize),
                      {leftover("/tmp/a", FileType::caches, 1000), leftover("/tmp/b", FileType::logs, 2000)},
                      UninstallPreflight::empty());
        QCOMPARE(sheet->totalSize(), total);
        QCOMPARE(flowtest::labelText(*sheet, "footerTotalSize"), shown);
        QCOMPARE(
            sheet->findChild<QWidget*>("statReclaimable")->findChild<TextLabel*>("statValue")->fullText(),
            shown);
        // The bundle's row keeps the stored size, negative while unknown.
        QCOMPARE(sheet->entries().first().size, std::optional<qint64>(appSize));
    }

    void listsStartExpandedByTheirLength_data() {
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<int>("protectedCount");
        QTest::addColumn<bool>("showsItems");
        QTest::addColumn<bool>("showsDetails");
        // Seven leftovers (eight entries with the bundle) and six protected items start expanded,
        // eight and seven start collapsed; an empty sheet starts expanded.
        QTest::newRow("7 files, 6 protected") << 7 << 6 << true << true;
        QTest::newRow("8 files, 7 protected") << 8 << 7 << false << false;
        QTest::newRow("none") << 0 << 0 << true << true;
    }
    void listsStartExpandedByTheirLength() {
        QFETCH(int, fileCount);
        QFETCH(int, protectedCount);
        QFETCH(bool, showsItems);
        QFETCH(bool, showsDetails);
        QList<RelatedFile> files;
        for (int i = 0; i < fileCount; ++i)
            files << leftover(QStringLiteral("/tmp/leftover%1").arg(i));
        QList<ProtectedFileIssue> issues;
        for (int i = 0; i < protectedCount; ++i)
            issues << rootOwned(QStringLiteral("/tmp/leftover%1").arg(i));
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), files, preflightOf(issues));
        // Before the sheet is shown it reports the list open and the details closed; the choice by
        // length is made when it appears.
        QCOMPARE(sheet->showsSelectedItems(), true);
        QCOMPARE(sheet->showsPermissionDetails(), false);

        sheet->show();
        QCOMPARE(sheet->showsSelectedItems(), showsItems);
        QCOMPARE(sheet->showsPermissionDetails(), showsDetails);
        QCOMPARE(flowtest::shown(*sheet, "selectedItemsList"), showsItems);
        QCOMPARE(sheet->findChildren<QWidget*>("entryRow").size() > 0, showsItems);
        QCOMPARE(sheet->findChild<SymbolLabel*>("selectedItemsChevron")->symbol(),
                 showsItems ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
        // The badge counts every item, also while the list is collapsed.
        QCOMPARE(flowtest::labelText(*sheet, "selectedItemsCount"), QString::number(fileCount + 1));
        // The details section exists only with protected items, so it is checked only then.
        if (protectedCount > 0)
            QCOMPARE(flowtest::shown(*sheet, "affectedItems"), showsDetails);

        // Later appearances of the same presentation keep what the user chose.
        QTest::mouseClick(sheet->findChild<QWidget*>("selectedItemsHeader"), Qt::LeftButton);
        QCOMPARE(sheet->showsSelectedItems(), !showsItems);
        sheet->hide();
        sheet->show();
        QCOMPARE(sheet->showsSelectedItems(), !showsItems);
        // Retried, as the list's visibility may take some event processing after show to match the
        // stored choice.
        QTRY_COMPARE(flowtest::shown(*sheet, "selectedItemsList"), !showsItems);
    }

    // Thousands of leftovers: rows are made as they come into view of the sheet's scroll area.
    void longListMakesRowsAsTheyComeIntoView() {
        QList<RelatedFile> files;
        for (int i = 0; i < 2000; ++i)
            files << leftover(QStringLiteral("/tmp/leftover%1").arg(i));
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), files, UninstallPreflight::empty());
        sheet->resize(640, 700);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QTest::mouseClick(sheet->findChild<QWidget*>("selectedItemsHeader"), Qt::LeftButton);
        QTRY_VERIFY(flowtest::shown(*sheet, "selectedItemsList"));
        QTRY_VERIFY(!sheet->findChildren<QWidget*>("entryRow").isEmpty());
        // Fewer than 100 rows for 2000 leftovers shows rows are made only around the visible part.
        QVERIFY2(sheet->findChildren<QWidget*>("entryRow").size() < 100,
                 qPrintable(QString::number(sheet->findChildren<QWidget*>("entryRow").size())));
        auto* scroll = sheet->findChild<QScrollArea*>();
        // A range over 50 * 2000 = 100000 pixels means space is reserved for every entry before
        // its row exists.
        QTRY_VERIFY_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum() > 50 * 2000, 30000);
        // Rows made on the way may be taller than the estimate, which moves the end: scroll again.
        const auto lastMade = [&] {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            for (const QWidget* row : sheet->findChildren<QWidget*>("entryRow"))
                if (row->property("entryID").toString() == files.last().id.toString(QUuid::WithoutBraces).toUpper())
                    return true;
            return false;
        };
        // lastMade jumps to the end and looks for the row whose entryID property equals the last
        // leftover's upper-case UUID; retried for up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(lastMade(), 30000);
    }

    void hoverHighlightsTheRowUnderThePointer() {
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), {leftover("/tmp/a"), leftover("/tmp/b")},
                               UninstallPreflight::empty());
        sheet->show();
        const QList<QWidget*> rows = sheet->findChildren<QWidget*>(QStringLiteral("entryRow"));
        // Three rows: the bundle plus two leftovers.
        QCOMPARE(rows.size(), 3);
        // Local, window and screen positions are all (5, 5); only the target widget matters here.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(rows[1], &enter);
        QCOMPARE(sheet->hoveredEntryID(), std::optional<QString>(rows[1]->property("entryID").toString()));
        QCoreApplication::sendEvent(rows[2], &enter);
        // Leaving the first row clears the highlight even though another row holds it.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(rows[1], &leave);
        QCOMPARE(sheet->hoveredEntryID(), std::nullopt);
    }

    void deletionModeTexts_data() {
        QTest::addColumn<DeletionMode>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("cardSymbol");
        QTest::addColumn<QString>("statSymbol");
        // The delete mode uses a filled slashed trash on the card and an unfilled one in the stat
        // tile; the trash mode uses trash in both.
        QTest::newRow("trash") << DeletionMode::moveToTrash << "Move to Trash"
                               << "Safer option. Files can still be restored from Trash."
                               << "trash"
                               << "trash";
        QTest::newRow("delete") << DeletionMode::deleteImmediately << "Delete Immediately"
                                << "Permanently remove files without using the Trash."
                                << "trash.slash.fill"
                                << "trash.slash";
    }
    void deletionModeTexts() {
        QFETCH(DeletionMode, mode);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, cardSymbol);
        QFETCH(QString, statSymbol);
        // Texts are checked without showing the sheet, so they are set when it is built.
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), {}, UninstallPreflight::empty(), mode);
        QCOMPARE(flowtest::labelText(*sheet, "deletionModeTitle"), title);
        QCOMPARE(flowtest::labelText(*sheet, "deletionModeDetail"), detail);
        QCOMPARE(sheet->findChild<RoleSymbolTile*>("deletionModeIcon")->tile().symbol, cardSymbol);
        const QWidget* stat = sheet->findChild<QWidget*>("statMode");
        QCOMPARE(stat->findChild<TextLabel*>("statValue")->fullText(), title);
        QCOMPARE(stat->findChild<RoleSymbolTile*>("statSymbol")->tile().symbol, statSymbol);
    }

    void sectionsFollowTheProtectedItemsAndTheMode_data() {
        QTest::addColumn<QString>("items"); // none, root or container
        QTest::addColumn<DeletionMode>("mode");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("card");
        // Any protected item brings the administrator card; the containers notice appears only for
        // container items in trash mode.
        QTest::newRow("nothing protected") << "none" << DeletionMode::moveToTrash << false << false;
        QTest::newRow("root-owned, trash") << "root" << DeletionMode::moveToTrash << false << true;
        QTest::newRow("root-owned, delete") << "root" << DeletionMode::deleteImmediately << false << true;
        QTest::newRow("container, trash") << "container" << DeletionMode::moveToTrash << true << true;
        QTest::newRow("container, delete") << "container" << DeletionMode::deleteImmediately << false << true;
    }
    void sectionsFollowTheProtectedItemsAndTheMode() {
        QFETCH(QString, items);
        QFETCH(DeletionMode, mode);
        QFETCH(bool, notice);
        QFETCH(bool, card);
        // The leftover and the protected item share this path.
        const QString path = QStringLiteral("/tmp/Containers/com.example");
        UninstallPreflight preflight = UninstallPreflight::empty();
        if (items == QLatin1String("root"))
            preflight = preflightOf({rootOwned(path)});
        else if (items == QLatin1String("container"))
            preflight = preflightOf({inContainer(path)});
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), {leftover(path)}, preflight, mode);
        sheet->show();
        QCOMPARE(flowtest::shown(*sheet, "protectedContainersNotice"), notice);
        QCOMPARE(flowtest::shown(*sheet, "adminPermissionCard"), card);
        QVERIFY(flowtest::shown(*sheet, "footnote"));
        if (card) {
            // Summary and line text are compared with what the preflight itself produces, so only
            // the sheet's use of them is fixed here, not the wording.
            QCOMPARE(flowtest::labelText(*sheet, "adminSummary"), preflight.preflightSummary());
            const QList<QWidget*> lines = sheet->findChildren<QWidget*>("affectedItemLine");
            QCOMPARE(lines.size(), 1);
            QCOMPARE(flowtest::accessibleText(lines[0]), preflight.protectedItemDescriptions().first());
        }

        // The presenter's rebuild with nothing protected takes both away.
        sheet->setInputs(sheet->app(), sheet->files(), UninstallPreflight::empty(), mode);
        QVERIFY(!flowtest::shown(*sheet, "protectedContainersNotice"));
        QVERIFY(!flowtest::shown(*sheet, "adminPermissionCard"));
    }

    void administratorCardFollowsTheHelperState_data() {
        QTest::addColumn<QString>("isEnabled");
        QTest::addColumn<bool>("helperAnswers");
        QTest::addColumn<QString>("buttonTitle");
        QTest::addColumn<bool>("opensLoginItems");
        QTest::addColumn<bool>("canConfirm");
        // Disabled, masked and not-found all offer Enable and block confirming, and masked also
        // shows the login items button; enabled with a helper answering as root offers Disable and
        // allows confirming.
        QTest::newRow("not registered") << "disabled" << false << "Enable Admin Helper" << false << false;
        QTest::newRow("requires approval") << "masked" << false << "Enable Admin Helper" << true << false;
        QTest::newRow("unavailable") << "not-found" << false << "Enable Admin Helper" << false << false;
        QTest::newRow("enabled") << "enabled" << true << "Disable Admin Helper" << false << true;
    }
    void administratorCardFollowsTheHelperState() {
        QFETCH(QString, isEnabled);
        QFETCH(bool, helperAnswers);
        QFETCH(QString, buttonTitle);
        QFETCH(bool, opensLoginItems);
        QFETCH(bool, canConfirm);
        setIsEnabled(isEnabled);
        // Only the enabled row starts the listener that replies as root.
        if (helperAnswers) {
            m_listener = listenAsRootHelper(m_socket);
            QVERIFY(m_listener);
        }
        auto sheet =
            makeSheet(makeApp("/Applications/A.app", 1), {}, preflightOf({rootOwned("/Applications/A.app")}));
        sheet->show();
        QCOMPARE(flowtest::labelText(*sheet, "helperDetailMessage"), manager().detailMessage());
        auto* button = sheet->findChild<QPushButton*>("helperActionButton");
        QCOMPARE(button->text(), buttonTitle);
        QCOMPARE(flowtest::accessibleText(button), buttonTitle);
        // The action button is enabled in every one of these states.
        QVERIFY(button->isEnabled());
        QCOMPARE(flowtest::shown(*sheet, "openLoginItemsButton"), opensLoginItems);
        QCOMPARE(sheet->canConfirm(), canConfirm);
        QCOMPARE(sheet->findChild<QPushButton*>("uninstallButton")->isEnabled(), canConfirm);

        // A click only reaches the callback; the default action counts and leaves the helper as it
        // was.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_calls.helperAction, 1);
        if (opensLoginItems) {
            QTest::mouseClick(sheet->findChild<QPushButton*>("openLoginItemsButton"), Qt::LeftButton);
            QCOMPARE(m_calls.openSettings, 1);
        }
    }

    void uninstallIsEnabledOnceTheHelperPublishesEnabled() {
        // after-enable holds the status that, as this test expects, the helper reports once it has
        // been enabled.
        testsupport::writeFile(m_tools + QStringLiteral("/after-enable"), "enabled\n");
        m_listener = listenAsRootHelper(m_socket);
        QVERIFY(m_listener);
        PrivilegedHelperManager& helper = manager();
        // The disabled status written by init.
        QCOMPARE(helper.state(), AdminHelperState::notRegistered());
        // Here the helper action toggles the real manager instead of counting.
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), {}, preflightOf({inContainer("/tmp/c")}),
                               DeletionMode::moveToTrash, [&helper] { helper.toggleHelper(); });
        sheet->show();
        auto* uninstall = sheet->findChild<QPushButton*>("uninstallButton");
        auto* button = sheet->findChild<QPushButton*>("helperActionButton");
        QVERIFY(!uninstall->isEnabled());

        QSignalSpy working(&helper, &PrivilegedHelperManager::isWorkingChanged);
        QTest::mouseClick(button, Qt::LeftButton);
        // While the helper is being enabled its button is disabled.
        QVERIFY(helper.isWorking());
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE(helper.state(), AdminHelperState::enabled());
        QTRY_VERIFY(!helper.isWorking());
        // Once enabled and idle, the container item no longer blocks confirming.
        QVERIFY(uninstall->isEnabled());
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Disable Admin Helper"));
        QCOMPARE(flowtest::labelText(*sheet, "helperDetailMessage"), helper.detailMessage());
        QTest::mouseClick(uninstall, Qt::LeftButton);
        QCOMPARE(m_calls.confirm, 1);
    }

    void nothingProtectedConfirmsInAnyHelperState() {
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), {}, UninstallPreflight::empty());
        // notRegistered would block a sheet with protected items; with none it does not matter.
        QCOMPARE(manager().state(), AdminHelperState::notRegistered());
        QVERIFY(sheet->canConfirm());
        QVERIFY(sheet->findChild<QPushButton*>("uninstallButton")->isEnabled());
    }

    void helperStatusIsRefreshedOnceEachTimeTheSheetComesOnScreen() {
        PrivilegedHelperManager& helper = manager();
        // Creating the sheet below must not add a query; showing it adds exactly one.
        QCOMPARE(statusQueries(), 1); // the manager's own refresh
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), {}, preflightOf({rootOwned("/x")}));
        QCOMPARE(statusQueries(), 1);
        sheet->show();
        QTRY_COMPARE(statusQueries(), 2);
        // Changing the inputs of a shown sheet does not query again; the 50 ms wait gives a stray
        // query time to appear.
        sheet->setInputs(sheet->app(), {leftover("/tmp/a")}, sheet->preflight(),
                         DeletionMode::deleteImmediately);
        QTest::qWait(50);
        QCOMPARE(statusQueries(), 2);
        // A refresh that publishes a new state reaches the open sheet.
        setIsEnabled(QStringLiteral("masked"));
        // Hiding and showing makes one more query, and its new requiresApproval state reaches the
        // open sheet's card.
        sheet->hide();
        sheet->show();
        QTRY_COMPARE(helper.state(), AdminHelperState::requiresApproval());
        QCOMPARE(statusQueries(), 3);
        QVERIFY(flowtest::shown(*sheet, "openLoginItemsButton"));
    }

    void footerButtonsCallTheirCallbacksAndReturnConfirmsNothing() {
        QDialog dialog;
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), {}, UninstallPreflight::empty());
        // As the dialog's child the sheet's buttons sit inside a QDialog, where Return would
        // normally press a focused push button; the check below requires that it not confirm.
        sheet->setParent(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* uninstall = dialog.findChild<QPushButton*>("uninstallButton");
        auto* cancel = dialog.findChild<QPushButton*>("cancelButton");
        QCOMPARE(flowtest::accessibleText(uninstall), QStringLiteral("Uninstall"));
        QCOMPARE(flowtest::accessibleText(cancel), QStringLiteral("Cancel"));
        QCOMPARE(flowtest::accessibleText(dialog.findChild<QWidget*>("selectedItemsHeader")),
                 QStringLiteral("Selected Items"));

        uninstall->setFocus();
        // Return with Uninstall focused must not confirm; only a click does.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(m_calls.confirm, 0);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(m_calls.cancel, 1);
        QTest::mouseClick(uninstall, Qt::LeftButton);
        QCOMPARE(m_calls.confirm, 1);
        QCOMPARE(m_calls.cancel, 1);
        // The dialog deletes its child when it goes out of scope, so the unique_ptr gives up
        // ownership to keep the sheet from being deleted twice.
        sheet.release(); // owned by the dialog
    }

    void frameAndFooterStayPut() {
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), {}, UninstallPreflight::empty());
        // Ideal, minimum and maximum sizes, fixed before any inputs are set.
        QCOMPARE(sheet->sizeHint(), QSize(640, 700));
        QCOMPARE(sheet->minimumSize(), QSize(560, 460));
        QCOMPARE(sheet->maximumSize(), QSize(740, 840));
        QList<RelatedFile> files;
        for (int i = 0; i < 7; ++i)
            files << leftover(QStringLiteral("/tmp/f%1").arg(i));
        sheet->setInputs(sheet->app(), files, preflightOf({rootOwned("/tmp/f0")}), DeletionMode::moveToTrash);
        // Seven leftovers and a protected item at the minimum height of 460 overflow the sections,
        // so the scroll area gets a range.
        sheet->resize(600, 460);
        sheet->show();
        // The sections scroll; the footer stays below the scroll area at the sheet's bottom edge.
        QWidget* footer = sheet->findChild<QWidget*>("footerBar");
        // geometry().bottom() is inclusive, so a footer flush with the bottom ends at height - 1.
        QTRY_COMPARE(footer->geometry().bottom(), sheet->height() - 1);
        auto* scroll = sheet->findChild<QScrollArea*>("sectionsScrollArea");
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(!scroll->isAncestorOf(footer));
    }

    // The sheet opens at its ideal size where the screen has room, else as tall as the screen allows,
    // and never below its minimum.
    void opensAtTheIdealSize_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("opened");
        QTest::newRow("room") << QSize(1280, 1024) << QSize(640, 700);
        QTest::newRow("short screen") << QSize(1280, 600) << QSize(640, 600);
        QTest::newRow("tiny screen") << QSize(500, 400) << QSize(500, 400);
    }
    void opensAtTheIdealSize() {
        QFETCH(QSize, screen);
        QFETCH(QSize, opened);
        QList<RelatedFile> files;
        for (int i = 0; i < 12; ++i)
            files << leftover(QStringLiteral("/tmp/f%1").arg(i));
        auto sheet = makeSheet(makeApp("/Applications/A.app", 1), files, preflightOf({rootOwned("/tmp/f0")}));
        // fittingSize gets the sheet, an empty second argument and the screen size; the rows
        // expect the width kept at 640 and the height cut to the screen, and on a 500 by 400
        // screen both cut to the screen.
        const QSize size = SheetGeometry::fittingSize(*sheet, {}, screen);
        QCOMPARE(size, opened);
        // The minimum for the fitted width stays 560 by 460 in every row.
        QCOMPARE(SheetGeometry::minimumSize(*sheet, size.width()), QSize(560, 460));
    }
};

BV_TEST_MAIN(UninstallConfirmSheetTest)
#include "tst_UninstallConfirmSheet.moc"
