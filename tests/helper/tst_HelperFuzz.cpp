#include "FakePolkit.h"
#include "TestSigning.h"
#include "TestSupport.h"

#include "helper/HelperRemovalFootprint.h"
#include "helper/PrivilegedFileRemovalXPCProtocol.h"
#include "platform/PropertyList.h"
#include "platform/xpc/XpcFrame.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Protocol = PrivilegedFileRemovalXPCProtocol;

namespace {

constexpr quint32 seed = 0xB71A2E5u;

// Everything the peer sends until it hangs up; none when it neither hangs up nor sends within 10 s.
std::optional<QByteArray> readUntilHangUp(int fd) {
    QByteArray received;
    for (;;) {
        pollfd poller{fd, POLLIN, 0};
        if (::poll(&poller, 1, 10000) <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return received;
        received.append(buffer, n);
    }
}

QByteArray validateFrame(qint64 id) {
    return XpcFrame::encode(
        {{"id", id}, {"selector", Protocol::validateConnectionSelector}, {"arguments", QVariantMap()}});
}

// The user name in a reply frame, or none.
std::optional<QString> userNameOf(const QByteArray& frame) {
    if (frame.size() < 5)
        return std::nullopt;
    const std::optional<QVariantMap> reply = XpcFrame::decodeBody(frame.mid(4));
    if (!reply)
        return std::nullopt;
    return reply->value("reply").toMap().value(Protocol::userNameKey).toString();
}

QByteArray mutate(QByteArray bytes, QRandomGenerator& random) {
    const int edits = 1 + int(random.bounded(8));
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
        switch (random.bounded(5)) {
        case 0: // flip a bit
            bytes[at] = char(bytes[at] ^ char(1 << random.bounded(8)));
            break;
        case 1: // replace a byte, often with an edge value
            bytes[at] = char(QList<int>{0, 0x7f, 0x80, 0xff, int(random.bounded(256))}.at(random.bounded(5)));
            break;
        case 2: // drop a run
            bytes.remove(at, qsizetype(random.bounded(16)) + 1);
            break;
        case 3: // repeat a run
            bytes.insert(at, bytes.mid(at, qsizetype(random.bounded(32)) + 1));
            break;
        default: // insert random bytes
            for (int n = int(random.bounded(16)); n >= 0; --n)
                bytes.insert(at, char(random.bounded(256)));
        }
    }
    return bytes;
}

QByteArray withLength(const QByteArray& body) {
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), header.data());
    return header + body;
}

QByteArray fuzzFrame(const QList<QByteArray>& seeds, QRandomGenerator& random) {
    const QByteArray& seedBody = seeds.at(int(random.bounded(quint32(seeds.size()))));
    switch (random.bounded(4)) {
    case 0: { // random bytes behind a fitting length
        QByteArray bytes(qsizetype(random.bounded(64)), Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        return withLength(QByteArrayLiteral("bplist00") + bytes);
    }
    case 1: // a mutated body behind its own length
        return withLength(mutate(seedBody, random));
    default: // a mutated frame, header included
        return mutate(withLength(seedBody), random);
    }
}

} // namespace

