/*
 * A fake polkit authority for tests. The constructor writes a bus configuration into the temporary
 * folder, starts dbus-daemon on it, reads the address the daemon prints, and registers
 * FakePolkitAuthority as the PolicyKit1 authority object on a named connection, with the authority
 * moved onto m_thread. handleMessage decodes each CheckAuthorization call into a Check, builds its
 * message, records it and replies with the next queued answer or the default. The setters and
 * checks() touch the authority's fields only under its mutex, because calls are handled on the
 * other thread. m_address stays empty unless every start-up step succeeds.
 */
#include "FakePolkit.h"

#include "platform/CodeSigning.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <csignal>
#include <mutex>

#include <sys/prctl.h>

class FakePolkitAuthority : public QDBusVirtualObject {
public:
    // Any other member or signature returns false, so this object does not answer it.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("CheckAuthorization") ||
            message.signature() != QLatin1String("(sa{sv})sa{ss}us"))
            return false;
        FakePolkit::Check check;
        const QDBusArgument subject = message.arguments().at(0).value<QDBusArgument>();
        subject.beginStructure();
        subject >> check.subjectKind;
        subject.beginMap();
        while (!subject.atEnd()) {
            QString key;
            QDBusVariant value;
            subject.beginMapEntry();
            subject >> key >> value;
            subject.endMapEntry();
            const QVariant variant = value.variant();
            // A key is taken only when its variant has the expected type; otherwise that Check
            // field keeps -1.
            if (key == QLatin1String("pid") && variant.typeId() == QMetaType::UInt)
                check.pid = variant.toUInt();
            else if (key == QLatin1String("start-time") && variant.typeId() == QMetaType::ULongLong)
                check.startTime = qint64(variant.toULongLong());
            else if (key == QLatin1String("uid") && variant.typeId() == QMetaType::Int)
                check.uid = variant.toInt();
        }
        subject.endMap();
        subject.endStructure();
        check.actionId = message.arguments().at(1).toString();
        message.arguments().at(2).value<QDBusArgument>() >> check.details;
        check.flags = message.arguments().at(3).toUInt();
        // Read from /proc while the question is being handled, so a test can compare it with the
        // start-time the caller sent; it stays -1 if the lookup fails.
        if (const auto start = CodeSigning::processStartTime(pid_t(check.pid)))
            check.processStartTime = qint64(*start);

        bool authorized = false;
        {
            const std::lock_guard lock(mutex);
            // A per-call "polkit.message" detail wins over the policy's message for the action;
            // with neither, the text is empty.
            QString text = check.details.value(QStringLiteral("polkit.message"), messages.value(check.actionId));
            static const QRegularExpression variable(QStringLiteral("\\$\\(([^)]*)\\)"));
            // Each search restarts where the last replacement began, so replaced text is scanned
            // again. For example, "Run $(program)" with detail program="ls" becomes "Run ls"; a
            // key with no detail is replaced by an empty string.
            for (QRegularExpressionMatch match = variable.match(text); match.hasMatch();
                 match = variable.match(text, match.capturedStart())) {
                text.replace(match.capturedStart(), match.capturedLength(), check.details.value(match.captured(1)));
            }
            check.message = text;
            checks.append(check);
            // Queued answers are used up first, one per question, before the default applies.
            authorized = nextAnswers.isEmpty() ? this->authorized : nextAnswers.takeFirst();
        }
        // The reply structure holds authorized, a false challenge flag and an empty details map.
        QDBusArgument result;
        result.beginStructure();
        result << authorized << false << QMap<QString, QString>();
        result.endStructure();
        connection.send(message.createReply(QVariantList{QVariant::fromValue(result)}));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    mutable std::mutex mutex;
    bool authorized = true;
    QList<bool> nextAnswers;
    // Action id to its message.
    QMap<QString, QString> messages;
    QList<FakePolkit::Check> checks;
};

FakePolkit::FakePolkit()
    : m_authority(std::make_unique<FakePolkitAuthority>()) {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Any user may connect (tests drop to "nobody"), and anyone may own any name.
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow user=\"*\"/>\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
            .arg(m_dir.filePath(QStringLiteral("bus")))
            .toUtf8());
    file.close();
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // Gone with the test, even when the test crashes.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000))
        return;
    // With --print-address the daemon's first output line is the bus address.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000))
            return;
    }
    const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();

    // The thread must be running before the authority moves to it, so incoming calls are handled
    // there while the test's main thread blocks.
    m_thread.start();
    m_authority->moveToThread(&m_thread);
    // The connection name includes the temporary folder, so each FakePolkit gets a connection of
    // its own.
    m_connectionName = QStringLiteral("fake-polkit-") + m_dir.path();
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    // On any failure the constructor returns with m_address empty, so isRunning() is false;
    // m_connectionName is already set, so the destructor still disconnects.
    if (!bus.isConnected() || !bus.registerService(QStringLiteral("org.freedesktop.PolicyKit1")) ||
        !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                   m_authority.get()))
        return;
    m_address = address;
}

// The bus connection is closed before the thread stops and the daemon is killed.
FakePolkit::~FakePolkit() {
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    m_thread.wait();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QProcessEnvironment FakePolkit::environment(QProcessEnvironment base) const {
    base.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    return base;
}

void FakePolkit::setAuthorized(bool authorized) {
    const std::lock_guard lock(m_authority->mutex);
    m_authority->authorized = authorized;
}

// A message element with no attributes is stored under the most recent action id; one before any
// action goes under an empty key. An unreadable file leaves the map empty, clearing earlier
// messages.
void FakePolkit::setPolicy(const QString& path) {
    QFile file(path);
    QMap<QString, QString> messages;
    if (file.open(QIODevice::ReadOnly)) {
        QXmlStreamReader reader(&file);
        QString action;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("action"))
                action = reader.attributes().value(QStringLiteral("id")).toString();
            else if (reader.name() == QLatin1String("message") && reader.attributes().isEmpty())
                messages.insert(action, reader.readElementText());
        }
    }
    const std::lock_guard lock(m_authority->mutex);
    m_authority->messages = messages;
}

void FakePolkit::setNextAnswers(const QList<bool>& answers) {
    const std::lock_guard lock(m_authority->mutex);
    m_authority->nextAnswers = answers;
}

QList<FakePolkit::Check> FakePolkit::checks() const {
    const std::lock_guard lock(m_authority->mutex);
    return m_authority->checks;
}

// Queued answers are dropped too, so the next question gets the setAuthorized answer.
void FakePolkit::clearChecks() {
    const std::lock_guard lock(m_authority->mutex);
    m_authority->checks.clear();
    m_authority->nextAnswers.clear();
}
