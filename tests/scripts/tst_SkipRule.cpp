/*
 * Writes a CTest project into a temporary folder that registers the skipping suite twice, both
 * with the skip regular expression: once with BV_SKIP_SUITE set, so it skips as a whole, and once
 * without. It then checks CTest's summary and the output of the report-skips script on that
 * folder. initTestCase runs CTest once and keeps the merged output. The later functions only read
 * that output or run the script against the folder CTest filled, so they all depend on
 * initTestCase having passed.
 */
#include "TestSupport.h"

#include <QDir>
#include <QProcess>

// The skip rule of the suite as CI runs it: CTest, with the property every suite here has, counts a
// suite that skipped as a whole as skipped, and scripts/report-skips, which ends scripts/test and
// scripts/sanitize, names it and fails the run under CI=true.
class SkipRuleTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_project;
    // CTest's standard output and error merged, read once after the run ends.
    QByteArray m_ctestOutput;

    // Wraps a path, encoded as a file name, in double quotes so CMake keeps it as one argument
    // even if it has spaces.
    static QByteArray quoted(const QString& text) { return '"' + QFile::encodeName(text) + '"'; }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_project.isValid());
        const QByteArray suite = quoted(QStringLiteral(BV_SKIPPING_SUITE));
        // Both tests carry the same skip rule; only wholeSuite also gets the environment variable.
        const QByteArray skipRule = "SKIP_REGULAR_EXPRESSION " + quoted(QStringLiteral(BV_SUITE_SKIPPED));
        testsupport::writeFile(m_project.filePath(QStringLiteral("CTestTestfile.cmake")),
                               "add_test(wholeSuite " + suite + ")\n" +
                                   "set_tests_properties(wholeSuite PROPERTIES ENVIRONMENT BV_SKIP_SUITE=1 " +
                                   skipRule + ")\n" + "add_test(someCases " + suite + ")\n" +
                                   "set_tests_properties(someCases PROPERTIES " + skipRule + ")\n");
        QProcess ctest;
        ctest.setWorkingDirectory(m_project.path());
        ctest.setProcessChannelMode(QProcess::MergedChannels);
        ctest.start(QStringLiteral(BV_CTEST), {});
        QVERIFY(ctest.waitForFinished(60000));
        m_ctestOutput = ctest.readAll();
        // A skipped test does not fail the CTest run, so it still exits 0.
        QCOMPARE(ctest.exitCode(), 0);
    }

    void ctestCountsAWholeSkipAsSkipped() {
        QVERIFY2(m_ctestOutput.contains("- wholeSuite (Skipped)"), m_ctestOutput.constData());
        // A function that skips on its own leaves its suite passed.
        QVERIFY2(!m_ctestOutput.contains("someCases (Skipped)"), m_ctestOutput.constData());
    }

    void theRunNamesWhatWasSkipped_data() {
        QTest::addColumn<QString>("ci");
        QTest::addColumn<int>("exitCode");
        // The "elsewhere" row leaves CI unset, not empty.
        QTest::newRow("elsewhere") << QString() << 0;
        QTest::newRow("CI=false") << QStringLiteral("false") << 0;
        QTest::newRow("CI=true") << QStringLiteral("true") << 1;
    }
    void theRunNamesWhatWasSkipped() {
        QFETCH(QString, ci);
        QFETCH(int, exitCode);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed first, so a CI variable in the environment running this test cannot leak into
        // rows that expect it absent.
        environment.remove(QStringLiteral("CI"));
        if (!ci.isEmpty())
            environment.insert(QStringLiteral("CI"), ci);
        QProcess report;
        report.setProcessEnvironment(environment);
        report.start(QStringLiteral("python3"),
                     {QStringLiteral(BV_SOURCE_DIR "/scripts/report-skips"), m_project.path()});
        QVERIFY(report.waitForFinished(30000));
        QCOMPARE(report.exitStatus(), QProcess::NormalExit);
        QCOMPARE(report.exitCode(), exitCode);
        // All three rows print the same report: the whole suite with its QSKIP message, and the
        // single function as test::function. Only the exit code depends on CI.
        QCOMPARE(QString::fromUtf8(report.readAllStandardOutput()).trimmed(),
                 QStringLiteral("skipped: 1 whole suite: wholeSuite (no private mount namespace here); "
                                "1 test function: someCases::skipsAlone"));
        // Standard error is written exactly when the run fails, which here means only under
        // CI=true.
        QCOMPARE(report.readAllStandardError().isEmpty(), exitCode == 0);
    }
};

BV_TEST_MAIN(SkipRuleTest)
#include "tst_SkipRule.moc"
