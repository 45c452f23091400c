#include "TestSupport.h"

#include "views/main/AppListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <functional>

namespace {

InstalledApp record(const QString& name, qint64 size = -1) {
    InstalledApp app;
    app.id = QStringLiteral("/Applications/%1.app").arg(name);
    app.name = name;
    app.path = QUrl::fromLocalFile(app.id);
    app.size = size;
    app.icon = QImage(16, 16, QImage::Format_ARGB32);
    app.icon.fill(Qt::darkCyan);
    return app;
}

using Change = std::function<void(InstalledApp&)>;

} // namespace

class AppListModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The model, and a sorting proxy over it, keep Qt's model rules through every kind of update the
    // sidebar makes; each row hands out its record, id and name by role.
    void keepsTheModelRules() {
        AppListModel model;
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.sort(0, Qt::DescendingOrder);
        QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        const auto rowsHold = [&](const SharedApps& apps) {
            QCOMPARE(model.rowCount(), apps.size());
            QCOMPARE(proxy.rowCount(), apps.size());
            for (int row = 0; row < apps.size(); ++row) {
                const QModelIndex index = model.index(row);
                const InstalledApp shown = index.data(AppListModel::AppRole).value<InstalledApp>();
                QCOMPARE(shown.id, apps.at(row)->id);
                QVERIFY(shown.sameContent(apps.at(row)));
                QCOMPARE(index.data(AppListModel::IdRole).toString(), apps.at(row)->id);
                QCOMPARE(index.data(Qt::DisplayRole).toString(), apps.at(row)->name);
                const QModelIndex sorted = proxy.mapFromSource(index);
                QCOMPARE(sorted.data(AppListModel::AppRole).value<InstalledApp>().id, apps.at(row)->id);
            }
        };

        SharedApps apps{record("Alpha"), record("Beta"), record("Gamma")};
        model.setApps(apps);
        rowsHold(apps);
        QCOMPARE(resets.count(), 1);

        apps[1].edit().size = 4000; // sized in place
        model.setApps(apps);
        rowsHold(apps);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(changes.count(), 1);

        model.setApps(apps); // the same list again: nothing to say
        QCOMPARE(changes.count(), 1);

        apps = {apps.at(2), apps.at(0), apps.at(1)}; // sorted anew
        model.setApps(apps);
        rowsHold(apps);
        apps.removeAt(1); // one uninstalled
        model.setApps(apps);
        rowsHold(apps);
        model.setApps({});
        rowsHold({});
        QCOMPARE(resets.count(), 4);
        QVERIFY(!model.index(0).data(AppListModel::AppRole).isValid());
    }

    // An update in place repaints a row when what it paints may have changed: a field of the record, or
    // a new icon image, even of the same picture. A shared copy of the icon, or a new footprint, does not.
    void repaintsChangedRows_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("repaints");
        QTest::newRow("size filled in") << Change([](InstalledApp& a) { a.size = 2000; }) << true;
        QTest::newRow("leftover hidden")
            << Change([](InstalledApp& a) { a.suppressedRelatedFilePaths.insert("/nonexistent/x"); }) << true;
        QTest::newRow("icon decoded anew") << Change([](InstalledApp& a) { a.icon = a.icon.copy(); }) << true;
        QTest::newRow("copy of the same icon")
            << Change([](InstalledApp& a) { a.icon = QImage(a.icon); }) << false;
        QTest::newRow("footprint") << Change([](InstalledApp& a) {
            a.removalFootprint.edit().knownNames = {"Beta"};
        }) << false;
    }
    void repaintsChangedRows() {
        QFETCH(Change, change);
        QFETCH(bool, repaints);
        AppListModel model;
        SharedApps apps{record("Alpha", 1000), record("Beta", 1000)};
        model.setApps(apps);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        change(apps[1].edit());
        model.setApps(apps);
        QCOMPARE(changes.count(), repaints ? 1 : 0);
        if (repaints)
            QCOMPARE(changes.at(0).at(0).value<QModelIndex>().row(), 1);
    }
};

BV_TEST_MAIN(AppListModelTest)
#include "tst_AppListModel.moc"