// Random and mutated frames against a signed copy of the real helper, whose authority refuses every
// removal, so that no frame can remove anything whatever it says; this test program is the caller.
class HelperFuzzTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    FakePolkit m_polkit;
    QString m_ownSignature;
    QString m_socket;
    std::unique_ptr<QProcess> m_helper;

    // The frames the mutations start from: every request shape the helper reads.
    QList<QByteArray> seedBodies() const {
        AppRemovalFootprint footprint;
        footprint.appBundlePath = m_dir.filePath(QStringLiteral("Fuzz.app"));
        footprint.knownNames = {QStringLiteral("Fuzz")};
        footprint.bundleIdentifiers = {QStringLiteral("com.example.fuzz")};
        footprint.matchTokens = {QStringLiteral("fuzz")};
        const QString item = m_dir.filePath(QStringLiteral("kept/item.txt"));
        const auto removal = [&](const QVariantMap& arguments) {
            return PropertyList::writeBinary(
                QVariantMap{{"id", 2}, {"selector", Protocol::removeItemSelector}, {"arguments", arguments}});
        };
        return {validateFrame(1).mid(4),
                removal(QVariantMap{{Protocol::pathKey, item},
                                    {Protocol::deletionModeRawValueKey, "deleteImmediately"}}),
                removal(QVariantMap{{Protocol::pathKey, item},
                                    {Protocol::deletionModeRawValueKey, "moveToTrash"},
                                    {Protocol::footprintDataKey, footprint.toPropertyList()}}),
                PropertyList::writeBinary(QVariantMap{
                    {"id", 3}, {"selector", "x"}, {"arguments", QVariantList{QVariantMap{{"a", 1.5}}}}}),
                // Footprint data as an XML list with an empty reference, which once ended the helper.
                removal(QVariantMap{{Protocol::pathKey, item},
                                    {Protocol::deletionModeRawValueKey, "moveToTrash"},
                                    {Protocol::footprintDataKey,
                                     QByteArray("<plist version=\"1.0\"><dict><key>appBundlePath</key>"
                                                "<string>&;</string></dict></plist>")}})};
    }

