#include "SingleInstance.h"

#include "platform/SafePath.h"

#include <QByteArrayList>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr auto applicationInterface = "org.freedesktop.Application";
constexpr auto busService = "org.freedesktop.DBus";
constexpr auto busPath = "/org/freedesktop/DBus";
constexpr uint doNotQueue = 4; // DBUS_NAME_FLAG_DO_NOT_QUEUE
constexpr int nameReplyPrimaryOwner = 1, nameReplyAlreadyOwner = 4;

QDBusMessage busCall(const char* method) {
    return QDBusMessage::createMethodCall(QLatin1String(busService), QLatin1String(busPath),
                                          QLatin1String(busService), QLatin1String(method));
}

// The Unix socket of one address entry ("unix:path=…" or "unix:abstract=…", values percent-encoded); none
// for other kinds.
std::optional<QByteArray> socketAddress(const QByteArray& entry) {
    if (!entry.startsWith("unix:"))
        return std::nullopt;
    for (const QByteArray& pair : entry.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = pair.left(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
        if (key == "path")
            return value;
        if (key == "abstract")
            return '\0' + value;
    }
    return std::nullopt;
}

// Connects to the socket and says the greeting of the D-Bus authentication; true once the server
// replies at all, false when it does not within the deadline.
bool greets(const QByteArray& socketName, const QDeadlineTimer& deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketName.isEmpty() || size_t(socketName.size()) >= sizeof(address.sun_path))
        return true;
    std::copy(socketName.begin(), socketName.end(), address.sun_path);
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.isValid())
        return true;
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(socketName.size()) +
                                       (socketName.startsWith('\0') ? 0 : 1));
    const auto wait = [&](short events) {
        pollfd entry{fd.get(), events, 0};
        int ready;
        do
            ready = ::poll(&entry, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        while (ready < 0 && errno == EINTR);
        return ready > 0;
    };
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // Nobody listens: the connection of Qt fails at once too. A full backlog is a server that hangs.
        if (errno == EAGAIN)
            return false;
        if (errno != EINPROGRESS)
            return true;
        if (!wait(POLLOUT))
            return false;
    }
    const QByteArray greeting =
        QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(qulonglong(::getuid())).toHex() + "\r\n";
    if (::send(fd.get(), greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL) != greeting.size())
        return true;
    if (!wait(POLLIN))
        return false;
    char reply[64];
    return ::recv(fd.get(), reply, sizeof(reply), 0) > 0;
}

// The desktop's startup notification, handed on so that the running window may take the focus.
QVariantMap platformData() {
    static constexpr std::pair<const char*, const char*> sources[] = {
        {"DESKTOP_STARTUP_ID", "desktop-startup-id"}, {"XDG_ACTIVATION_TOKEN", "activation-token"}};
    QVariantMap data;
    for (const auto& [variable, key] : sources) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            data.insert(QLatin1String(key), QString::fromUtf8(value));
    }
    return data;
}

} // namespace

class FreedesktopApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit FreedesktopApplicationAdaptor(SingleInstance* instance)
        : QDBusAbstractAdaptor(instance)
        , m_instance(instance) {}

public Q_SLOTS:
    void Activate(const QVariantMap&) { Q_EMIT m_instance->activated(); }
    // The program opens no documents; being asked to is being asked to come forward.
    void Open(const QStringList&, const QVariantMap&) { Q_EMIT m_instance->activated(); }
    // It exports no actions.
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

private:
    SingleInstance* m_instance;
};

