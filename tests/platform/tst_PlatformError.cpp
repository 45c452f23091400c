/*
 * Table-driven Qt tests check two rules. The first is how isPermissionError judges a domain, a
 * code and a description. The second is how PlatformError::fromFileErrno turns an errno and a file
 * operation into a domain, a code and a message. Each _data slot builds named rows that QtTest
 * feeds one at a time into the slot of the same name without the suffix.
 */
#include "TestSupport.h"

#include "platform/PlatformError.h"

#include <cerrno>

class PlatformErrorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows show that a code counts only within its own domain: code 13 is a permission error
    // under the posix domain but not under the Cocoa one. When the code is not a listed one, the
    // description decides, even in a custom domain with code 0. A description such as "No such
    // file" or "Disk full" does not count.
    void permissionErrors_data() {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("permission");
        const QString posix = PlatformError::posixDomain;
        const QString cocoa = PlatformError::cocoaDomain;
        QTest::newRow("EACCES") << posix << qint64(13) << "" << true;
        QTest::newRow("EPERM") << posix << qint64(1) << "" << true;
        QTest::newRow("ENOENT") << posix << qint64(2) << "No such file" << false;
        QTest::newRow("read no permission") << cocoa << qint64(257) << "" << true;
        QTest::newRow("write no permission") << cocoa << qint64(513) << "" << true;
        QTest::newRow("read-only volume") << cocoa << qint64(642) << "" << true;
        QTest::newRow("cocoa 13 is not posix 13") << cocoa << qint64(13) << "" << false;
        QTest::newRow("other code falls to the text")
            << posix << qint64(5) << "I/O: Permission Denied here" << true;
        QTest::newRow("text in another domain") << "Custom" << qint64(0) << "Operation not permitted" << true;
        QTest::newRow("unrelated text") << "Custom" << qint64(0) << "Disk full" << false;
    }
    void permissionErrors() {
        QFETCH(QString, domain);
        QFETCH(qint64, code);
        QFETCH(QString, description);
        QFETCH(bool, permission);
        // The braces fill the argument from the three columns in domain, code, description order.
        QCOMPARE(isPermissionError({domain, code, description}), permission);
    }

    // Read and write denials map to different Cocoa codes, and EROFS on a write maps to the code
    // that the other table names "read-only volume". An errno with no mapping, such as EBUSY,
    // keeps the posix domain with the errno itself as the code.
    void fileErrnoMapping_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<qint64>("code");
        QTest::newRow("missing") << ENOENT << false << PlatformError::cocoaDomain << qint64(4);
        QTest::newRow("read denied") << EACCES << false << PlatformError::cocoaDomain << qint64(257);
        QTest::newRow("write denied") << EPERM << true << PlatformError::cocoaDomain << qint64(513);
        QTest::newRow("read-only") << EROFS << true << PlatformError::cocoaDomain << qint64(642);
        QTest::newRow("busy") << EBUSY << true << PlatformError::posixDomain << qint64(EBUSY);
    }
    void fileErrnoMapping() {
        QFETCH(int, error);
        QFETCH(bool, write);
        QFETCH(QString, domain);
        QFETCH(qint64, code);
        const PlatformError mapped = PlatformError::fromFileErrno(error, "/tmp/Folder/Item.txt",
                                                                  write ? PlatformError::FileOperation::write
                                                                        : PlatformError::FileOperation::read);
        QCOMPARE(mapped.domain, domain);
        QCOMPARE(mapped.code, code);
        QVERIFY2(mapped.localizedDescription.contains("Item.txt"), qPrintable(mapped.localizedDescription));
    }
};

BV_TEST_MAIN(PlatformErrorTest)
#include "tst_PlatformError.moc"
