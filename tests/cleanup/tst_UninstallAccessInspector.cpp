/*
 * Tests the checks that decide whether removing files needs administrator help.
 * DefaultFileAccessMetadataReader is run against real files in a temporary home folder for owner,
 * App Store markers and sandbox container kind. UninstallAccessInspector is driven through
 * TableReader, which answers from an in-memory table and records every lookup, so tests can check
 * both results and which paths were read. The remaining tests pin the exact user-facing texts:
 * per-item reasons, the summary chosen from the mix of protected items, the helper prompt and
 * permission-failure messages.
 */
#include "TestSupport.h"

#include "cleanup/DefaultFileAccessMetadataReader.h"
#include "cleanup/UninstallAccessInspector.h"

#include <QDir>
#include <QHash>

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

Q_DECLARE_METATYPE(FileAccessMetadata)

namespace {

// Answers from a table, so the texts can be checked for every combination of markers.
class TableReader : public FileAccessMetadataReading {
public:
    // Keyed by local path; a path not in the table yields a default-constructed
    // FileAccessMetadata, which the inspector treats as unprotected.
    QHash<QString, FileAccessMetadata> table;
    // Mutable because readMetadata is const; tests compare it to prove which paths were read, in
    // what order and how often.
    mutable QStringList reads;
    FileAccessMetadata readMetadata(const QUrl& url) const override {
        reads << url.toLocalFile();
        return table.value(url.toLocalFile());
    }
};

QUrl file(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// Uses lchown so a symbolic link gets the new owner itself rather than its target, which
// readsOwnerFromTheItemItself relies on.
void chownTo(const QString& path, uid_t uid, gid_t gid) {
    QVERIFY2(::lchown(QFile::encodeName(path).constData(), uid, gid) == 0, qPrintable(path));
}

// Returns an empty string when the group has no entry, so comparisons expect an empty name rather
// than crashing.
QString groupNameOf(gid_t gid) {
    const group* entry = getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString();
}

// Fields are owner name, group name, owner ID, App Store flag and container kind, in that order;
// userOwned fills the same fields for an ordinary account.
FileAccessMetadata rootOwned(bool appStore = false, std::optional<SandboxContainerKind> kind = {}) {
    return {QStringLiteral("root"), QStringLiteral("wheel"), 0u, appStore, kind};
}

FileAccessMetadata userOwned(bool appStore = false, std::optional<SandboxContainerKind> kind = {}) {
    return {QStringLiteral("alice"), QStringLiteral("staff"), 501u, appStore, kind};
}

const QString appContainerLine = QStringLiteral("Stored in a protected app container.");
const QString groupContainerLine = QStringLiteral("Stored in a protected group container.");
const QString appStoreLine = QStringLiteral("Managed by the App Store.");
const QString noPrivileges = QStringLiteral("No elevated privileges are required for the selected files.");

} // namespace

class UninstallAccessInspectorTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