SingleInstance::SingleInstance(const QString& serviceName, QObject* parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_bus(QStringLiteral("brivane-no-bus"))
    , m_deadline(budgetMilliseconds) {
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
    if (address.isEmpty() && QFileInfo::exists(runtimeBus))
        address = "unix:path=" + QFile::encodeName(runtimeBus);
    // The bus's own client waits 25 s for every call and Qt makes several: the greeting comes first,
    // with half the budget.
    if (!address.isEmpty() && !busAnswers(address, budgetMilliseconds / 2)) {
        m_aloneReason =
            tr("The session bus did not answer within %1 seconds.").arg(budgetMilliseconds / 2000.0);
        // What else in this process would use the bus (the status item, accessibility) fails at once
        // instead of waiting for it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        return;
    }
    m_bus = QDBusConnection::sessionBus();
    claim();
}

SingleInstance::SingleInstance(const QString& serviceName, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_bus(std::move(bus))
    , m_deadline(budgetMilliseconds) {
    claim();
}

void SingleInstance::claim() {
    if (!m_bus.isConnected())
        return;
    new FreedesktopApplicationAdaptor(this);
    if (!m_bus.registerObject(objectPath(m_serviceName), this, QDBusConnection::ExportAdaptors))
        return;
    QDBusMessage request = busCall("RequestName");
    request << m_serviceName << doNotQueue;
    const QDBusMessage reply = m_bus.call(request, QDBus::Block, remainingMilliseconds());
    const uint answer = reply.arguments().value(0).toUInt();
    if (reply.type() == QDBusMessage::ReplyMessage &&
        (answer == nameReplyPrimaryOwner || answer == nameReplyAlreadyOwner)) {
        m_role = Role::primary;
        return;
    }
    m_bus.unregisterObject(objectPath(m_serviceName));
    if (reply.type() == QDBusMessage::ReplyMessage) {
        m_role = Role::secondary;
        return;
    }
    m_aloneReason = tr("The session bus did not answer: %1").arg(reply.errorMessage());
}

SingleInstance::~SingleInstance() {
    if (m_role != Role::primary)
        return;
    m_bus.unregisterObject(objectPath(m_serviceName));
    // Not waited for: the bus drops the name with the connection anyway.
    QDBusMessage release = busCall("ReleaseName");
    release << m_serviceName;
    m_bus.send(release);
}

int SingleInstance::remainingMilliseconds() const {
    return int(std::max<qint64>(250, m_deadline.remainingTime()));
}

QString SingleInstance::objectPath(const QString& serviceName) {
    return u'/' + QString(serviceName).replace(u'.', u'/').replace(u'-', u'_');
}

bool SingleInstance::busAnswers(const QByteArray& address, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The client tries the entries in turn and takes the first that connects.
    for (const QByteArray& entry : address.split(';')) {
        const std::optional<QByteArray> socket = socketAddress(entry.trimmed());
        if (!socket)
            return true;
        if (!greets(*socket, deadline))
            return false;
        // A socket nobody listens on is passed over, as the client does.
        if (socket->startsWith('\0') || QFileInfo::exists(QFile::decodeName(*socket)))
            return true;
    }
    return true;
}

std::optional<QString> SingleInstance::activateRunningInstance() const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_serviceName, objectPath(m_serviceName),
                                       QLatin1String(applicationInterface), QStringLiteral("Activate"));
    call << platformData();
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, remainingMilliseconds());
    if (reply.type() == QDBusMessage::ReplyMessage)
        return std::nullopt;
    // Who holds the name, to name it to the user.
    QDBusMessage owner = busCall("GetConnectionUnixProcessID");
    owner << m_serviceName;
    const QDBusMessage pid = m_bus.call(owner, QDBus::Block, 500);
    const QString process = pid.type() == QDBusMessage::ReplyMessage
                                ? tr(" (process %1)").arg(pid.arguments().value(0).toUInt())
                                : QString();
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return tr("Brivane Virur is already running in this session%1, but it did not answer within %2 "
                  "seconds. Quit it, or end that process, and open Brivane Virur again.")
            .arg(process)
            .arg(budgetMilliseconds / 1000);
    return tr("Another program%1 holds the session name “%2” that Brivane Virur runs under (%3). Quit "
              "that program and open Brivane Virur again.")
        .arg(process, m_serviceName, reply.errorMessage());
}

#include "SingleInstance.moc"