private Q_SLOTS:
    void initTestCase() {
        if (!testsupport::mayRemoveAsRoot())
            QSKIP(
                "Root removes things here only inside the read-only mount namespace, which cannot be made.");
        if (::geteuid() != 0)
            QSKIP("The helper serves only callers whose files are owned by root; fixtures made by another "
                  "user cannot be.");
        QVERIFY(m_polkit.isRunning());
        m_polkit.setAuthorized(false);
        const auto identity = testsigning::makeIdentity(m_dir.path(), QStringLiteral("Fuzz"));
        QVERIFY(identity);
        const QString helper = m_dir.filePath(QStringLiteral("BrivaneDodevHelper"));
        QVERIFY(testsigning::copyExecutable(QStringLiteral(BV_HELPER_PATH), helper));
        QVERIFY(testsigning::signExecutable(helper, *identity));
        const QString self = QCoreApplication::applicationFilePath();
        QVERIFY(testsigning::signExecutable(self, *identity));
        m_ownSignature = self + QStringLiteral(".sig");
        testsupport::writeFile(m_dir.filePath(QStringLiteral("kept/item.txt")), "x");

        m_socket = m_dir.filePath(QStringLiteral("helper.sock"));
        m_helper = std::make_unique<QProcess>();
        testsigning::runInInstallGroup(*m_helper);
        QVERIFY(testsupport::startListening(*m_helper, helper, m_socket, m_polkit.environment()));
    }

    void cleanupTestCase() {
        if (!m_ownSignature.isEmpty())
            QFile::remove(m_ownSignature);
        if (m_helper && m_helper->state() != QProcess::NotRunning) {
            m_helper->kill();
            m_helper->waitForFinished();
        }
    }

    void readingTakesAnyBytes() {
        QRandomGenerator random(seed);
        const QList<QByteArray> seeds = seedBodies();
        // The property-list and footprint readers on their own, as the helper reads a frame's body and
        // a removal's footprint data.
        const QByteArray footprint = seeds[2].mid(seeds[2].indexOf("bplist00", 8));
        for (int i = 0; i < 20000; ++i) {
            const QByteArray body = mutate(seeds.at(int(random.bounded(quint32(seeds.size())))), random);
            XpcFrame::decodeBody(body);
            AppRemovalFootprint::fromPropertyList(mutate(footprint, random));
        }

        // A connection that stays open, so that the helper outlives the connections the frames end.
        const int holder = testsigning::connectAsInstalledApplication(m_socket);
        QVERIFY(holder >= 0);
        QVERIFY(testsupport::awaitReady(holder));
        QVERIFY(::send(holder, validateFrame(1).constData(), size_t(validateFrame(1).size()), MSG_NOSIGNAL) >
                0);
        char header[4];
        QCOMPARE(::recv(holder, header, 4, MSG_WAITALL), ssize_t(4));
        QByteArray first(qsizetype(qFromBigEndian<quint32>(header)), Qt::Uninitialized);
        QCOMPARE(::recv(holder, first.data(), size_t(first.size()), MSG_WAITALL), ssize_t(first.size()));

        // The unreadable footprint data as sent, unmutated: answered, and the helper goes on serving.
        const int hostile = testsigning::connectAsInstalledApplication(m_socket);
        QVERIFY(hostile >= 0);
        QVERIFY(testsupport::awaitReady(hostile));
        const QByteArray hostileFrame = withLength(seeds.last());
        ::send(hostile, hostileFrame.constData(), size_t(hostileFrame.size()), MSG_NOSIGNAL);
        ::shutdown(hostile, SHUT_WR);
        const std::optional<QByteArray> hostileReply = readUntilHangUp(hostile);
        ::close(hostile);
        QVERIFY(hostileReply && !hostileReply->isEmpty());

        // Four callers at once, each with a sequence of its own from the seed.
        std::atomic<int> answered{0};
        std::mutex failureMutex;
        QString failure;
        const auto fuzz = [&](int caller) {
            QRandomGenerator sequence(seed + quint32(caller) + 1);
            for (int i = 0; i < 750; ++i) {
                const QByteArray frame = fuzzFrame(seeds, sequence);
                const int fd = testsigning::connectAsInstalledApplication(m_socket);
                std::optional<QByteArray> received;
                if (fd >= 0) {
                    if (testsupport::awaitReady(fd)) {
                        ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
                        ::shutdown(fd, SHUT_WR); // a frame shorter than its length ends with the connection
                        received = readUntilHangUp(fd);
                    }
                    ::close(fd);
                }
                if (!received) {
                    const std::lock_guard lock(failureMutex);
                    failure =
                        QStringLiteral("no hang-up after frame %1").arg(QString::fromLatin1(frame.toHex()));
                    return;
                }
                answered += received->isEmpty() ? 0 : 1;
            }
        };
        std::vector<std::thread> callers;
        for (int caller = 0; caller < 4; ++caller)
            callers.emplace_back(fuzz, caller);
        for (std::thread& caller : callers)
            caller.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        qInfo("%d of 3000 frames were answered, %d removals reached the authority", answered.load(),
              int(m_polkit.checks().size()));

        // Still serving: the held connection and a new one.
        QVERIFY(::send(holder, validateFrame(7).constData(), size_t(validateFrame(7).size()), MSG_NOSIGNAL) >
                0);
        QCOMPARE(::recv(holder, header, 4, MSG_WAITALL), ssize_t(4));
        QByteArray again(qsizetype(qFromBigEndian<quint32>(header)), Qt::Uninitialized);
        QCOMPARE(::recv(holder, again.data(), size_t(again.size()), MSG_WAITALL), ssize_t(again.size()));
        QCOMPARE(userNameOf(QByteArray(header, 4) + again), std::optional<QString>(QStringLiteral("root")));
        const int fresh = testsigning::connectAsInstalledApplication(m_socket);
        QVERIFY(fresh >= 0);
        QVERIFY(testsupport::awaitReady(fresh));
        ::send(fresh, validateFrame(1).constData(), size_t(validateFrame(1).size()), MSG_NOSIGNAL);
        ::shutdown(fresh, SHUT_WR);
        const std::optional<QByteArray> reply = readUntilHangUp(fresh);
        ::close(fresh);
        QVERIFY(reply);
        QCOMPARE(userNameOf(*reply), std::optional<QString>(QStringLiteral("root")));
        ::close(holder);
        QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("kept/item.txt"))));
    }
};

// In the read-only machine, and as an installed application: with the group, which its connector keeps.
int main(int argc, char** argv) {
    testsupport::enterReadOnlyMachine({QString::fromLocal8Bit(argv[0]).section(QLatin1Char('/'), 0, -2)});
    if (::geteuid() == 0 && !testsigning::actAsInstalledApplication())
        return 1;
    BV_RUN_TEST(HelperFuzzTest)
}
#include "tst_HelperFuzz.moc"
