#include "TestSupport.h"

#include "platform/UserFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The "Uid" (real, effective, saved, file system) and "Groups" lines of a thread's status.
QByteArray credentials(const QString& status) {
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Uid:") || line.startsWith("Gid:") || line.startsWith("Groups:"))
            lines += line.simplified() + '\n';
    }
    return lines;
}

} // namespace

class UserFileReaderTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

private Q_SLOTS:
    void init() { QVERIFY(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path())); }

    // What is read below a folder, as the unprivileged user: the file itself with its device and inode,
    // or why not. No link is followed anywhere on the way, the file must be a regular one within the
    // limit, and the user's own permissions decide.
    void readsAsTheUser_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("error");
        QTest::newRow("a file the user may read") << "plain" << "Contents/Info.plist" << 0;
        QTest::newRow("a link as the file") << "last link" << "Contents/Info.plist" << ELOOP;
        QTest::newRow("a link on the way") << "middle link" << "Contents/Info.plist" << ELOOP;
        QTest::newRow("a link above the folder") << "folder link" << "Contents/Info.plist" << ELOOP;
        QTest::newRow("..") << "plain" << "Contents/../Contents/Info.plist" << EINVAL;
        QTest::newRow("a FIFO") << "fifo" << "Contents/Info.plist" << int(UserFileReader::notRegular);
        QTest::newRow("over the limit") << "large" << "Contents/Info.plist" << EFBIG;
        QTest::newRow("a file only root may read") << "root only" << "Contents/Info.plist" << EACCES;
        QTest::newRow("a folder only root may search") << "root folder" << "Contents/Info.plist" << EACCES;
    }
    void readsAsTheUser() {
        QFETCH(QString, setup);
        QFETCH(QString, relative);
        QFETCH(int, error);
        if (::geteuid() != 0)
            QSKIP("Taking another user's identity needs root.");
        const QString bundle = path(QStringLiteral("real/App.app"));
        const QString info = bundle + QStringLiteral("/Contents/Info.plist");
        testsupport::writeFile(info, QByteArray(setup == QLatin1String("large") ? 101 : 100, 'i'));
        testsupport::openToEveryone(info);
        QString folder = bundle;
        if (setup == QLatin1String("last link")) {
            testsupport::writeFile(path(QStringLiteral("elsewhere.plist")), "x");
            testsupport::openToEveryone(path(QStringLiteral("elsewhere.plist")));
            QVERIFY(QFile::remove(info) && QFile::link(path(QStringLiteral("elsewhere.plist")), info));
        } else if (setup == QLatin1String("middle link")) {
            QVERIFY(QDir().rename(bundle + QStringLiteral("/Contents"), path(QStringLiteral("real/Contents"))));
            QVERIFY(QFile::link(path(QStringLiteral("real/Contents")), bundle + QStringLiteral("/Contents")));
        } else if (setup == QLatin1String("folder link")) {
            QVERIFY(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("linked"))));
            folder = path(QStringLiteral("linked/App.app"));
        } else if (setup == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(info) && ::mkfifo(QFile::encodeName(info).constData(), 0644) == 0);
        } else if (setup == QLatin1String("root only")) {
            QVERIFY(::chmod(QFile::encodeName(info).constData(), 0600) == 0);
        } else if (setup == QLatin1String("root folder")) {
            QVERIFY(::chmod(QFile::encodeName(bundle + QStringLiteral("/Contents")).constData(), 0700) == 0);
        }
        const std::optional<UserFileReader::Identity> nobody = UserFileReader::identityOf(testsupport::unprivilegedUid());
        QVERIFY(nobody);
        int failure = -100;
        const std::optional<UserFileReader::File> file =
            UserFileReader(*nobody).read(folder, relative, 100, &failure);
        QCOMPARE(failure, error);
        QCOMPARE(file.has_value(), error == 0);
        if (file) {
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(info).constData(), &st) == 0);
            QCOMPARE(file->bytes, QByteArray(100, 'i'));
            QCOMPARE(file->device, st.st_dev);
            QCOMPARE(file->inode, st.st_ino);
        }
    }

    // The user's identity is the reading thread's alone, while it reads and after: glibc's setgroups()
    // would have given every thread of the process the user's groups.
    void identityStaysOnTheReadingThread() {
        if (::geteuid() != 0)
            QSKIP("Taking another user's identity needs root.");
        const std::optional<UserFileReader::Identity> nobody = UserFileReader::identityOf(testsupport::unprivilegedUid());
        QVERIFY(nobody);
        const QString mainThread = QStringLiteral("/proc/self/task/%1/status").arg(::getpid());
        const QByteArray before = credentials(mainThread);
        QVERIFY(before.contains("Uid:"));
        QByteArray reading, othersMeanwhile;
        QVERIFY(UserFileReader(*nobody).runAsUser([&] {
            reading = credentials(QStringLiteral("/proc/thread-self/status"));
            othersMeanwhile = credentials(mainThread);
        }));
        QCOMPARE(othersMeanwhile, before);
        QCOMPARE(credentials(mainThread), before);
        const QByteArray uid = QByteArray::number(testsupport::unprivilegedUid());
        QVERIFY2(reading.contains(QByteArray("Uid: 0 0 0 " + uid + '\n')), reading.constData());
        QByteArray groups = "Groups:";
        for (const gid_t group : nobody->groups)
            groups += ' ' + QByteArray::number(group);
        QVERIFY2(reading.contains(QByteArray(groups + '\n')), reading.constData());
    }
};

BV_TEST_MAIN(UserFileReaderTest)
#include "tst_UserFileReader.moc"
