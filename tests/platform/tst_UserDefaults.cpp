#include "TestSupport.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QTimeZone>

class UserDefaultsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& relative) const { return m_dir.path() + '/' + relative; }

private Q_SLOTS:
    void init() { QFile::remove(path("domain.plist")); }

    void typesStayApart_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::newRow("true") << QVariant(true) << int(QMetaType::Bool);
        QTest::newRow("false") << QVariant(false) << int(QMetaType::Bool);
        QTest::newRow("integer 1 is no Boolean") << QVariant(1) << int(QMetaType::LongLong);
        QTest::newRow("integer 0") << QVariant(qint64(0)) << int(QMetaType::LongLong);
        QTest::newRow("large integer") << QVariant(qint64(1) << 40) << int(QMetaType::LongLong);
        QTest::newRow("double") << QVariant(1.5) << int(QMetaType::Double);
        QTest::newRow("string true is no Boolean") << QVariant(QString("true")) << int(QMetaType::QString);
        QTest::newRow("numeric string") << QVariant(QString("42")) << int(QMetaType::QString);
        QTest::newRow("empty string") << QVariant(QString("")) << int(QMetaType::QString);
        QTest::newRow("data") << QVariant(QByteArray("\x00\x01bookmark", 10)) << int(QMetaType::QByteArray);
        QTest::newRow("empty data") << QVariant(QByteArray()) << int(QMetaType::QByteArray);
        QTest::newRow("array") << QVariant(QVariantList{QString("/a"), true, qint64(3), QByteArray("x")})
                               << int(QMetaType::QVariantList);
        QTest::newRow("dictionary") << QVariant(QVariantMap{{"inner", QVariantList{1.25}}})
                                    << int(QMetaType::QVariantMap);
        QTest::newRow("date") << QVariant(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()))
                              << int(QMetaType::QDateTime);
    }
    void typesStayApart() {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QVERIFY(UserDefaults("domain", path("domain.plist")).setValue("key", value));
        // A fresh object reads the file, not a cache.
        const QVariant read = UserDefaults("domain", path("domain.plist")).value("key");
        QCOMPARE(read.typeId(), type);
        if (type == QMetaType::LongLong)
            QCOMPARE(read.toLongLong(), value.toLongLong());
        else if (type == QMetaType::QVariantList)
            QCOMPARE(read.toList().size(), value.toList().size());
        else
            QCOMPARE(read, value);
    }

    void stringListBecomesAnArrayOfStrings() {
        UserDefaults defaults("domain", path("domain.plist"));
        QVERIFY(defaults.setValue("settings.excludedLeftoverPaths", QStringList{"/b", "/a"}));
        QCOMPARE(defaults.value("settings.excludedLeftoverPaths").toStringList(), (QStringList{"/b", "/a"}));
        QCOMPARE(defaults.value("settings.excludedLeftoverPaths").toList().first().typeId(),
                 int(QMetaType::QString));
    }

    void fileIsNamedAfterTheDomainInTheConfigFolder() {
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 "/com.brivane.Virur.plist";
        QVERIFY(expected.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        UserDefaults defaults("com.brivane.Virur");
        QCOMPARE(defaults.filePath(), expected);
        QVERIFY(defaults.setValue("settings.showSystemApps", true));
        const auto root = PropertyList::readFile(expected);
        QVERIFY(root);
        QCOMPARE(root->toMap().value("settings.showSystemApps"), QVariant(true));
        QVERIFY(QFile::remove(expected));
    }

    void objectsOfOneDomainKeepEachOthersWrites() {
        UserDefaults first("domain", path("domain.plist"));
        UserDefaults second("domain", path("domain.plist"));
        QVERIFY(first.setValue("a", 1));
        QVERIFY(second.setValue("b", QString("two")));
        QVERIFY(first.setValue("c", false));
        QCOMPARE(second.dictionaryRepresentation().keys(), (QStringList{"a", "b", "c"}));
        QVERIFY(second.removeValue("a"));
        QVERIFY(!first.contains("a"));
        QVERIFY(first.contains("c"));
        QCOMPARE(first.value("missing"), QVariant());
        QVERIFY(first.setValue("b", QVariant()));
        QVERIFY(!second.contains("b"));
    }

    void corruptOrForeignFilesReadAsEmpty_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage") << QByteArray("not a property list at all");
        QTest::newRow("truncated binary")
            << PropertyList::writeBinary(QVariantMap{{"k", QString("v")}}).left(20);
        QTest::newRow("array root") << PropertyList::writeBinary(QVariantList{QString("k")});
        QTest::newRow("empty file") << QByteArray();
    }
    void corruptOrForeignFilesReadAsEmpty() {
        QFETCH(QByteArray, bytes);
        testsupport::writeFile(path("domain.plist"), bytes);
        UserDefaults defaults("domain", path("domain.plist"));
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
        QCOMPARE(defaults.value("k"), QVariant());
        QVERIFY(defaults.setValue("k", true));
        QCOMPARE(UserDefaults("domain", path("domain.plist")).dictionaryRepresentation(),
                 (QVariantMap{{"k", true}}));
    }

    // What is not a store reads as empty and is replaced by the next write, never written through: a
    // link to a FIFO or a folder is replaced itself. A link to a file still writes to that file.
    void whatIsNotAStoreIsReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a FIFO") << "link to fifo";
        QTest::newRow("link to a folder") << "link to folder";
        QTest::newRow("link to a file") << "link to file";
    }
    void whatIsNotAStoreIsReplaced() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString store = dir.filePath("domain.plist");
        const QString target = dir.filePath("target");
        if (kind.endsWith("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(kind == "fifo" ? store : target).constData(), 0644), 0);
        if (kind == "link to folder")
            testsupport::makeFolder(target);
        if (kind == "link to file")
            testsupport::writeFile(target, PropertyList::writeBinary(QVariantMap{{"old", 1}}));
        if (kind.startsWith("link"))
            QVERIFY(QFile::link(target, store));

        UserDefaults defaults("domain", store);
        const QVariantMap before = defaults.dictionaryRepresentation();
        QVERIFY(defaults.setValue("k", true));
        const QVariantMap written = UserDefaults("domain", store).dictionaryRepresentation();
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(store).constData(), &st), 0);
        if (kind == "link to file") {
            QCOMPARE(before, (QVariantMap{{"old", qint64(1)}}));
            QCOMPARE(written, (QVariantMap{{"old", qint64(1)}, {"k", true}}));
            QVERIFY(S_ISLNK(st.st_mode));
            return;
        }
        QVERIFY(before.isEmpty());
        QCOMPARE(written, (QVariantMap{{"k", true}}));
        QVERIFY(S_ISREG(st.st_mode));
        if (kind == "link to fifo") {
            QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        }
        if (kind == "link to folder")
            QVERIFY(QDir(target).isEmpty());
    }

    void failedWritesChangeNothing() {
        UserDefaults defaults("domain", path("domain.plist"));
        QVERIFY(defaults.setValue("kept", QString("yes")));
        const QByteArray before = [&] {
            QFile file(path("domain.plist"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // A URL has no property-list form.
        QVERIFY(!defaults.setValue("url", QUrl("file:///x")));
        QFile file(path("domain.plist"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"domain.plist"});

        testsupport::writeFile(path("blocker"), "a file where a folder should be");
        UserDefaults unwritable("domain", path("blocker/domain.plist"));
        QVERIFY(!unwritable.setValue("k", true));
        QCOMPARE(unwritable.value("k"), QVariant());
    }
};

BV_TEST_MAIN(UserDefaultsTest)
#include "tst_UserDefaults.moc"
