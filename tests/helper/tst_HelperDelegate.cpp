/*
 * Tests pieces of the privileged removal helper: how granted approvals are consumed by
 * ApprovedRemovals, the texts and details an administrator is shown for a RemovalApproval, how
 * helperlog::escapeForDisplay writes out combining marks and fillers, and two HelperDelegate
 * checks (connection counting and caller checking). makeDelegate builds each delegate from an
 * Environment with a fixed console user, recording tools that log to a file, and an exit hook that
 * only records the status. initTestCase skips the whole class when testsupport::mayRemoveAsRoot()
 * says root may not remove things here.
 */
#include "HelperFixture.h"

#include "helper/HelperDelegate.h"
#include "helper/HelperLog.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"

#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

using Protocol = PrivilegedFileRemovalXPCProtocol;

// Holds the state shared by the delegate tests; the approval and text tests build their objects
// locally and do not use these members.
class HelperDelegateTest : public QObject {
    Q_OBJECT
private:
    // Scratch folder for the tools log, the tools folder, the fixture user's home path and the
    // socket path of the stranger connection.
    QTemporaryDir m_dir;
    // Path of the log that the recording tools write to, reset by each makeDelegate call.
    QString m_log;
    // Statuses passed to the delegate's exitProcess hook, so a test can check whether the delegate
    // asked to exit without the test process ending.
    QList<int> m_exits;

    // Removes any earlier log first, so each delegate's tools record into an empty file; the
    // console user is fixed as uid 501 with a home inside the scratch folder.
    std::shared_ptr<HelperDelegate> makeDelegate() {
        m_log = m_dir.filePath(QStringLiteral("tools.log"));
        QFile::remove(m_log);
        testsupport::makeFolder(m_dir.filePath(QStringLiteral("tools")));
        HelperDelegate::Environment environment;
        environment.consoleUser = helperfixture::fixedConsoleUser({"fixture", 501, m_dir.filePath("home")});
        environment.tools = helperfixture::recordingTools(m_dir.filePath(QStringLiteral("tools")), m_log);
        // Captures this, so the hook appends to m_exits of this test object for as long as the
        // delegate lives.
        environment.exitProcess = [this](int status) { m_exits.append(status); };
        return std::make_shared<HelperDelegate>(environment);
    }

private Q_SLOTS:
    // A QSKIP in initTestCase skips every test slot of the class, not just this one.
    void initTestCase() {
        if (!testsupport::mayRemoveAsRoot())
            QSKIP(
                "Root removes things here only inside the read-only mount namespace, which cannot be made.");
    }

