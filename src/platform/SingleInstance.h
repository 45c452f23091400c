#pragma once

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QObject>

#include <optional>

// One instance of the program per user session, as desktop applications are: the first launch owns the
// session-bus name and answers org.freedesktop.Application; a later launch asks it to come forward and
// ends. Without a session bus, or with one that does not answer, each launch runs alone. Every step has
// its share of one time budget, so that the whole decision takes at most budgetMilliseconds. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role { primary, secondary, alone };

    static constexpr int budgetMilliseconds = 4000;

    // On the session bus, once it has answered a greeting within its share of the budget; a bus that
    // does not answer is left alone by the whole process from then on (see aloneReason).
    explicit SingleInstance(const QString& serviceName, QObject* parent = nullptr);
    SingleInstance(const QString& serviceName, QDBusConnection bus, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role role() const { return m_role; }
    // Why a launch runs alone although a session bus is named; empty when there is no bus at all.
    QString aloneReason() const { return m_aloneReason; }
    // The object path that org.freedesktop.Application derives from the name.
    static QString objectPath(const QString& serviceName);
    // From a secondary launch: asks the running instance to show itself, within what is left of the
    // budget; none when it came forward, otherwise why not, for the user.
    std::optional<QString> activateRunningInstance() const;

    // Whether the server at a D-Bus address answers the greeting of a client within timeoutMs; an
    // address of a kind that cannot be greeted this way counts as answering.
    static bool busAnswers(const QByteArray& address, int timeoutMs);

Q_SIGNALS:
    // Another launch, or the desktop, asked this instance to show itself.
    void activated();

private:
    void claim();
    int remainingMilliseconds() const;

    QString m_serviceName;
    QDBusConnection m_bus;
    Role m_role = Role::alone;
    QString m_aloneReason;
    QDeadlineTimer m_deadline; // the end of the budget
};
