#include "SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include <utility>

namespace {

constexpr auto applicationInterface = "org.freedesktop.Application";
constexpr int activationTimeoutMs = 5000;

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

SingleInstance::SingleInstance(const QString& serviceName, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_bus(std::move(bus)) {
    if (!m_bus.isConnected() || !m_bus.interface())
        return;
    new FreedesktopApplicationAdaptor(this);
    if (!m_bus.registerObject(objectPath(serviceName), this, QDBusConnection::ExportAdaptors))
        return;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_role = Role::primary;
        return;
    }
    m_bus.unregisterObject(objectPath(serviceName));
    m_role = reply.isValid() ? Role::secondary : Role::alone;
}

SingleInstance::~SingleInstance() {
    if (m_role != Role::primary)
        return;
    m_bus.unregisterObject(objectPath(m_serviceName));
    m_bus.interface()->unregisterService(m_serviceName);
}

QString SingleInstance::objectPath(const QString& serviceName) {
    return u'/' + QString(serviceName).replace(u'.', u'/').replace(u'-', u'_');
}

bool SingleInstance::activateRunningInstance() const {
    QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, objectPath(m_serviceName),
                                                       QLatin1String(applicationInterface),
                                                       QStringLiteral("Activate"));
    call << platformData();
    return m_bus.call(call, QDBus::Block, activationTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

#include "SingleInstance.moc"
