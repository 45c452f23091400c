/*
 * Covers the small model records: AppError ids and texts, the raw values, titles and icons of the
 * enums, equality and filtering of removal failures and results, the idle progress state,
 * RelatedFile identity and InstalledApp's leftover lists. Each slot builds its values inline and
 * compares them with literal expectations.
 */
#include "TestSupport.h"

#include "model/AppError.h"
#include "model/DeletionMode.h"
#include "model/FileType.h"
#include "model/InstalledApp.h"
#include "model/SortOrder.h"
#include "model/UninstallProgressState.h"

class RecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appErrorIdentityAndText() {
        // An empty message still yields the kind's prefix and dash as id, and its description is
        // the empty message itself.
        const AppError empty = AppError::generic(QString());
        QCOMPARE(empty.id(), QString("generic-"));
        QCOMPARE(empty.errorDescription(), QString());

        const AppError invalid =
            AppError::invalidApplication(QUrl::fromLocalFile("/Users/example/Downloads/Tool.zip"));
        // The invalid-application id carries the full local path, while the description names only
        // the file, Tool.zip.
        QCOMPARE(invalid.id(), QString("invalid-/Users/example/Downloads/Tool.zip"));
        QCOMPARE(invalid.errorDescription(), QString("The dropped item is not a valid app bundle: Tool.zip"));

