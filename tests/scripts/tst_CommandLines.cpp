/*
 * Finds every file with a "#!" line under scripts and bench, and one benchmark program for each
 * bench/bv-*.cpp, then runs each of them twice: once with --help and once with an unknown option.
 * commands() builds the list, and the _data function turns it into two rows per command. run()
 * starts each command in a fresh temporary folder that is also its HOME. It kills the whole
 * process group after thirty seconds and returns the exit code and both outputs. The test function
 * checks the exit code, which stream the answer went to, and that the folder is still empty.
 */
#include "TestSupport.h"

#include <QDir>
#include <QProcess>

#include <csignal>
#include <unistd.h>

// Every script and benchmark program answers --help with its usage and an unknown option with an
// error that names it, and does nothing else: no build, no key, no fixture folder named after the
// option.
class CommandLinesTest : public QObject {
    Q_OBJECT

    struct Run {
        // -1 stands for both a timeout (run returns a default Run) and an abnormal exit, so either
        // one fails the comparison against 0 or 2.
        int exitCode = -1;
        QString out;
        QString err;
    };

    // The scripts are the files with a "#!" line; each runs through the interpreter it names.
    static QList<QStringList> commands() {
        QList<QStringList> found;
        const QDir source(QStringLiteral(BV_SOURCE_DIR));
        QStringList scripts;
        for (const QString& name : QDir(source.filePath(QStringLiteral("scripts"))).entryList(QDir::Files))
            scripts << source.filePath(QStringLiteral("scripts/") + name);
        for (const QString& name :
             QDir(source.filePath(QStringLiteral("bench"))).entryList({"*.py", "*.sh"}, QDir::Files))
            scripts << source.filePath(QStringLiteral("bench/") + name);
        for (const QString& script : std::as_const(scripts)) {
            QFile file(script);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Only the first line is read. Trimming drops the newline before the prefix test.
            const QByteArray first = file.readLine().trimmed();
            // The interpreter is the last path part of the last space-separated word.
            // "#!/usr/bin/env python3" gives python3 and "#!/bin/sh" gives sh. The script path
            // becomes the interpreter's first argument.
            if (first.startsWith("#!"))
                found.append({QString::fromUtf8(first.split(' ').last().split('/').last()), script});
        }
        const QDir bench(source.filePath(QStringLiteral("bench")));
        // Each source names a built program with no interpreter: bv-x.cpp becomes
        // BV_BENCH_DIR/bv-x, since chopped(4) drops ".cpp". Sorting by name keeps the row order
        // stable.
        for (const QString& name : bench.entryList({QStringLiteral("bv-*.cpp")}, QDir::Files, QDir::Name))
            found.append({QStringLiteral(BV_BENCH_DIR "/") + name.chopped(4)});
        return found;
    }

    // Runs command in its own process group, so that whatever it starts goes with it on a timeout.
    static Run run(QStringList command, const QString& argument, const QString& folder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME points at the temporary folder and the XDG and signing variables are removed. That
        // way anything the program writes on its own lands in the folder that the test checks
        // afterwards.
        environment.insert(QStringLiteral("HOME"), folder);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "BV_SIGNING_DIR"})
            environment.remove(QString::fromLatin1(name));
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessEnvironment(environment);
        // In the child, setpgid(0, 0) makes its pid the group id, so killing the negated pid
        // reaches every process it started.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        const QString program = command.takeFirst();
        // The argument goes after any script path, so {"python3", script} runs as "python3 script
        // --help".
        process.start(program, command << argument);
        if (!process.waitForFinished(30000)) {
            ::kill(-pid_t(process.processId()), SIGKILL);
            process.waitForFinished();
            return {};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

private Q_SLOTS:
    void answersHelpAndRefusesUnknownOptions_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("argument");
        for (const QStringList& command : commands()) {
            // Rows are named after the file name of the last list item, which is the script or
            // program, not the interpreter.
            const QString name = command.last().section(QLatin1Char('/'), -1);
            QTest::addRow("%s --help", qPrintable(name)) << command << QStringLiteral("--help");
            QTest::addRow("%s unknown", qPrintable(name)) << command << QStringLiteral("--no-such-option");
        }
    }
    void answersHelpAndRefusesUnknownOptions() {
        QFETCH(QStringList, command);
        QFETCH(QString, argument);
        const QString name = command.last().section(QLatin1Char('/'), -1);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const Run result = run(command, argument, folder.path());
        if (argument == QLatin1String("--help")) {
            QCOMPARE(result.exitCode, 0);
            // The failure message shows both outputs, so a usage text printed to standard error is
            // visible.
            QVERIFY2(result.out.contains(name), qPrintable(result.out + result.err));
        } else {
            // An unknown option must exit with 2, name the option on standard error and print
            // nothing on standard output.
            QCOMPARE(result.exitCode, 2);
            QVERIFY2(result.err.contains(argument), qPrintable(result.err));
            QVERIFY2(result.out.isEmpty(), qPrintable(result.out));
        }
        // Nothing made where it ran, nor in its home.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

BV_TEST_MAIN(CommandLinesTest)
#include "tst_CommandLines.moc"
