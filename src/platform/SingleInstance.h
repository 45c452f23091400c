#pragma once

#include <QDBusConnection>
#include <QObject>

// One instance of the program per user session, as desktop applications are: the first launch owns the
// session-bus name and answers org.freedesktop.Application; a later launch asks it to come forward and
// ends. Without a session bus each launch runs alone. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role { primary, secondary, alone };

    explicit SingleInstance(const QString& serviceName, QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    Role role() const { return m_role; }
    // The object path that org.freedesktop.Application derives from the name.
    static QString objectPath(const QString& serviceName);
    // From a secondary launch: asks the running instance to show itself; false when it did not answer.
    bool activateRunningInstance() const;

Q_SIGNALS:
    // Another launch, or the desktop, asked this instance to show itself.
    void activated();

private:
    QString m_serviceName;
    QDBusConnection m_bus;
    Role m_role = Role::alone;
};