    // The temporary folder is a member, so every test function and data row of this object shares
    // it; setup in containerKind and permissionFailureMessages is repeated for each row.
    QString path(const QString& relative) const { return m_home.path() + '/' + relative; }
    // The reader gets the home folder URL, and container detection is judged relative to it, as
    // the Caches row in containerKind shows.
    DefaultFileAccessMetadataReader reader() const {
        return DefaultFileAccessMetadataReader(file(m_home.path()));
    }

private Q_SLOTS:
    void readsOwnerFromTheItemItself() {
        const uid_t nobody = testsupport::unprivilegedUid();
        testsupport::writeFile(path("rootFile"));
        chownTo(path("rootFile"), 0, 0);
        testsupport::writeFile(path("nobodyFile"));
        chownTo(path("nobodyFile"), nobody, nobody);
        testsupport::writeFile(path("strangerFile"));
        // The test expects this ID to have no account or group entry, so both names come back
        // empty while the numeric ID is still reported.
        chownTo(path("strangerFile"), 54321, 54321);
        // The link is read, not its target.
        QVERIFY(QFile::link(path("rootFile"), path("linkToRoot")));
        chownTo(path("linkToRoot"), nobody, nobody);

        const auto root = reader().readMetadata(file(path("rootFile")));
        QCOMPARE(root.ownerAccountName, QStringLiteral("root"));
        QCOMPARE(root.ownerGroupName, groupNameOf(0));
        QCOMPARE(root.ownerAccountID, 0u);
        // Ownership by ID 0 counts as root-owned.
        QVERIFY(root.isRootOwned());

        const auto other = reader().readMetadata(file(path("nobodyFile")));
        QCOMPARE(other.ownerAccountName, QString::fromLocal8Bit(getpwuid(nobody)->pw_name));
        QCOMPARE(other.ownerGroupName, groupNameOf(nobody));
        QCOMPARE(other.ownerAccountID, quint32(nobody));
        QVERIFY(!other.isProtected());

        const auto stranger = reader().readMetadata(file(path("strangerFile")));
        QCOMPARE(stranger.ownerAccountName, std::nullopt);
        QCOMPARE(stranger.ownerGroupName, std::nullopt);
        QCOMPARE(stranger.ownerAccountID, 54321u);

        QCOMPARE(reader().readMetadata(file(path("linkToRoot"))).ownerAccountID, quint32(nobody));

        // A path that does not exist gives all-default metadata rather than an error.
        const auto missing = reader().readMetadata(file(path("missing")));
        QCOMPARE(missing, FileAccessMetadata());
    }

    void appStoreMarkers() {
        testsupport::makeFolder(path("Store.app"));
        const QByteArray store = QFile::encodeName(path("Store.app"));
        // Set with the "user." prefix; the names returned below come back without it.
        QVERIFY(::setxattr(store.constData(), "user.com.apple.appstore.storefront", "143441", 6, 0) == 0);
        QVERIFY(::setxattr(store.constData(), "user.other", "x", 1, 0) == 0);
        testsupport::writeFile(path("Wrapped.app/Wrapper/iTunesMetadata.plist"), "<plist/>");
        testsupport::makeFolder(path("Plain.app"));
        // Differs from the App Store name only by a trailing character, so the marker must match
        // the whole name, not a prefix.
        QVERIFY(::setxattr(QFile::encodeName(path("Plain.app")).constData(),
                           "user.com.apple.appstore.storefrontX", "1", 1, 0) == 0);

        const QSet<QString> names =
            DefaultFileAccessMetadataReader::extendedAttributeNames(path("Store.app"));
        QVERIFY2(names.contains("com.apple.appstore.storefront"), qPrintable(names.values().join(',')));
        QVERIFY(names.contains("other"));
        QVERIFY(!names.contains("user.other"));
        // A name that is not UTF-8 is left out; the others still count.
        QVERIFY(::setxattr(store.constData(), "user.\xff\xfe", "x", 1, 0) == 0);
        QCOMPARE(DefaultFileAccessMetadataReader::extendedAttributeNames(path("Store.app")), names);
        // A missing path yields an empty set instead of failing.
        QVERIFY(DefaultFileAccessMetadataReader::extendedAttributeNames(path("missing")).isEmpty());

        QVERIFY(reader().readMetadata(file(path("Store.app"))).isAppStoreManaged);
        // The marker here is a file inside the bundle rather than an attribute, and the trailing
        // slash on the bundle path does not stop it being found.
        QVERIFY(reader().readMetadata(file(path("Wrapped.app/"))).isAppStoreManaged);
        QVERIFY(!reader().readMetadata(file(path("Plain.app"))).isAppStoreManaged);
    }

