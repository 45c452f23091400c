#include "TestSupport.h"

#include "TestSigning.h"
#include "platform/CodeSigning.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// The DER of every certificate in a PEM text, in order.
QList<QByteArray> derOfPem(const QByteArray& pem) {
    QList<QByteArray> list;
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(certificate, &der);
        list.append(QByteArray(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
        X509_free(certificate);
    }
    BIO_free(bio);
    return list;
}

QList<QByteArray> derOfFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? derOfPem(file.readAll()) : QList<QByteArray>();
}

} // namespace

class CodeSigningTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    testsigning::Identity m_alpha;
    testsigning::Identity m_authority;
    testsigning::Identity m_leaf;
    int m_counter = 0;

    QString freshExecutable() {
        const QString path = m_dir.filePath(QStringLiteral("exe%1").arg(++m_counter));
        testsigning::copyExecutable(QStringLiteral("/bin/sleep"), path);
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        const auto alpha = testsigning::makeIdentity(m_dir.path(), QStringLiteral("Alpha"));
        const auto authority = testsigning::makeIdentity(m_dir.path(), QStringLiteral("Authority"));
        QVERIFY(alpha && authority);
        const auto leaf = testsigning::makeIdentity(m_dir.path(), QStringLiteral("Leaf"), authority);
        QVERIFY(leaf);
        m_alpha = *alpha;
        m_authority = *authority;
        m_leaf = *leaf;
    }

    void signedExecutableListsItsCertificates() {
        const QString exe = freshExecutable();
        QVERIFY(testsigning::signExecutable(exe, m_alpha));
        const auto certificates = CodeSigning::signingCertificates(CodeSigning::staticCodeForExecutable(exe));
        QVERIFY2(certificates.value, qPrintable(certificates.errorMessage));
        QCOMPARE(*certificates.value, derOfFile(m_alpha.certificate));
    }

    void chainIsListedInStoredOrder() {
        const QString exe = freshExecutable();
        QVERIFY(testsigning::signExecutable(exe, m_leaf, m_authority.certificate));
        const auto certificates = CodeSigning::signingCertificates(CodeSigning::staticCodeForExecutable(exe));
        QVERIFY2(certificates.value, qPrintable(certificates.errorMessage));
        QByteArray stored;
        QVERIFY(testsigning::runOpenssl(
            {"pkcs7", "-inform", "DER", "-in", exe + QStringLiteral(".sig"), "-print_certs"}, &stored));
        QCOMPARE(certificates.value->size(), 2);
        QCOMPARE(*certificates.value, derOfPem(stored));
        QVERIFY(certificates.value->contains(derOfFile(m_authority.certificate).value(0)));
        QVERIFY(certificates.value->contains(derOfFile(m_leaf.certificate).value(0)));
    }

    void unsignedExecutableHasNoCertificates() {
        const auto certificates =
            CodeSigning::signingCertificates(CodeSigning::staticCodeForExecutable(freshExecutable()));
        QVERIFY(certificates.value);
        QVERIFY(certificates.value->isEmpty());
    }

    void invalidSignaturesFail_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("executable changed after signing") << "append";
        QTest::newRow("signature of another file") << "other file";
        QTest::newRow("signature is not CMS") << "garbage";
        QTest::newRow("signature carries its own content") << "attached";
    }
    void invalidSignaturesFail() {
        QFETCH(QString, damage);
        const QString exe = freshExecutable();
        const QString signature = exe + QStringLiteral(".sig");
        if (damage == QLatin1String("append")) {
            QVERIFY(testsigning::signExecutable(exe, m_alpha));
            QFile file(exe);
            QVERIFY(file.open(QIODevice::Append));
            file.write("x");
        } else if (damage == QLatin1String("other file")) {
            const QString other = m_dir.filePath(QStringLiteral("other"));
            testsupport::writeFile(other, "not the executable");
            QVERIFY(testsigning::signExecutable(other, m_alpha));
            QVERIFY(QFile::copy(other + QStringLiteral(".sig"), signature));
        } else if (damage == QLatin1String("garbage")) {
            testsupport::writeFile(signature, "0123456789");
        } else {
            QVERIFY(testsigning::runOpenssl({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in",
                                             exe, "-signer", m_alpha.certificate, "-inkey", m_alpha.key,
                                             "-out", signature}));
        }
        const auto certificates = CodeSigning::signingCertificates(CodeSigning::staticCodeForExecutable(exe));
        QVERIFY(!certificates.value);
        QVERIFY(!certificates.errorMessage.isEmpty());
    }

    void certificatesMatch_data() {
        QTest::addColumn<QList<QByteArray>>("first");
        QTest::addColumn<QList<QByteArray>>("second");
        QTest::addColumn<bool>("match");
        const QByteArray a("A"), b("B");
        QTest::newRow("both empty") << QList<QByteArray>() << QList<QByteArray>() << true;
        QTest::newRow("one empty") << QList<QByteArray>{a} << QList<QByteArray>() << false;
        QTest::newRow("equal chains") << QList<QByteArray>{a, b} << QList<QByteArray>{a, b} << true;
        QTest::newRow("other order") << QList<QByteArray>{a, b} << QList<QByteArray>{b, a} << false;
        QTest::newRow("prefix") << QList<QByteArray>{a} << QList<QByteArray>{a, b} << false;
        QTest::newRow("one byte apart")
            << QList<QByteArray>{a} << QList<QByteArray>{QByteArray("A\0", 2)} << false;
    }
    void certificatesMatch() {
        QFETCH(QList<QByteArray>, first);
        QFETCH(QList<QByteArray>, second);
        QFETCH(bool, match);
        QCOMPARE(CodeSigning::certificatesMatch(first, second), match);
    }

    void runningProcessIsCheckedByItsExecutable() {
        const QString exe = freshExecutable();
        QVERIFY(testsigning::signExecutable(exe, m_alpha));
        QProcess process;
        process.start(exe, {QStringLiteral("30")});
        QVERIFY(process.waitForStarted());
        const auto guest = CodeSigning::copyGuestStaticCode(pid_t(process.processId()));
        QVERIFY2(guest.value, qPrintable(guest.errorMessage));
        QCOMPARE(guest.value->signaturePath, exe + QStringLiteral(".sig"));
        const auto certificates = CodeSigning::signingCertificates(*guest.value);
        QVERIFY(certificates.value);
        QCOMPARE(*certificates.value, derOfFile(m_alpha.certificate));

        // A process whose executable is gone from disk cannot be matched with a signature file.
        QVERIFY(QFile::remove(exe));
        QVERIFY(!CodeSigning::copyGuestStaticCode(pid_t(process.processId())).value);
        process.kill();
        process.waitForFinished();
        QVERIFY(!CodeSigning::copyGuestStaticCode(pid_t(process.processId())).value);
    }

    void selfIsThisExecutable() {
        const auto self = CodeSigning::copySelfStaticCode();
        QVERIFY(self.value);
        QCOMPARE(self.value->signaturePath, QCoreApplication::applicationFilePath() + QStringLiteral(".sig"));
    }
};

BV_TEST_MAIN(CodeSigningTest)
#include "tst_CodeSigning.moc"
