// A suite for the skip rule's test: with BV_SKIP_SUITE set it skips as a whole, as a root suite does
// that cannot make its namespace; otherwise one of its functions skips and one passes.

#include <QTest>

class SkippingSuite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsSet("BV_SKIP_SUITE"))
            QSKIP("no private mount namespace here");
    }
    void skipsAlone() { QSKIP("not on this machine"); }
    void passes() {}
};

QTEST_GUILESS_MAIN(SkippingSuite)
#include "SkippingSuite.moc"
