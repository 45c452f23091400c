/*
 * Checks that InstalledApp keeps identity apart from content. Each row of the sameContent table
 * applies one change to a copy of a fixed sample and states whether sameContent should still hold.
 * Whatever the row, the copy must still compare equal to the original and hash alike. The last
 * slot gives a copy another id and expects both equality and sameContent to fail.
 */
#include "TestSupport.h"

#include "model/InstalledApp.h"

#include <functional>
#include <utility>

namespace {

// Builds a leftover entry for a local path, selected unless told otherwise; every other field
// keeps its RelatedFile default.
RelatedFile leftover(const QString& path, bool selected = true) {
    RelatedFile file;
    file.url = QUrl::fromLocalFile(path);
    file.isSelected = selected;
    return file;
}

// The second leftover is deselected and its path is also listed as suppressed, so the rows that
// deselect, reorder, add or unsuppress leftovers each change something sameContent reads. The icon
// is filled so it holds defined pixels for the copy made in a later row.
InstalledApp sample() {
    InstalledApp app;
    app.id = QStringLiteral("/Applications/Sample.app");
    app.name = QStringLiteral("Sample");
    app.bundleID = QStringLiteral("com.example.Sample");
    app.path = QUrl::fromLocalFile(app.id);
    app.version = QStringLiteral("1.0");
    app.size = 1000;
    app.installedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    app.relatedFiles = {leftover("/Users/example/Library/Caches/Sample"),
                        leftover("/Users/example/Library/Logs/Sample", false)};
    app.suppressedRelatedFilePaths = {QStringLiteral("/Users/example/Library/Logs/Sample")};
    app.icon = QImage(16, 16, QImage::Format_ARGB32);
    app.icon.fill(Qt::darkCyan);
    app.removalFootprint.edit().appBundlePath = app.id;
    return app;
}

using Change = std::function<void(InstalledApp&)>;

} // namespace

class InstalledAppTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A changed copy is still the same application (==), and has the same content unless a field the
    // views and the view model read changed; the icon and the footprint are not among them.
    void sameContent_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("a plain copy") << Change([](InstalledApp&) {}) << true;
        QTest::newRow("name") << Change([](InstalledApp& a) { a.name = "Other"; }) << false;
        QTest::newRow("bundle identifier") << Change([](InstalledApp& a) { a.bundleID = "com.x"; }) << false;
        QTest::newRow("bundle URL elsewhere")
            << Change([](InstalledApp& a) { a.path = QUrl::fromLocalFile("/Applications/Old/Sample.app"); })
            << false;
        // The path with ".." cleans to /Applications/Sample.app, the sample's own bundle path, so
        // the expected true shows bundle URLs are compared after standardizing.
        QTest::newRow("bundle URL written another way") << Change([](InstalledApp& a) {
            a.path = QUrl::fromLocalFile("/Applications/Tools/../Sample.app");
        }) << true;
        QTest::newRow("version gone") << Change([](InstalledApp& a) { a.version.reset(); }) << false;
        QTest::newRow("size") << Change([](InstalledApp& a) { a.size = -1; }) << false;
        QTest::newRow("installation date gone")
            << Change([](InstalledApp& a) { a.installedAt.reset(); }) << false;
        QTest::newRow("Apple flag") << Change([](InstalledApp& a) { a.isAppleApp = true; }) << false;
        QTest::newRow("leftover deselected")
            << Change([](InstalledApp& a) { a.relatedFiles[0].isSelected = false; }) << false;
        // Rebuilt at the same path and still selected, the entry must count as changed, so
        // sameContent compares leftovers by more than their URL and selection.
        QTest::newRow("leftover found anew at the same place") << Change([](InstalledApp& a) {
            a.relatedFiles[0] = leftover(a.relatedFiles[0].url.toLocalFile());
        }) << false;
        QTest::newRow("leftovers reordered")
            << Change([](InstalledApp& a) { std::swap(a.relatedFiles[0], a.relatedFiles[1]); }) << false;
        QTest::newRow("one leftover more")
            << Change([](InstalledApp& a) { a.relatedFiles << leftover("/Users/example/Library/Sample"); })
            << false;
        QTest::newRow("leftover shown again")
            << Change([](InstalledApp& a) { a.suppressedRelatedFilePaths.clear(); }) << false;
        // Expected true: a leftover's size alone does not change content.
        QTest::newRow("leftover size")
            << Change([](InstalledApp& a) { a.relatedFiles[0].size = 99; }) << true;
        QTest::newRow("icon decoded anew") << Change([](InstalledApp& a) { a.icon = a.icon.copy(); }) << true;
        QTest::newRow("footprint") << Change([](InstalledApp& a) {
            a.removalFootprint.edit().knownNames = {"Sample"};
        }) << true;
    }
    void sameContent() {
        QFETCH(Change, change);
        QFETCH(bool, same);
        // sameContent is checked in both directions, so it must be symmetric; == and qHash must
        // ignore every change in the table.
        const InstalledApp original = sample();
        InstalledApp changed = original;
        change(changed);
        QCOMPARE(changed.sameContent(original), same);
        QCOMPARE(original.sameContent(changed), same);
        QVERIFY(changed == original);
        QCOMPARE(qHash(changed), qHash(original));
    }

    // Another application is never the same, even with every other field equal.
    void anotherApplication() {
        // Only the id differs from the sample here.
        InstalledApp other = sample();
        other.id = QStringLiteral("/Applications/Sample 2.app");
        QVERIFY(!(other == sample()));
        QVERIFY(!other.sameContent(sample()));
    }
};

BV_TEST_MAIN(InstalledAppTest)
#include "tst_InstalledApp.moc"