    // An approval covers the items it named, each once, in its mode and with its footprint, for a bounded
    // time; its cleanup comes with the first of them only; a new approval replaces it.
    void approvalCoversEachNamedItemOnce() {
        using Clock = ApprovedRemovals::Clock;
        // One fixed start time is used for every take, so only the lifetime check moves the clock.
        const Clock::time_point start = Clock::now();
        const std::optional<QByteArray> footprint = QByteArray("footprint");
        CleanupPlan cleanup;
        cleanup.steps.append({.tool = {}, .arguments = {}, .path = QStringLiteral("/home/u/Library/x")});
        ApprovedRemovals approved;
        std::optional<CleanupPlan> given;
        // Returns "path device inode" for the item that take handed out, or an empty string when
        // it refused; given is the out parameter through which take passes the cleanup.
        const auto taken = [&](const QString& path, DeletionMode mode, const std::optional<QByteArray>& data,
                               Clock::time_point now) {
            const std::optional<ApprovedRemovals::Item> item = approved.take(path, mode, data, &given, now);
            return item ? QStringLiteral("%1 %2 %3").arg(item->path).arg(item->device).arg(item->inode) : QString();
        };
        // Before any grant, nothing can be taken.
        QVERIFY(taken("/a", DeletionMode::moveToTrash, footprint, start).isEmpty());
        // /a and /c share inode 10 but differ in device, and /a and /b share device 1, so a match
        // has to use the whole item, not one number.
        approved.grant({{"/a", 1, 10}, {"/b", 1, 11}, {"/c", 2, 10}}, DeletionMode::moveToTrash, footprint, cleanup,
                       start);
        // A wrong path, a wrong mode, a missing footprint and a different footprint are each
        // refused, and none of them uses up /a, as the take below still succeeds.
        QVERIFY(taken("/d", DeletionMode::moveToTrash, footprint, start).isEmpty());
        QVERIFY(taken("/a", DeletionMode::deleteImmediately, footprint, start).isEmpty());
        QVERIFY(taken("/a", DeletionMode::moveToTrash, std::nullopt, start).isEmpty());
        QVERIFY(taken("/a", DeletionMode::moveToTrash, QByteArray("other"), start).isEmpty());
        // Refused takes leave given empty.
        QVERIFY(!given);
        // The first successful take hands over the cleanup plan together with its item.
        QCOMPARE(taken("/a", DeletionMode::moveToTrash, footprint, start), QStringLiteral("/a 1 10"));
        QCOMPARE(given ? given->files() : QStringList(), QStringList{"/home/u/Library/x"});
        // The same item is not given twice.
        QVERIFY(taken("/a", DeletionMode::moveToTrash, footprint, start).isEmpty());
        QCOMPARE(taken("/b", DeletionMode::moveToTrash, footprint, start), QStringLiteral("/b 1 11"));
        // A later item comes without the cleanup, and take leaves given empty again even though it
        // was set before.
        QVERIFY(!given);
        // At exactly start + lifetime the approval has expired, so the bound is exclusive.
        QVERIFY(taken("/c", DeletionMode::moveToTrash, footprint, start + ApprovedRemovals::lifetime).isEmpty());
        // A second grant replaces the first completely: /x from the earlier grant is no longer
        // taken, while /y is.
        approved.grant({{"/x", 1, 1}}, DeletionMode::deleteImmediately, std::nullopt, std::nullopt, start);
        approved.grant({{"/y", 1, 2}}, DeletionMode::deleteImmediately, std::nullopt, std::nullopt, start);
        QVERIFY(taken("/x", DeletionMode::deleteImmediately, std::nullopt, start).isEmpty());
        QCOMPARE(taken("/y", DeletionMode::deleteImmediately, std::nullopt, start), QStringLiteral("/y 1 2"));
    }

