/*
 * Checks normalizedTargets, which turns paths chosen for removal into a removal plan: repeats and
 * trailing slashes collapse, dot-dot segments resolve, and a path inside another listed path is
 * dropped. The survivors are ordered shortest first by character count, with ties in code-point
 * order, and deepestFirst reverses that whole order.
 */
#include "TestSupport.h"

#include "cleanup/RemovalTargets.h"

namespace {

// Keeps the input order, so the comparison in plan checks both which paths survive and their
// order.
QList<QUrl> urls(const QStringList& paths) {
    QList<QUrl> list;
    for (const QString& path : paths)
        list.append(QUrl::fromLocalFile(path));
    return list;
}

} // namespace

class RemovalTargetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plan_data() {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<bool>("deepestFirst");
        QTest::addColumn<QStringList>("plan");
        QTest::newRow("bundle with its contents and a repeat")
            << QStringList{"/Applications/Foo.app", "/Applications/Foo.app/Contents/Info.plist",
                           "/Applications/Foo.app/"}
            << false << QStringList{"/Applications/Foo.app"};
        QTest::newRow("shortest first") << QStringList{"/L/Caches/x2/y", "/L/Caches/x"} << false
                                        << QStringList{"/L/Caches/x", "/L/Caches/x2/y"};
        QTest::newRow("deepest first") << QStringList{"/L/Caches/x", "/L/Caches/x2/y"} << true
                                       << QStringList{"/L/Caches/x2/y", "/L/Caches/x"};
        // A string prefix alone does not drop a path: "/A/Foo Helper" starts with "/A/Foo" but is
        // a sibling, not inside it.
        QTest::newRow("sibling with a longer name stays")
            << QStringList{"/A/Foo Helper", "/A/Foo"} << false << QStringList{"/A/Foo", "/A/Foo Helper"};
        // All three are 4 characters long, so the tie falls to code points, where uppercase B
        // comes before a and b.
        QTest::newRow("equal lengths in code-point order")
            << QStringList{"/A/b", "/A/B", "/A/a"} << false << QStringList{"/A/B", "/A/a", "/A/b"};
        QTest::newRow("equal lengths reversed")
            << QStringList{"/A/b", "/A/B", "/A/a"} << true << QStringList{"/A/b", "/A/a", "/A/B"};
        QTest::newRow("dot-dot resolves into the parent")
            << QStringList{"/A/x/../y/z", "/A/y"} << false << QStringList{"/A/y"};
        // "/A/ééé" is 6 characters but 9 bytes in UTF-8, while "/A/abcd" is 7 either way, so only
        // a character count puts it first.
        QTest::newRow("length in characters, not bytes")
            << QStringList{"/A/ééé", "/A/abcd"} << false << QStringList{"/A/ééé", "/A/abcd"};
        QTest::newRow("empty") << QStringList{} << true << QStringList{};
    }
    void plan() {
        QFETCH(QStringList, input);
        QFETCH(bool, deepestFirst);
        QFETCH(QStringList, plan);
        QCOMPARE(normalizedTargets(urls(input), deepestFirst), urls(plan));
    }
};

BV_TEST_MAIN(RemovalTargetsTest)
#include "tst_RemovalTargets.moc"
