/*
 * Exercises CodeSigning, which checks detached CMS signatures kept beside an executable under its
 * name plus ".sig"; the identities and signatures come from the testsigning helpers. Certificates
 * are compared, in order, as lists of DER blobs against what openssl reads from the certificate or
 * signature files. initTestCase must run first: it makes Alpha, Authority and a Leaf issued by
 * Authority, which later tests sign with. Further tests cover damaged signatures, processes looked
 * up by pid, descriptor checks on caller files that need root, and code in a process that its
 * signature does not cover.
 */
#include "TestSupport.h"

#include "TestSigning.h"
#include "platform/CodeSigning.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The DER of every certificate in a PEM text, in order.
QList<QByteArray> derOfPem(const QByteArray& pem) {
    QList<QByteArray> list;
    // The BIO reads the PEM text in place, so pem must outlive it, which holds until BIO_free
    // below.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    // PEM_read_bio_X509 returns null at the end of the text or at a block it cannot parse, and the
    // list ends there.
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        unsigned char* der = nullptr;
        // i2d_X509 allocates der and returns the encoding's length; the bytes are copied into the
        // QByteArray before OPENSSL_free releases them.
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
    // A file that cannot be opened gives an empty list, which then fails any comparison with a
    // real chain.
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
    // Numbers each fresh executable so that every test and row works on a file of its own.
    int m_counter = 0;

    // Copies /bin/sleep, so the copy can be started with a duration and stays alive while a test
    // inspects it.
    QString freshExecutable() {
        const QString path = m_dir.filePath(QStringLiteral("exe%1").arg(++m_counter));
        testsigning::copyExecutable(QStringLiteral("/bin/sleep"), path);
        return path;
    }

private Q_SLOTS:
    // Leaf is made with authority as its issuer, which gives chainIsListedInStoredOrder two
    // certificates. A failed QVERIFY returns at once and leaves the members empty.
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

    // Signs with the leaf and adds the authority certificate, then compares against openssl's
    // print of the certificates in the .sig file, so the expected order is the one stored there.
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

    // Without a .sig file there is no error: the result has a value and the value is empty, unlike
    // the damaged cases below.
    void unsignedExecutableHasNoCertificates() {
        const auto certificates =
            CodeSigning::signingCertificates(CodeSigning::staticCodeForExecutable(freshExecutable()));
        QVERIFY(certificates.value);
        QVERIFY(certificates.value->isEmpty());
    }

    // Each row leaves a .sig file that exists but must not verify for the executable.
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
        // Appending one byte after signing changes the content the detached signature covers.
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
            // -nodetach embeds the executable in the CMS; the row expects such a signature to be
            // refused even though the content it carries matches.
            QVERIFY(testsigning::runOpenssl({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in",
                                             exe, "-signer", m_alpha.certificate, "-inkey", m_alpha.key,
                                             "-out", signature}));
        }
        // A failure must come with a message, so both the missing value and a non-empty
        // errorMessage are checked.
        const auto certificates = CodeSigning::signingCertificates(CodeSigning::staticCodeForExecutable(exe));
        QVERIFY(!certificates.value);
        QVERIFY(!certificates.errorMessage.isEmpty());
    }

    // As the rows show, chains match only with the same count, the same order and each blob equal
    // byte for byte.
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
        // The second blob is A followed by a zero byte, so the comparison must count length and
        // not stop at a terminator.
        QTest::newRow("one byte apart")
            << QList<QByteArray>{a} << QList<QByteArray>{QByteArray("A\0", 2)} << false;
    }
    void certificatesMatch() {
        QFETCH(QList<QByteArray>, first);
        QFETCH(QList<QByteArray>, second);
        QFETCH(bool, match);
        QCOMPARE(CodeSigning::certificatesMatch(first, second), match);
    }

    // The sleep copy runs for 30 seconds, long enough to be looked up by pid; the signature path
    // found from the process must be its executable's.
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
        // After the kill and the wait, the pid no longer names the process, so the lookup must
        // fail as well.
        QVERIFY(!CodeSigning::copyGuestStaticCode(pid_t(process.processId())).value);
    }

    // A caller's files, checked on their descriptors before anything is read from them.
    void callerFilesAreCheckedBeforeTheyAreRead_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        // An empty error means the files are left as made, by root and owned by root, so they must
        // read and give Alpha's certificate.
        QTest::newRow("root's files") << ""
                                      << "";
        QTest::newRow("signature is a FIFO") << "fifo"
                                             << "The code signature is not a regular file.";
        QTest::newRow("signature is a link") << "link"
                                             << "The code signature is a symbolic link.";
        // The bounds in these messages, 1 MiB for signatures and 512 MiB for executables, are the
        // values of the two CodeSigning constants used below.
        QTest::newRow("signature over its bound") << "big signature"
                                                  << "The code signature is larger than 1048576 bytes.";
        QTest::newRow("executable over its bound") << "big executable"
                                                   << "The executable is larger than 536870912 bytes.";
        QTest::newRow("signature writable by others")
            << "writable"
            << "The code signature is not owned by root or can be written by other users.";
        QTest::newRow("executable of another user")
            << "owner"
            << "The executable is not owned by root or can be written by other users.";
    }
    void callerFilesAreCheckedBeforeTheyAreRead() {
        QFETCH(QString, change);
        QFETCH(QString, error);
        // Files made by a non-root run are not owned by root, so every row would fail on ownership
        // instead.
        if (::geteuid() != 0)
            QSKIP("Only root can make files owned by root.");
        const QString exe = freshExecutable();
        const QString signature = exe + QStringLiteral(".sig");
        QVERIFY(testsigning::signExecutable(exe, m_alpha));
        const QByteArray nativeSignature = QFile::encodeName(signature);
        if (change == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(signature));
            QCOMPARE(::mkfifo(nativeSignature.constData(), 0644), 0);
        } else if (change == QLatin1String("link")) {
            // The real signature stays under a new name, so being a link is the only reason left
            // for a refusal.
            QVERIFY(QFile::rename(signature, signature + QStringLiteral(".real")));
            QVERIFY(QFile::link(signature + QStringLiteral(".real"), signature));
        } else if (change == QLatin1String("big signature")) {
            // One byte past each bound is the smallest size that must be refused.
            QVERIFY(QFile::resize(signature, CodeSigning::maximumSignatureSize + 1));
        } else if (change == QLatin1String("big executable")) {
            QVERIFY(QFile::resize(exe, CodeSigning::maximumExecutableSize + 1)); // sparse
        } else if (change == QLatin1String("writable")) {
            QCOMPARE(::chmod(nativeSignature.constData(), 0666), 0);
        } else if (change == QLatin1String("owner")) {
            // Only the owner changes and the mode stays, so the refusal comes from the ownership
            // part of the check.
            testsupport::chownTree(exe, testsupport::unprivilegedUid());
        }
        // Built directly rather than through staticCodeForExecutable, with the signature path
        // given as exe plus .sig.
        const auto certificates = CodeSigning::signingCertificates({exe, signature, true});
        // Removed before any check, because a failing QVERIFY returns at once and would leave a
        // large or foreign-owned file behind.
        QFile::remove(exe);
        if (error.isEmpty()) {
            QVERIFY2(certificates.value, qPrintable(certificates.errorMessage));
            QCOMPARE(*certificates.value, derOfFile(m_alpha.certificate));
        } else {
            QVERIFY(!certificates.value);
            QCOMPARE(certificates.errorMessage, error);
        }
    }

    // Code in the process that the signature does not cover: a library of another user's, whether the
    // environment still names it or not, and the loader variables themselves.
    void foreignCodeIsFound_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("found");
        // found is part of the expected reason text; an empty one means foreignCodeIn must return
        // an empty string.
        QTest::newRow("nothing of its own") << "" << false << "";
        QTest::newRow("preloaded library") << "LD_PRELOAD" << false << "runs with LD_PRELOAD set";
        // The library erases LD_PRELOAD from its own environment, so only the process's mappings
        // can give it away, and the reason must name the library file.
        QTest::newRow("preloaded library erased from the environment")
            << "LD_PRELOAD" << true << "runs code from ";
        QTest::newRow("library path") << "LD_LIBRARY_PATH" << false << "runs with LD_LIBRARY_PATH set";
    }
    void foreignCodeIsFound() {
        QFETCH(QString, variable);
        QFETCH(bool, hidden);
        QFETCH(QString, found);
        if (::geteuid() != 0)
            QSKIP("Reading another process's mapped files takes root.");
        // A fresh name per row, owned by the unprivileged user so that the library counts as
        // another user's code.
        const QString library = m_dir.filePath(QStringLiteral("libmine%1.so").arg(++m_counter));
        QVERIFY(QFile::copy(QStringLiteral(BV_PRELOADED_LIBRARY_PATH), library));
        testsupport::chownTree(library, testsupport::unprivilegedUid());
        const QString exe = freshExecutable();

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LD_PRELOAD names the library file itself, while LD_LIBRARY_PATH names the folder that
        // holds it.
        if (variable == QLatin1String("LD_PRELOAD"))
            environment.insert(variable, library);
        else if (!variable.isEmpty())
            environment.insert(variable, m_dir.path());
        // This variable has the preloaded library erase its own name, which the check at the next
        // wait relies on.
        if (hidden)
            environment.insert(QStringLiteral("BV_TEST_HIDE_PRELOAD"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(exe, {QStringLiteral("30")});
        QVERIFY(process.waitForStarted());
        const pid_t pid = pid_t(process.processId());
        // Reads the maps file again on every QTRY retry, because the process may not have loaded
        // anything yet.
        const auto mapped = [&] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libc.so");
        };
        QTRY_VERIFY(mapped()); // the loader has done its work
        const auto named = [&] {
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            return environment.open(QIODevice::ReadOnly) && environment.readAll().contains("LD_PRELOAD=");
        };
        if (hidden)
            QTRY_VERIFY(!named()); // the library has erased its name
        // Taken while the process still runs; after the kill below its /proc entries are gone.
        const QString reason = CodeSigning::foreignCodeIn(pid);
        process.kill();
        process.waitForFinished();
        if (found.isEmpty())
            QCOMPARE(reason, QString());
        else
            QVERIFY2(reason.contains(found), qPrintable(reason));
        // With the variable erased, the library's path in the reason shows that it was found from
        // the mappings.
        if (hidden)
            QVERIFY2(reason.contains(library), qPrintable(reason));
    }

    // The path must be the running test executable's path plus .sig.
    void selfIsThisExecutable() {
        const auto self = CodeSigning::copySelfStaticCode();
        QVERIFY(self.value);
        QCOMPARE(self.value->signaturePath, QCoreApplication::applicationFilePath() + QStringLiteral(".sig"));
    }
};

BV_TEST_MAIN(CodeSigningTest)
#include "tst_CodeSigning.moc"