    // The texts an administrator reads: what is removed, of which application, how (the Trash or for
    // good, containers always for good), and every file and command of the cleanup.
    void approvalTexts_data() {
        // Columns: the items, which of them are in containers, the raw mode name, whether an
        // application is named, the cleanup files, the cleanup commands (tool first, then
        // arguments) and the expected message.
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("containerItems");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("withApplication");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<QStringList>>("runs");
        QTest::addColumn<QString>("message");
        // The protection sentence used for a single item; each is its form for several items.
        const QString one = QStringLiteral("It is protected: it belongs to the system or to another user, or it is a "
                                           "protected app or group container (which may be the user’s own).");
        const QString each = QStringLiteral("Each is protected: it belongs to the system or to another user, or it is "
                                            "a protected app or group container (which may be the user’s own).");
        const QString cache = QStringLiteral("/home/u/Library/Caches/x");
        const QString container = QStringLiteral("/home/u/Library/Containers/com.victim");
        const QString bundle = QStringLiteral("/Applications/Victim.app");
        QTest::newRow("one item to the Trash")
            << QStringList{cache} << QStringList() << "moveToTrash" << false << QStringList() << QList<QStringList>()
            << "Authentication is required to remove “/home/u/Library/Caches/x”. " + one +
                   " It will be moved to the Trash.";
        QTest::newRow("one item of an application, deleted")
            << QStringList{bundle} << QStringList() << "deleteImmediately" << true << QStringList()
            << QList<QStringList>()
            << "Authentication is required to remove “/Applications/Victim.app” while uninstalling “Victim” "
               "(/Applications/Victim.app). " + one + " It will be deleted for good, not moved to the Trash.";
        // Items inside containers are deleted for good even in moveToTrash mode, and the message
        // says so.
        QTest::newRow("one container item to the Trash")
            << QStringList{container} << QStringList{container} << "moveToTrash" << false << QStringList()
            << QList<QStringList>()
            << "Authentication is required to remove “/home/u/Library/Containers/com.victim”. " + one +
                   " It is inside a container, so it will be deleted for good, not moved to the Trash.";
        // Several items are listed one per line after a count, the container item is named again
        // as the exception, and the cleanup files come before the commands.
        QTest::newRow("an uninstall of several with a cleanup")
            << QStringList{bundle, cache, container} << QStringList{container} << "moveToTrash" << true
            << QStringList{"/home/u/Library/LaunchAgents/com.victim.agent.plist",
                           "/home/u/Library/Application Scripts/com.victim"}
            << QList<QStringList>{{"/usr/bin/pluginkit", "-r", bundle + "/Contents/PlugIns/Share Extension.appex"},
                                  {"/bin/launchctl", "disable", "gui/501/com.victim"},
                                  {"/bin/launchctl", "remove", "com.victim"}}
            << "Authentication is required to remove these 3 items while uninstalling “Victim” "
               "(/Applications/Victim.app):\n“/Applications/Victim.app”\n“/home/u/Library/Caches/x”\n"
               "“/home/u/Library/Containers/com.victim”\n" +
                   each +
                   " They will be moved to the Trash, except this one, which is inside a container and will be "
                   "deleted for good:\n“/home/u/Library/Containers/com.victim”"
                   "\nRemoving them also deletes these 2 files that “Victim” registered:\n"
                   "“/home/u/Library/LaunchAgents/com.victim.agent.plist”\n“/home/u/Library/Application Scripts/com.victim”"
                   "\nFirst, these 3 commands run as root to unregister what “Victim” registered:\n"
                   "/usr/bin/pluginkit -r “/Applications/Victim.app/Contents/PlugIns/Share Extension.appex”\n"
                   "/bin/launchctl disable gui/501/com.victim\n/bin/launchctl remove com.victim";
        QTest::newRow("several in containers, a command that hides a line")
            << QStringList{container, container + "2"} << QStringList{container, container + "2"} << "moveToTrash"
            << true << QStringList() << QList<QStringList>{{"/bin/launchctl", "remove", "com.victim\n/bin/true"}}
            << "Authentication is required to remove these 2 items while uninstalling “Victim” "
               "(/Applications/Victim.app):\n“/home/u/Library/Containers/com.victim”\n"
               "“/home/u/Library/Containers/com.victim2”\n" +
                   each +
                   " They are inside containers, so they will be deleted for good, not moved to the Trash."
                   "\nFirst, this command runs as root to unregister what “Victim” registered:\n"
                   "/bin/launchctl remove com.victim\\u000a/bin/true";
    }
    void approvalTexts() {
        QFETCH(QStringList, items);
        QFETCH(QStringList, containerItems);
        QFETCH(QString, mode);
        QFETCH(bool, withApplication);
        QFETCH(QStringList, files);
        QFETCH(QList<QStringList>, runs);
        QFETCH(QString, message);
        // Aggregate order: items, three members left empty, the mode parsed from its raw name,
        // then the container items. The optional from fromRawValue is dereferenced, so every row
        // must use a valid mode name.
        RemovalApproval approval{items, {}, {}, {}, *fromRawValue<DeletionMode>(mode), containerItems};
        if (withApplication) {
            approval.applicationName = QStringLiteral("Victim");
            approval.bundlePath = QStringLiteral("/Applications/Victim.app");
        }
        // A step with only a path is a cleanup file; a step with a tool and arguments is a command
        // that runs as root.
        for (const QString& file : files)
            approval.cleanup.steps.append({.tool = {}, .arguments = {}, .path = file});
        for (const QStringList& run : runs)
            approval.cleanup.steps.append({.tool = run.first(), .arguments = run.mid(1)});
        // The commands close the message, one a line, as the details list them.
        const QString commands = runs.isEmpty() ? QString() : message.section(QLatin1Char('\n'), -int(runs.size()));
        QCOMPARE(approval.message(), message);
        const QMap<QString, QString> details = approval.details();
        QCOMPARE(details.value("polkit.message"), message);
        // One item uses the key "item" and leaves count empty; several use "items", joined by
        // newlines, with count set to their number.
        QCOMPARE(details.value(items.size() == 1 ? "item" : "items"), items.join('\n'));
        QCOMPARE(details.value("count"), items.size() == 1 ? QString() : QString::number(items.size()));
        QCOMPARE(details.value("mode"), mode);
        QCOMPARE(details.value("application"), withApplication ? QStringLiteral("Victim") : QString());
        QCOMPARE(details.value("cleanup"), files.join('\n'));
        QCOMPARE(details.value("commands"), commands);
    }