    void containerKind_data() {
        QTest::addColumn<QString>("item");
        // Kinds are passed as their integer value, with -1 meaning no container is expected.
        QTest::addColumn<int>("kind"); // -1: none

        QTest::newRow("app container folder")
            << "Library/Containers/com.tool" << int(SandboxContainerKind::appContainer);
        QTest::newRow("file deep inside") << "Library/Containers/com.tool/Data/Library/prefs.plist"
                                          << int(SandboxContainerKind::appContainer);
        // The item does not exist on disk; its kind comes from the enclosing container folder's
        // metadata file.
        QTest::newRow("vanished item inside")
            << "Library/Containers/com.tool/gone" << int(SandboxContainerKind::appContainer);
        QTest::newRow("dot segments")
            << "Library/Containers/x/../com.tool/Data" << int(SandboxContainerKind::appContainer);
        QTest::newRow("group container")
            << "Library/Group Containers/group.tool/file" << int(SandboxContainerKind::groupContainer);
        // Inside the containers folder but without the metadata file, so it is not a container.
        QTest::newRow("folder without metadata") << "Library/Containers/com.plain/file" << -1;
        // The containers folder itself and its slash form are not containers, only folders within
        // it.
        QTest::newRow("containers root") << "Library/Containers" << -1;
        QTest::newRow("containers root with slash") << "Library/Containers/" << -1;
        // The path shares the "Containers" prefix as text but is a different folder, despite
        // holding a metadata file.
        QTest::newRow("prefix lookalike") << "Library/ContainersX/com.tool" << -1;
        QTest::newRow("elsewhere") << "Library/Caches/com.tool" << -1;
    }
    void containerKind() {
        QFETCH(QString, item);
        QFETCH(int, kind);
        const QString metadata = DefaultFileAccessMetadataReader::containerMetadataFileName;
        testsupport::writeFile(path("Library/Containers/com.tool/") + metadata);
        testsupport::writeFile(path("Library/Containers/com.tool/Data/Library/prefs.plist"));
        testsupport::writeFile(path("Library/Group Containers/group.tool/") + metadata);
        testsupport::writeFile(path("Library/Containers/com.plain/file"));
        testsupport::writeFile(path("Library/ContainersX/com.tool/") + metadata);
        // Not inside the home folder's containers even though the metadata file is there.
        testsupport::writeFile(path("Library/Caches/com.tool/") + metadata);

        const auto found = reader().readMetadata(file(path(item))).sandboxContainerKind;
        // std::nullopt is compared directly because none of the rows with kind -1 should find any
        // container.
        if (kind < 0)
            QCOMPARE(found, std::nullopt);
        else
            QCOMPARE(found, SandboxContainerKind(kind));
    }

    void inspectStandardizesDeduplicatesAndSorts() {
        TableReader* table = new TableReader;
        // The shared pointer takes ownership; the raw pointer is kept only to inspect the table
        // and the recorded reads afterwards.
        std::shared_ptr<const FileAccessMetadataReading> shared(table);
        table->table.insert("/Apps/Tool.app", rootOwned());
        table->table.insert("/Lib/Caches/com.tool", userOwned());
        table->table.insert("/Lib/Containers/com.tool", userOwned(false, SandboxContainerKind::appContainer));
        const UninstallAccessInspector inspector(shared);

        // Empty input returns the shared empty preflight without touching the reader.
        QCOMPARE(inspector.inspect({}), UninstallPreflight::empty());
        QVERIFY(table->reads.isEmpty());

        const UninstallPreflight preflight = inspector.inspect({
            file("/Apps/Tool.app/"),
            file("/Lib/Containers/com.tool"),
            file("/Apps/Tool.app"),
            file("/Lib/Caches/./com.tool"),
        });
        // Four inputs collapse to three: the trailing slash and the "./" segment are standardized
        // away, the duplicate is dropped and the rest are sorted by path.
        QCOMPARE(preflight.inspectedURLs, (QList<QUrl>{file("/Apps/Tool.app"), file("/Lib/Caches/com.tool"),
                                                       file("/Lib/Containers/com.tool")}));
        // Each unique path is read once, in sorted order, so duplicates never trigger a second
        // lookup.
        QCOMPARE(table->reads,
                 (QStringList{"/Apps/Tool.app", "/Lib/Caches/com.tool", "/Lib/Containers/com.tool"}));
        // The user-owned cache is inspected but not listed; only protected items appear, keeping
        // the sorted order.
        QCOMPARE(preflight.protectedItems.size(), 2);
        QCOMPARE(preflight.protectedItems[0], ProtectedFileIssue::make(file("/Apps/Tool.app"), rootOwned()));
        // The issue's id is the item's local path.
        QCOMPARE(preflight.protectedItems[0].id(), "/Apps/Tool.app");
        QCOMPARE(preflight.protectedItems[1].url, file("/Lib/Containers/com.tool"));
        QCOMPARE(preflight.protectedItems[1].sandboxContainerKind, SandboxContainerKind::appContainer);
    }

