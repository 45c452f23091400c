#pragma once

#include <QMap>
#include <QString>

#include <sys/types.h>

// The process an authorization is asked for, as polkit names a "unix-process" subject.
struct PolkitSubject {
    pid_t pid = 0;
    quint64 startTime = 0;
    uid_t uid = uid_t(-1);
};

struct PolkitAuthorization {
    // Whether the authority answered at all; errorMessage says why not.
    bool answered = false;
    bool isAuthorized = false;
    bool isChallenge = false;
    QMap<QString, QString> details;
    QString errorMessage;
};

// The client of polkit's authority (org.freedesktop.PolicyKit1) on the system bus, which a D-Bus client
// finds through DBUS_SYSTEM_BUS_ADDRESS when that is set.
class Polkit {
public:
    static constexpr quint32 allowUserInteraction = 0x1;

    // CheckAuthorization for the subject and action, waiting for the answer (the authority may ask an
    // administrator for a password first). The details are shown with the question and fill the action
    // message's $(key) places ("polkit.message" replaces that message); only a root caller may pass them.
    // Safe from any thread.
    static PolkitAuthorization checkAuthorization(const PolkitSubject& subject, const QString& actionId,
                                                  const QMap<QString, QString>& details, quint32 flags,
                                                  int timeoutMs);

    static inline const QString service = QStringLiteral("org.freedesktop.PolicyKit1");
    static inline const QString path = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
    static inline const QString interface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
};