    // Marks that draw over other characters: a base character keeps a couple, and no more; a run, a mark
    // without a base, an enclosing mark and a filler are written out.
    void marksAreEscaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // One or two marks on a base character are kept as they are.
        QTest::newRow("decomposed accents kept") << QString::fromUtf8("Cafe\u0301 e\u0323\u0302") << QString::fromUtf8("Cafe\u0301 e\u0323\u0302");
        // A run of three marks is written out in full, including the first two that would have
        // been kept on their own.
        QTest::newRow("stacked overlays") << QString::fromUtf8("a\u0334\u0336\u0334b") << "a\\u0334\\u0336\\u0334b";
        QTest::newRow("mark without a base") << QString::fromUtf8("\u0336/x") << "\\u0336/x";
        // A blank does not count as a base, so the mark after it is written out.
        QTest::newRow("mark after a blank") << QString::fromUtf8("a \u0334") << "a \\u0334";
        QTest::newRow("enclosing marks") << QString::fromUtf8("a\u20DD b\u0489") << "a\\u20dd b\\u0489";
        QTest::newRow("Hangul fillers") << QString::fromUtf8("a\u3164\u115F\uFFA0b") << "a\\u3164\\u115f\\uffa0b";
        // Once its base has been escaped, the mark has no base and is escaped as well; escapes use
        // lowercase hex.
        QTest::newRow("mark after an escaped character") << QString::fromUtf8("\u202E\u0301") << "\\u202e\\u0301";
    }
    void marksAreEscaped() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(helperlog::escapeForDisplay(text), shown);
    }

    // Invalidating a connection the delegate never accepted neither asks for an exit nor changes
    // the active count.
    void onlyAcceptedConnectionsAreCounted() {
        m_exits.clear();
        const auto delegate = makeDelegate();
        // The socket path does not exist, so this connection was never accepted by the delegate.
        const auto stranger = std::make_shared<XpcConnection>(m_dir.filePath(QStringLiteral("none.sock")));
        delegate->handleConnectionInvalidated(stranger);
        QVERIFY(m_exits.isEmpty());
        QCOMPARE(delegate->activeConnectionCount(), 0);
    }

    // Checks this test process by its own pid and effective uid; since the test program is not
    // signed, the check fails before any caller is accepted.
    void unsignedHelperTrustsNobody() {
        // This test program has no signature, so it stands for an unsigned helper here.
        const auto delegate = makeDelegate();
        const CodeSigningResult<HelperDelegate::Caller> checked =
            delegate->checkCaller(::getpid(), ::geteuid());
        QVERIFY(!checked.value);
        QVERIFY(!checked.errorMessage.isEmpty());
        QCOMPARE(checked.errorMessage, QStringLiteral("The helper is not signed."));
    }
};

BV_READ_ONLY_MACHINE_TEST_MAIN(HelperDelegateTest)
#include "tst_HelperDelegate.moc"