        // A case without payload has its bare case name as id.
        QCOMPARE(AppError::libraryPermissionRequired().id(), QString("libraryPermissionRequired"));
        QVERIFY(AppError::libraryPermissionRequired().errorDescription().startsWith(
            "Library access is required"));
    }

    void rawValues() {
        // Raw values match exactly: "Name" is refused although title(SortOrder::name) is "Name",
        // and an empty string matches no case.
        QCOMPARE(fromRawValue<SortOrder>(u"date"), SortOrder::date);
        QCOMPARE(fromRawValue<SortOrder>(u"Name"), std::nullopt);
        QCOMPARE(fromRawValue<SortOrder>(u""), std::nullopt);
        QCOMPARE(fromRawValue<DeletionMode>(u"moveToTrash"), DeletionMode::moveToTrash);
        QCOMPARE(fromRawValue<DeletionMode>(u"MoveToTrash"), std::nullopt);
        QCOMPARE(fromRawValue<FileType>(u"helper"), FileType::helper);
        QCOMPARE(fromRawValue<FileType>(u"Helper"), std::nullopt);
        // The display name of helper is no raw value either.
        QCOMPARE(fromRawValue<FileType>(u"Other Files"), std::nullopt);
        QCOMPARE(fromRawValue<RemovalFailureKind>(u"systemRetainedProtectedContainer"),
                 RemovalFailureKind::systemRetainedProtectedContainer);
        // Every case survives its raw value.
        for (FileType type : casesOf<FileType>())
            QCOMPARE(fromRawValue<FileType>(rawValue(type)), type);
        // Eleven FileType cases; adding one means changing this count.
        QCOMPARE(casesOf<FileType>().size(), 11u);
        // An enum hashes as its raw string with the same seed, here "size" with seed 7.
        QCOMPARE(qHash(SortOrder::size, 7), qHash(QStringLiteral("size"), 7));
    }

    void titles() {
        QCOMPARE(title(SortOrder::name), QString("Name"));
        QCOMPARE(title(DeletionMode::deleteImmediately), QString("Delete Immediately"));
        QCOMPARE(detail(DeletionMode::moveToTrash),
                 QString("Safer option. Files can still be restored from Trash."));
        QCOMPARE(displayName(FileType::helper), QString("Other Files"));
        QCOMPARE(displayName(FileType::groupContainers), QString("Group Containers"));
        QCOMPARE(icon(FileType::savedState), QString("clock.arrow.trianglehead.counterclockwise.rotate.90"));
        QCOMPARE(icon(FileType::application), QString("app.dashed"));
    }

    void failuresAndResults() {
        const QUrl url = QUrl::fromLocalFile("/tmp/a");
        // The fields are id, url, message and kind; the copies below change the id or the kind,
        // and either change breaks equality.
        const RemovalFailure first{QUuid::createUuid(), url, "no", RemovalFailureKind::generic};
        RemovalFailure sameButId = first;
        sameButId.id = QUuid::createUuid();
        QVERIFY(first != sameButId);
        RemovalFailure retained = first;
        retained.kind = RemovalFailureKind::systemRetainedProtectedContainer;
        QVERIFY(first != retained);

        RemovalResult result;
        // visibleFailures drops failures of kind systemRetainedProtectedContainer and keeps the
        // rest in order: {retained, first, retained} gives {first}.
        result.failed = {retained, first, retained};
        QCOMPARE(result.visibleFailures(), QList<RemovalFailure>{first});
        result.failed = {retained};
        QVERIFY(result.visibleFailures().isEmpty());
        QVERIFY(RemovalResult::empty().visibleFailures().isEmpty());

        // Equality of RemovalResult depends on the order of succeeded: the reversed copy differs,
        // though equal copies hash alike.
        RemovalResult a;
        a.succeeded = {QUrl::fromLocalFile("/x"), QUrl::fromLocalFile("/y")};
        RemovalResult b = a;
        QCOMPARE(qHash(a), qHash(b));
        std::reverse(b.succeeded.begin(), b.succeeded.end());
        QVERIFY(a != b);
    }

    void progressStateIdle() {
        // Field by field, idle() is not running, progress 0, a null item name, not completed and
        // an empty result; changing progress alone breaks the match.
        UninstallProgressState state;
        state.isRunning = false;
        state.progress = 0;
        state.currentItemName = QString();
        state.completed = false;
        state.result = RemovalResult::empty();
        QCOMPARE(state, UninstallProgressState::idle());
        state.progress = 0.5;
        QVERIFY(state != UninstallProgressState::idle());
    }

    void relatedFileIdentity() {
        const QUrl url = QUrl::fromLocalFile("/tmp/leftover");
        // Two entries alike but for their generated id differ, while a change of selection keeps
        // both equality and hash, so identity rests on the id.
        RelatedFile a{
            .id = QUuid::createUuid(), .url = url, .type = FileType::caches, .size = 10, .isSelected = true};
        RelatedFile b{
            .id = QUuid::createUuid(), .url = url, .type = FileType::caches, .size = 10, .isSelected = true};
        QVERIFY(a != b);
        RelatedFile changed = a;
        changed.isSelected = false;
        QCOMPARE(changed, a);
        QCOMPARE(qHash(changed), qHash(a));
    }

    void installedAppLeftoverLists() {
        InstalledApp app;
        app.id = "/Applications/Tool.app";
        QVERIFY(app.visibleRelatedFiles().isEmpty());
        QVERIFY(app.selectedRelatedFiles().isEmpty());

        // This URL cleans to /Users/example/Library/Caches/Tool, the suppressed path set below, so
        // isSuppressed matches standardized paths.
        const RelatedFile suppressed{.url = QUrl::fromLocalFile("/Users/example/Library/Caches/Tool/../Tool"),
                                     .type = FileType::caches,
                                     .size = 1,
                                     .isSelected = true};
        const RelatedFile selected{.url = QUrl::fromLocalFile("/Users/example/Library/Logs/Tool"),
                                   .type = FileType::logs,
                                   .size = 1,
                                   .isSelected = true};
        const RelatedFile unselected{.url = QUrl::fromLocalFile("/Users/example/Library/Tool"),
                                     .type = FileType::helper,
                                     .size = 1,
                                     .isSelected = false};
        app.relatedFiles = {suppressed, selected, unselected};
        app.suppressedRelatedFilePaths = {"/Users/example/Library/Caches/Tool"};
        QVERIFY(app.isSuppressed(suppressed));
        // The visible list drops the suppressed entry and keeps order; the selected list drops it
        // too although it is selected, and relatedFiles itself keeps all three.
        QCOMPARE(app.visibleRelatedFiles(), (QList<RelatedFile>{selected, unselected}));
        QCOMPARE(app.selectedRelatedFiles(), QList<RelatedFile>{selected});
        QCOMPARE(app.relatedFiles.size(), 3);

        // Sizes of -1 and 1'000'000 compare and hash equal, so size is not part of InstalledApp's
        // identity.
        InstalledApp sized = app;
        sized.size = 1'000'000;
        app.size = -1;
        QCOMPARE(sized, app);
        QCOMPARE(qHash(sized), qHash(app));
    }
};

BV_TEST_MAIN(RecordsTest)
#include "tst_Records.moc"
