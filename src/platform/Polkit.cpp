/*
 * Calls polkit's CheckAuthorization synchronously over the system bus. The subject is marshalled
 * by hand as a unix-process struct whose details map carries pid, start time and uid. The call
 * blocks for up to timeoutMs, and the (bba{ss}) reply is unpacked into a PolkitAuthorization.
 * Every failure, from an unreachable bus to an error reply or an unexpected signature, returns a
 * result with answered false and an errorMessage.
 */
#include "Polkit.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariantMap>

namespace {

using StringMap = QMap<QString, QString>;

// The subject, (sa{sv}): its kind and its details.
QDBusArgument subjectArgument(const PolkitSubject& subject) {
    QDBusArgument argument;
    argument.beginStructure();
    argument << QStringLiteral("unix-process");
    argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    // Each value is wrapped in a QDBusVariant so that the map marshals as a{sv}, with the variant
    // carrying the typed value.
    const auto entry = [&](const QString& key, const QVariant& value) {
        argument.beginMapEntry();
        argument << key << QDBusVariant(value);
        argument.endMapEntry();
    };
    // These widths fix each variant's D-Bus type: u for pid, t for start-time and i for uid.
    entry(QStringLiteral("pid"), QVariant::fromValue(quint32(subject.pid)));
    entry(QStringLiteral("start-time"), QVariant::fromValue(quint64(subject.startTime)));
    entry(QStringLiteral("uid"), QVariant::fromValue(qint32(subject.uid)));
    argument.endMap();
    argument.endStructure();
    return argument;
}

} // namespace

PolkitAuthorization Polkit::checkAuthorization(const PolkitSubject& subject, const QString& actionId,
                                               const QMap<QString, QString>& details, quint32 flags,
                                               int timeoutMs) {
    // Registers the a{ss} map type with Qt D-Bus once, through the static's thread-safe
    // initialisation. This lets the details be marshalled and the reply's map be read.
    static const QMetaType registered = qDBusRegisterMetaType<StringMap>();
    Q_UNUSED(registered);

    PolkitAuthorization result;
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        result.errorMessage =
            QStringLiteral("The system bus cannot be reached: %1").arg(bus.lastError().message());
        return result;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CheckAuthorization"));
    // The arguments follow CheckAuthorization's order: subject, action id, details, flags, and an
    // empty cancellation id.
    call << QVariant::fromValue(subjectArgument(subject)) << actionId << QVariant::fromValue(details)
         << flags << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Timeouts and error replies land here. The readable message is preferred, and the error
        // name is used only when the message is empty.
        result.errorMessage = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return result;
    }
    // The reply must be exactly one (bba{ss}) struct before it is read, so an answer of any other
    // shape is reported rather than misread.
    if (reply.signature() != QLatin1String("(bba{ss})") || reply.arguments().size() != 1) {
        result.errorMessage = QStringLiteral("The authority answered with %1.").arg(reply.signature());
        return result;
    }
    const QDBusArgument answer = reply.arguments().constFirst().value<QDBusArgument>();
    answer.beginStructure();
    answer >> result.isAuthorized >> result.isChallenge >> result.details;
    answer.endStructure();
    // This is set only after the struct has been read, so answered true with isAuthorized false
    // means a refusal, not a failure.
    result.answered = true;
    return result;
}