    void rootOwnership_data() {
        QTest::addColumn<FileAccessMetadata>("metadata");
        QTest::addColumn<bool>("protectedItem");
        QTest::addColumn<QString>("reasons");
        using Kind = SandboxContainerKind;
        // With no owner name, the reason falls back to the word root for ID 0.
        QTest::newRow("id 0 without names")
            << FileAccessMetadata{{}, {}, 0u, false, {}} << true << "Owned by root.";
        // The account name alone is enough; the ID does not need to be 0.
        QTest::newRow("name root, other id")
            << FileAccessMetadata{"root", {}, 7u, false, {}} << true << "Owned by root.";
        // When only the group name is known, the reason names the group instead of the owner.
        QTest::newRow("group only") << FileAccessMetadata{{}, "wheel", 0u, false, {}} << true
                                    << "Owned by wheel.";
        QTest::newRow("owner and group") << rootOwned() << true << "Owned by root:wheel.";
        // Name matching is case-sensitive, and a wheel group with a non-zero ID does not make an
        // item protected.
        QTest::newRow("name Root is not root")
            << FileAccessMetadata{"Root", "wheel", 5u, false, {}} << false << "";
        QTest::newRow("App Store bundle of root")
            << rootOwned(true) << true << "Owned by root:wheel. Managed by the App Store.";
        // A user-owned item is still protected when it is App Store managed or in a container;
        // reasons follow a fixed order of ownership, App Store, then container.
        QTest::newRow("user App Store item in group container")
            << userOwned(true, Kind::groupContainer) << true << appStoreLine + ' ' + groupContainerLine;
        QTest::newRow("user item in app container")
            << userOwned(false, Kind::appContainer) << true << appContainerLine;
        QTest::newRow("all three") << rootOwned(true, Kind::appContainer) << true
                                   << "Owned by root:wheel. Managed by the App Store. " + appContainerLine;
        QTest::newRow("plain user item") << userOwned() << false << "";
    }
    void rootOwnership() {
        QFETCH(FileAccessMetadata, metadata);
        QFETCH(bool, protectedItem);
        QFETCH(QString, reasons);
        QCOMPARE(metadata.isProtected(), protectedItem);
        QCOMPARE(ProtectedFileIssue::make(file("/x/Item"), metadata).protectionReasons(), reasons);
    }

