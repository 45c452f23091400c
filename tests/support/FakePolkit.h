#pragma once

#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

class FakePolkitAuthority;

// A private D-Bus bus (a dbus-daemon of its own on a socket in a temporary folder) on which a fake
// org.freedesktop.PolicyKit1 authority answers CheckAuthorization as the test sets it and records every
// question. Programs reach it as their system bus through DBUS_SYSTEM_BUS_ADDRESS. The authority runs
// on a thread of its own, so it answers while the test's main thread waits for a process.
class FakePolkit {
public:
    struct Check {
        QString subjectKind;
        qint64 pid = -1;
        qint64 startTime = -1;
        qint64 uid = -1;
        QString actionId;
        quint32 flags = 0;
        // The start time the subject's process had when the question came, from /proc.
        qint64 processStartTime = -1;
        QMap<QString, QString> details;
        // What polkit would show the administrator: the details' "polkit.message", else the action's
        // message from the policy file given to setPolicy, with each $(key) replaced by its detail.
        QString message;
    };

    FakePolkit();
    ~FakePolkit();
    FakePolkit(const FakePolkit&) = delete;
    FakePolkit& operator=(const FakePolkit&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // The system environment with DBUS_SYSTEM_BUS_ADDRESS pointing at this bus.
    QProcessEnvironment
    environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    void setAuthorized(bool authorized);
    // The answers to the next questions, in order; once they are used up, setAuthorized's answer.
    void setNextAnswers(const QList<bool>& answers);
    // The polkit action file whose messages the checks show.
    void setPolicy(const QString& path);
    QList<Check> checks() const;
    void clearChecks();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QThread m_thread;
    std::unique_ptr<FakePolkitAuthority> m_authority;
};
