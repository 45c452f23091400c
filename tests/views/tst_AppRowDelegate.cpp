/*
 * Checks the sidebar row delegate in three ways: the caption text it derives from an InstalledApp,
 * the pixels it paints, and how AppListModel feeds it rows. Helpers build one sample application
 * whose size, version and leftover counts each test varies. Another helper paints a single row
 * into a transparent 300-wide image. A third counts the pixels with nonzero alpha in a rectangle,
 * so a test can ask whether anything was drawn there. Tests that compare whole images expect
 * painting to give the same pixels for the same input and spinner phase.
 */
#include "TestSupport.h"

#include "views/main/AppListModel.h"
#include "views/main/AppRowDelegate.h"

#include <QListView>
#include <QPainter>
#include <QSortFilterProxyModel>

namespace {

// Only the URL is set, and the paths lie under a folder that is never created, so nothing on disk
// backs these files.
RelatedFile leftover(const QString& path) {
    RelatedFile file;
    file.url = QUrl::fromLocalFile(path);
    return file;
}

// Every call gives the same id, name and path, so tests that need a second row change id and name
// themselves. The first `suppressed` of the `leftovers` paths are also added to
// suppressedRelatedFilePaths. For example, leftovers 3 and suppressed 1 hide item0 and leave item1
// and item2 counted.
InstalledApp app(qint64 size, std::optional<QString> version = std::nullopt, int leftovers = 0,
                 int suppressed = 0) {
    InstalledApp a;
    a.id = QStringLiteral("/Applications/Sample.app");
    a.name = QStringLiteral("Sample");
    a.path = QUrl::fromLocalFile(a.id);
    a.version = std::move(version);
    a.size = size;
    for (int i = 0; i < leftovers; ++i) {
        const QString path = QStringLiteral("/nonexistent/Library/Caches/item%1").arg(i);
        a.relatedFiles << leftover(path);
        if (i < suppressed)
            a.suppressedRelatedFilePaths.insert(path);
    }
    // A solid 64 by 64 icon gives the delegate an image to scale, and the same colour each call
    // keeps icons equal between calls.
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::darkCyan);
    a.icon = icon;
    return a;
}

// Paints one row 300 wide and returns the picture.
QImage paintRow(AppRowDelegate& delegate, const QModelIndex& index) {
    // The image is exactly one row tall and starts fully transparent, so any pixel with alpha
    // above zero was drawn by the delegate.
    QImage image(300, AppRowDelegate::rowHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A default option carries no selected or hovered state, and only its rectangle is set.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, AppRowDelegate::rowHeight);
    delegate.paint(&painter, option, index);
    return image;
}

// Kept apart from the index overload so that a proxy's index can be painted through the same
// helper.
QImage paintRow(AppRowDelegate& delegate, AppListModel& model, int row = 0) {
    return paintRow(delegate, model.index(row));
}

// Both bounds are inclusive: QRect's right() is left + width - 1, so a rectangle 16 wide starting
// at 268 covers columns 268 to 283.
int paintedIn(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

} // namespace

class AppRowDelegateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty version or size column means the caption has none; a missing size is what the row
    // draws as a spinner. Sizes go through the byte formatter, so 1500000 reads "1.5 MB" and 1000
    // reads "1 KB".
    void captionLine_data() {
        QTest::addColumn<InstalledApp>("app");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("size"); // empty: the spinner
        QTest::addColumn<QString>("leftovers");
        QTest::newRow("version, size, never scanned") << app(1500000, QStringLiteral("2.4.1")) << "v2.4.1"
                                                      << "1.5 MB"
                                                      << "Scan leftovers";
        QTest::newRow("no version: size first") << app(1500000) << ""
                                                << "1.5 MB"
                                                << "Scan leftovers";
        QTest::newRow("size not computed: spinner") << app(-1, QStringLiteral("1.0")) << "v1.0"
                                                    << ""
                                                    << "Scan leftovers";
        QTest::newRow("size zero is the formatter's zero") << app(0) << ""
                                                           << "Zero KB"
                                                           << "Scan leftovers";
        QTest::newRow("one leftover") << app(1000, {}, 1) << ""
                                      << "1 KB"
                                      << "1 leftovers";
        // Three leftovers with the first suppressed: only the two still visible are counted.
        QTest::newRow("one of three hidden") << app(1000, {}, 3, 1) << ""
                                             << "1 KB"
                                             << "2 leftovers";
        // With every leftover suppressed, the label falls back to the text an application that was
        // never scanned shows.
        QTest::newRow("all hidden") << app(1000, {}, 3, 3) << ""
                                    << "1 KB"
                                    << "Scan leftovers";
    }
    void captionLine() {
        QFETCH(InstalledApp, app);
        QFETCH(QString, version);
        QFETCH(QString, size);
        QFETCH(QString, leftovers);
        // caption is static and works from the InstalledApp alone, with no model or painter
        // involved.
        const AppRowDelegate::Caption caption = AppRowDelegate::caption(app);
        // value_or turns a missing version into an empty string to match the empty column.
        QCOMPARE(caption.version.value_or(QString()), version);
        // Checked on its own so that an empty size string in the caption cannot pass for a missing
        // size.
        QCOMPARE(caption.size.has_value(), !size.isEmpty());
        QCOMPARE(caption.size.value_or(QString()), size);
        QCOMPARE(caption.leftovers, leftovers);
    }

    // A size of -1 shows the turning spinner: the row changes with the spinner's step. A size of 0 shows
    // text, which no step changes.
    void spinnerStandsForAnUnknownSize() {
        AppListModel model;
        AppRowDelegate delegate;
        // Paints the same application at spinner phases 0 and 3 with one model and delegate, so
        // only the size differs between the two calls of the lambda.
        const auto twoSteps = [&](qint64 size) {
            model.setApps({app(size)});
            delegate.setSpinnerPhase(0);
            const QImage first = paintRow(delegate, model);
            delegate.setSpinnerPhase(3);
            return std::pair{first, paintRow(delegate, model)};
        };
        const auto [unknownFirst, unknownSecond] = twoSteps(-1);
        // Size -1 gives a missing caption size, so the painted spinner moves between the phases.
        QVERIFY(unknownFirst != unknownSecond);
        const auto [zeroFirst, zeroSecond] = twoSteps(0);
        // Size 0 formats as text, so changing the phase leaves the image identical.
        QCOMPARE(zeroFirst, zeroSecond);
    }

    // Only Apple's applications carry the mark, at the trailing end.
    void appleMarkAtTheTrailingEnd() {
        AppListModel model;
        AppRowDelegate delegate;
        InstalledApp apple = app(1000);
        apple.isAppleApp = true;
        model.setApps({apple});
        const QImage marked = paintRow(delegate, model);
        model.setApps({app(1000)});
        const QImage plain = paintRow(delegate, model);
        // 300 - 8 - 8 - 16 = 268: a 16-wide slot ending 16 pixels short of the right edge,
        // covering columns 268 to 283.
        const QRect trailing(300 - 8 - 8 - 16, 0, 16, AppRowDelegate::rowHeight);
        // More than 10 painted pixels counts as the mark being drawn there; the plain row must
        // leave the slot empty.
        QVERIFY(paintedIn(marked, trailing) > 10);
        QCOMPARE(paintedIn(plain, trailing), 0);
    }

    // Icons are scaled once per application, not on every paint; a republished application with the
    // same icon keeps its scaled copy, a new icon is scaled again.
    void iconsScaledOnce() {
        // scaledIconCount reports how many scaled copies the delegate has made.
        AppListModel model;
        AppRowDelegate delegate;
        InstalledApp a = app(1000);
        model.setApps({a});
        for (int i = 0; i < 5; ++i)
            paintRow(delegate, model);
        QCOMPARE(delegate.scaledIconCount(), 1);
        // Only the size changes while the icon image stays equal, so the cached copy is reused.
        a.size = 2000;
        model.setApps({a});
        paintRow(delegate, model);
        QCOMPARE(delegate.scaledIconCount(), 1);
        // A red icon of the same dimensions is a different image, so a second copy is scaled.
        QImage other(64, 64, QImage::Format_ARGB32);
        other.fill(Qt::red);
        a.icon = other;
        model.setApps({a});
        paintRow(delegate, model);
        QCOMPARE(delegate.scaledIconCount(), 2);
    }

    // A long name stays on one line inside the row: nothing is painted past the trailing padding.
    void longNameIsTruncated() {
        AppListModel model;
        AppRowDelegate delegate;
        InstalledApp a = app(1000);
        a.name = QStringLiteral("An Application With A Very Long Name That Does Not Fit In The Sidebar");
        model.setApps({a});
        const QImage image = paintRow(delegate, model);
        // Columns 284 to 299 are the trailing padding and must stay blank.
        QCOMPARE(paintedIn(image, QRect(300 - 8 - 8, 0, 16, AppRowDelegate::rowHeight)), 0);
        // The name must still be drawn near the right end, in the top 20 lines from x 200, so the
        // first check cannot pass because nothing was drawn.
        QVERIFY(paintedIn(image, QRect(200, 0, 76, 20)) > 0);
    }

    // The delegate reads the row through the model's roles, so a proxy in front of the model, here one
    // that sorts the rows the other way, changes nothing of what a row paints or how tall it is.
    void paintsThroughAProxy() {
        AppListModel model;
        // "Other" sorts before "Sample", so descending order puts Sample at proxy row 0 and swaps
        // both rows against the source.
        InstalledApp apple = app(1000, QStringLiteral("2.0"), 2);
        apple.isAppleApp = true;
        InstalledApp other = app(-1);
        other.id = QStringLiteral("/Applications/Other.app");
        other.name = QStringLiteral("Other");
        model.setApps({other, apple});
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.sort(0, Qt::DescendingOrder);
        QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("Sample"));
        AppRowDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, AppRowDelegate::rowHeight);
        for (int row = 0; row < proxy.rowCount(); ++row) {
            const QModelIndex sorted = proxy.index(row, 0);
            const QModelIndex source = proxy.mapToSource(sorted);
            // Makes sure the test really crosses a reordering; with an identity mapping the
            // comparisons below would prove nothing.
            QVERIFY(source.row() != row);
            const QImage direct = paintRow(delegate, source);
            // More than 100 painted pixels, so the equality check below is not comparing two blank
            // images.
            QVERIFY(paintedIn(direct, direct.rect()) > 100);
            QCOMPARE(paintRow(delegate, sorted), direct);
            QCOMPARE(delegate.sizeHint(option, sorted), delegate.sizeHint(option, source));
        }
    }

    // Rows that keep their order are updated in place; the selection survives a size being filled in.
    void modelUpdatesInPlace() {
        AppListModel model;
        // Both rows start with size -1; only b gets a size in the next publish.
        InstalledApp a = app(-1), b = app(-1);
        b.id = QStringLiteral("/Applications/Other.app");
        b.name = QStringLiteral("Other");
        model.setApps({a, b});
        int resets = 0;
        QList<int> changedRows;
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& from, const QModelIndex&) { changedRows << from.row(); });
        b.size = 5000;
        model.setApps({a, b});
        // Same ids in the same order: no reset, and a dataChanged for row 1 alone.
        QCOMPARE(resets, 0);
        QCOMPARE(changedRows, QList<int>{1});
        // Swapping the order is reported as a single reset rather than row updates.
        model.setApps({b, a});
        QCOMPARE(resets, 1);
        // AccessibleTextRole gives the name, and row(id) looks a row up by application id after
        // the reset.
        QCOMPARE(model.data(model.index(0), Qt::AccessibleTextRole).toString(), QStringLiteral("Other"));
        QCOMPARE(model.row(a.id), 1);
    }
};

BV_TEST_MAIN(AppRowDelegateTest)
#include "tst_AppRowDelegate.moc"