    void summaryRows_data() {
        QTest::addColumn<QList<FileAccessMetadata>>("items");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("containers");
        using Kind = SandboxContainerKind;
        const QString prefix = QStringLiteral("Administrator access is required because ");
        QTest::newRow("nothing protected") << QList<FileAccessMetadata>{userOwned()} << noPrivileges << false;
        // Any container item combined with another kind of protection selects the "protected app
        // data" sentence, whether the other item is App Store or root.
        QTest::newRow("App Store bundle and app container")
            << QList<FileAccessMetadata>{userOwned(true), userOwned(false, Kind::appContainer)}
            << prefix + "the selected files include protected app data." << true;
        QTest::newRow("root file and group container")
            << QList<FileAccessMetadata>{rootOwned(), userOwned(false, Kind::groupContainer)}
            << prefix + "the selected files include protected app data." << true;
        // The container sentence appears only when every protected item is in a container, of
        // either kind.
        QTest::newRow("containers only")
            << QList<FileAccessMetadata>{userOwned(false, Kind::groupContainer),
                                         userOwned(false, Kind::appContainer)}
            << prefix + "some selected files are inside a protected sandbox container." << true;
        // Root and App Store reasons are combined even when they come from different items.
        QTest::newRow("root and App Store on different items")
            << QList<FileAccessMetadata>{rootOwned(), userOwned(true)}
            << prefix + "this app is owned by root and managed by the App Store." << false;
        QTest::newRow("App Store only") << QList<FileAccessMetadata>{userOwned(true)}
                                        << prefix + "this app is managed by the App Store." << false;
        // Two root-owned items still give one sentence; the summary reflects which kinds occur,
        // not how many items.
        QTest::newRow("root only") << QList<FileAccessMetadata>{rootOwned(), rootOwned()}
                                   << prefix + "some selected files are owned by root." << false;
    }
    void summaryRows() {
        QFETCH(QList<FileAccessMetadata>, items);
        QFETCH(QString, summary);
        QFETCH(bool, containers);
        auto* table = new TableReader;
        std::shared_ptr<const FileAccessMetadataReading> shared(table);
        QList<QUrl> urls;
        for (int i = 0; i < items.size(); ++i) {
            // Paths are made up for the table lookup and never touch the disk.
            const QString itemPath = QStringLiteral("/items/%1").arg(i);
            table->table.insert(itemPath, items[i]);
            urls << file(itemPath);
        }
        const UninstallPreflight preflight = UninstallAccessInspector(shared).inspect(urls);
        QCOMPARE(preflight.preflightSummary(), summary);
        QCOMPARE(preflight.hasSandboxContainerItems(), containers);
    }

    void emptyPreflightTexts() {
        const UninstallPreflight& empty = UninstallPreflight::empty();
        // empty() returns the same object on each call, as the address comparison shows.
        QCOMPARE(&empty, &UninstallPreflight::empty());
        QVERIFY(empty.inspectedURLs.isEmpty());
        QCOMPARE(empty.preflightSummary(), noPrivileges);
        QVERIFY(empty.protectedItemDescriptions().isEmpty());
        QVERIFY(!empty.hasSandboxContainerItems());
        // Even with nothing protected, the message keeps its blocks: summary, prompt, then the
        // detail, separated by blank lines.
        QCOMPARE(empty.helperRequiredMessage(QString("detail")),
                 noPrivileges + "\n\nEnable Admin Helper in Settings, then try again.\n\ndetail");
    }

    void itemLinesAndHelperMessage() {
        UninstallPreflight preflight;
        preflight.inspectedURLs = {file("/Applications/Tool.app"), file("/h/Library/Containers/com.tool")};
        preflight.protectedItems = {
            ProtectedFileIssue::make(file("/Applications/Tool.app"), rootOwned(true)),
            ProtectedFileIssue::make(file("/h/Library/Containers/com.tool"),
                                     userOwned(false, SandboxContainerKind::appContainer)),
        };
        const QStringList lines{
            "Tool.app: Owned by root:wheel. Managed by the App Store.",
            "com.tool: " + appContainerLine,
        };
        // Each line starts with the item's last path component, not its full path, followed by its
        // reasons.
        QCOMPARE(preflight.protectedItemDescriptions(), lines);

        const QString summary = preflight.preflightSummary();
        const QString prompt = QStringLiteral("Enable Admin Helper in Settings, then try again.");
        const QString threeBlocks = summary + "\n\n" + prompt + "\n\n" + lines.join('\n');
        QCOMPARE(preflight.helperRequiredMessage(std::nullopt), threeBlocks);
        // A null detail and an empty string both leave out the trailing detail block.
        QCOMPARE(preflight.helperRequiredMessage(QString()), threeBlocks);
        QCOMPARE(preflight.helperRequiredMessage(QString("Helper is not registered.")),
                 threeBlocks + "\n\nHelper is not registered.");
    }

