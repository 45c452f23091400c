/*
 * Tests Registration, a program with its arguments taken from a launch-agent map or a manifest
 * JSON, and readRegistrationFile, which reads one such file from disk. A table of shell, env and
 * open command lines checks which executable runs() reports as finally started. Further slots
 * check how ofLaunchAgent picks the program, how ofManifest handles comments and rejects malformed
 * text, and which files the reader refuses or reports by device and inode.
 */
#include "TestSupport.h"

#include "model/Registration.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

// m_dir holds the files of the reading test and is removed with the test object.
class RegistrationTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // What runs is what a shell, env or open is told to start, not the launcher itself.
    void whatRuns_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("runs");
        const QString tool = "/Applications/Cool Tool.app/Contents/MacOS/tool";
        QTest::newRow("plain") << tool << QStringList{"--flag"} << tool;
        // A blank program with no arguments runs nothing: a null string.
        QTest::newRow("nothing") << " " << QStringList{} << QString();
        // The script is split as a shell would: single quotes keep the spaced path one word, and
        // the arguments after it are dropped.
        QTest::newRow("sh -c, quoted") << "/bin/sh" << QStringList{"-c", "'" + tool + "' --update"} << tool;
        // "-lc" counts as -c, and the double-quoted path with an escaped space unquotes to the
        // spaced path.
        QTest::newRow("bash -lc, double quotes and escapes")
            << "/bin/bash" << QStringList{"-lc", "\"/Applications/Cool\\ Tool.app/Contents/MacOS/tool\" -x"}
            << "/Applications/Cool Tool.app/Contents/MacOS/tool";
        // Words without a slash, such as sleep and exec, and the assignment FOO=1 are passed over;
        // the first path, /opt/x/run, wins over /bin/false after &&.
        QTest::newRow("zsh -c, after assignments and a command without a path")
            << "/bin/zsh" << QStringList{"-c", "sleep 5; FOO=1 exec /opt/x/run --now && /bin/false"}
            << "/opt/x/run";
        // A script that starts open is followed through open to its target.
        QTest::newRow("sh -c, a shell that starts open")
            << "/bin/sh" << QStringList{"-c", "/usr/bin/open -g /Applications/Tool.app"}
            << "/Applications/Tool.app";
        // With no path in the script, the shell itself is reported.
        QTest::newRow("sh -c naming no path") << "/bin/sh" << QStringList{"-c", "sleep 5"} << "/bin/sh";
        // A shell given a script file instead of -c runs that file.
        QTest::newRow("bash script") << "/bin/bash" << QStringList{"-e", "/opt/tool/run.sh"}
                                     << "/opt/tool/run.sh";
        QTest::newRow("open -g") << "/usr/bin/open" << QStringList{"-g", "/Applications/Tool.app"}
                                 << "/Applications/Tool.app";
        // -a wins over the file operand /f, and /tmp/log, the value of --stdout, is not taken for
        // the application.
        QTest::newRow("open -a wins")
            << "/usr/bin/open" << QStringList{"--stdout", "/tmp/log", "-a", "/Applications/A.app", "/f"}
            << "/Applications/A.app";
        // Everything after --args belongs to the application, and -b gives a bundle identifier
        // rather than a path, so open itself is reported.
        QTest::newRow("open, arguments of the application")
            << "/usr/bin/open" << QStringList{"-b", "com.x", "--args", "/etc/passwd"} << "/usr/bin/open";
        // env's option -i and the assignment A=b are skipped to reach the program.
        QTest::newRow("env") << "/usr/bin/env" << QStringList{"-i", "A=b", "/opt/t/bin/t", "x"}
                             << "/opt/t/bin/t";
        // The nesting goes deeper than the walk follows, so it stops at a shell and never reaches
        // /x.
        QTest::newRow("shells within shells, bounded")
            << "/bin/sh"
            << QStringList{"-c", "/bin/sh -c '/bin/sh -c \"/bin/sh -c \\\"/bin/sh -c /bin/sh -c /x\\\"\"'"}
            << "/bin/sh";
    }
    void whatRuns() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, runs);
        QCOMPARE((Registration{program, arguments, {}}.runs()), runs);
    }

    // A launch agent's program is "Program", else the first of "ProgramArguments", which otherwise only
    // names the program to itself.
    void launchAgentProgram() {
        // Dereferences the optional, so each map passed here must yield a registration.
        const auto agent = [](const QVariantMap& map) { return *Registration::ofLaunchAgent(map); };
        // With both keys, Program is the program and the first element of ProgramArguments, "sh",
        // is dropped as the name the program gets for itself.
        const Registration both = agent({{"Label", "l"},
                                         {"Program", "/bin/sh"},
                                         {"ProgramArguments", QVariantList{"sh", "-c", "/opt/x"}}});
        QCOMPARE(both.program, "/bin/sh");
        QCOMPARE(both.arguments, (QStringList{"-c", "/opt/x"}));
        QCOMPARE(both.runs(), "/opt/x");
        // Without Program, "/opt/y" becomes the program and the non-string 3 leaves a null string
        // in the arguments.
        QCOMPARE(agent({{"ProgramArguments", QVariantList{"/opt/y", 3}}}).arguments, QStringList{QString()});
        // A map with neither key still yields a registration, one that runs nothing.
        QCOMPARE(agent({{"Label", "only"}}).runs(), QString());
        // A value that is not a map is refused.
        QVERIFY(!Registration::ofLaunchAgent(QVariantList{"/opt/x"}));
    }

    // Browsers take comments outside strings; a comment marker inside a string is text.
    void manifestComments_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path"); // "-" when it is no manifest
        QTest::newRow("line comment first") << QByteArray("// Copyright\n{\"path\": \"/a\"}") << "/a";
        QTest::newRow("block comments") << QByteArray("/* a\n*/{\"path\"/**/: \"/b\" /* c */}") << "/b";
        QTest::newRow("markers inside strings")
            << QByteArray("{\"path\": \"/c//d/*e*/\", \"name\": \"q\\\"//\"}") << "/c//d/*e*/";
        QTest::newRow("comment at the end without a line break")
            << QByteArray("{\"path\": \"/f\"} // x") << "/f";
        // An unclosed block comment, a comment between two digits, an open string and a trailing
        // escape each leave invalid text, so no manifest results; removing the comment does not
        // join 1 and 2 into 12.
        QTest::newRow("block comment left open") << QByteArray("{\"path\": \"/g\"} /* x") << "-";
        QTest::newRow("comment splitting a number") << QByteArray("{\"path\": \"/h\", \"n\": 1/**/2}") << "-";
        QTest::newRow("string left open") << QByteArray("{\"path\": \"/i") << "-";
        QTest::newRow("escape at the very end") << QByteArray("{\"path\": \"\\") << "-";
        // A top-level array, valid once its comment is stripped, is no manifest.
        QTest::newRow("array") << QByteArray("// c\n[\"/j\"]") << "-";
    }
    void manifestComments() {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        const std::optional<Registration> manifest = Registration::ofManifest(json);
        // The manifest's program is its "path" value.
        QCOMPARE(manifest ? manifest->program : QStringLiteral("-"), path);
    }

    // The file is opened once and what the caller learns of it is the descriptor's file; nothing that
    // is not a regular file reached through no link is read.
    void readsOnlyTheRegularFileItOpened() {
        const QString folder = m_dir.filePath("LaunchAgents");
        const QString agent = folder + "/a.plist";
        testsupport::writeFile(agent, PropertyList::writeBinary(QVariantMap{{"Program", "/opt/a"}}));
        // This stat is compared with the device and inode the read reports.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(agent).constData(), &st), 0);
        const std::optional<RegistrationFile> read =
            readRegistrationFile(agent, RegistrationKind::launchAgent);
        QVERIFY(read && read->registration);
        QCOMPARE(read->registration->program, "/opt/a");
        QCOMPARE(read->device, st.st_dev);
        QCOMPARE(read->inode, st.st_ino);

        // Read as a manifest, the same bytes are no registration, but the file was read.
        const std::optional<RegistrationFile> asManifest =
            readRegistrationFile(agent, RegistrationKind::manifest);
        // The file was opened and read, so a result exists, only without a registration; a refused
        // file instead gives no result at all.
        QVERIFY(asManifest && !asManifest->registration);
        QCOMPARE(asManifest->inode, st.st_ino);

        // The filler alone is maximumRegistrationFileSize bytes, so the file is over the limit; it
        // still gives a result, but no registration.
        const QString big = folder + "/big.json";
        testsupport::writeFile(big, "{\"path\": \"/opt/a\", \"x\": \"" +
                                        QByteArray(int(maximumRegistrationFileSize), 'x') + "\"}");
        const std::optional<RegistrationFile> oversized =
            readRegistrationFile(big, RegistrationKind::manifest);
        QVERIFY(oversized && !oversized->registration);

        // Each path below is refused outright: a link to the file, a path through a linked folder,
        // a fifo, a folder, a missing file and a device file.
        QVERIFY(QFile::link(agent, folder + "/link.plist"));
        QVERIFY(QFile::link(folder, m_dir.filePath("Linked")));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "/fifo.plist").constData(), 0644), 0);
        testsupport::makeFolder(folder + "/folder.plist");
        for (const QString& refused :
             QStringList{folder + "/link.plist", m_dir.filePath("Linked/a.plist"), folder + "/fifo.plist",
                         folder + "/folder.plist", folder + "/none.plist", QStringLiteral("/dev/zero")})
            QVERIFY2(!readRegistrationFile(refused, RegistrationKind::launchAgent), qPrintable(refused));
    }
};

BV_TEST_MAIN(RegistrationTest)
#include "tst_Registration.moc"