    void permissionFailureMessages_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("expected");
        const QString cocoa = PlatformError::cocoaDomain;
        const QString helper = QStringLiteral(" Enable Admin Helper in Settings to remove protected apps.");
        // The real reader looks up the group name for ID 0 from the system, so the expected text
        // cannot assume a fixed name.
        const QString rootGroup = groupNameOf(0);
        // The rows expect this Cocoa code, like the posix code below, to count as a permission
        // failure.
        QTest::newRow("root-owned bundle") << "Tool.app" << cocoa << qint64(513)
                                           << "Permission denied: Owned by root:" + rootGroup + "." + helper;
        QTest::newRow("container item, posix EPERM")
            << "Library/Containers/com.tool/Data" << PlatformError::posixDomain << qint64(1)
            << "Permission denied: " + appContainerLine + helper;
        // A permission failure on an unprotected item keeps the platform description and adds no
        // helper hint.
        QTest::newRow("user-owned cache")
            << "Library/Caches/com.tool" << cocoa << qint64(513) << "Permission denied: the description";
        // An error that is not about permissions passes the description through unchanged.
        QTest::newRow("not about permissions") << "Tool.app" << cocoa << qint64(4) << "the description";
    }
    void permissionFailureMessages() {
        QFETCH(QString, item);
        QFETCH(QString, domain);
        QFETCH(qint64, code);
        QFETCH(QString, expected);
        const uid_t nobody = testsupport::unprivilegedUid();
        testsupport::makeFolder(path("Tool.app/Contents"));
        chownTo(path("Tool.app"), 0, 0);
        testsupport::writeFile(path("Library/Containers/com.tool/") +
                               DefaultFileAccessMetadataReader::containerMetadataFileName);
        testsupport::makeFolder(path("Library/Containers/com.tool/Data"));
        chownTo(path("Library/Containers/com.tool/Data"), nobody, nobody);
        testsupport::makeFolder(path("Library/Caches/com.tool"));
        chownTo(path("Library/Caches/com.tool"), nobody, nobody);

        // Uses the real reader, so the messages depend on the owners and metadata files set up
        // above.
        const UninstallAccessInspector inspector(std::make_shared<DefaultFileAccessMetadataReader>(reader()));
        QCOMPARE(inspector.permissionFailureMessage(file(path(item)), {domain, code, "the description"}),
                 expected);
    }

    void permissionFailureReadsTheItemAgain() {
        auto* table = new TableReader;
        std::shared_ptr<const FileAccessMetadataReading> shared(table);
        const UninstallAccessInspector inspector(shared);
        const PlatformError denied{PlatformError::posixDomain, 13, "Permission denied"};
        // With no table entry the item counts as unprotected, so the message falls back to the
        // platform description.
        QCOMPARE(inspector.permissionFailureMessage(file("/a/Item"), denied),
                 "Permission denied: Permission denied");
        table->table.insert("/a/Item", rootOwned());
        // The same inspector now reports root ownership, so metadata is read on each call rather
        // than cached.
        QVERIFY(inspector.permissionFailureMessage(file("/a/Item"), denied).contains("Owned by root:wheel."));
        // The description text alone can mark a permission error, matched regardless of case and
        // of domain or code.
        QVERIFY(UninstallAccessInspector::isPermissionError({"Any", 0, "OPERATION Not Permitted"}));
        QVERIFY(
            !UninstallAccessInspector::isPermissionError({PlatformError::cocoaDomain, 4, "No such file"}));
    }
};

BV_TEST_MAIN(UninstallAccessInspectorTest)
#include "tst_UninstallAccessInspector.moc"
