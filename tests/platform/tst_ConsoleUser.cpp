/*
 * Checks ConsoleUser against the account database and systemd-logind: forSession accepts only a
 * session of class "user" for a uid that has an account, and current follows the active session on
 * seat0.
 */
#include "TestSupport.h"

#include "platform/ConsoleUser.h"

#include <pwd.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cstdlib>

class ConsoleUserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The running account serves as a known real one; greeter, lock-screen and an empty class must
    // be rejected, as must uid 3999999999, which has no account.
    void onlyUserSessionsOfRealAccountsCount() {
        const passwd* own = ::getpwuid(::geteuid());
        QVERIFY(own);
        const std::optional<ConsoleUser> user = ConsoleUser::forSession(::geteuid(), QStringLiteral("user"));
        QVERIFY(user);
        QCOMPARE(user->name, QString::fromUtf8(own->pw_name));
        QCOMPARE(user->uid, quint32(::geteuid()));
        QCOMPARE(user->homeDirectory, QString::fromUtf8(own->pw_dir));

        QVERIFY(!ConsoleUser::forSession(::geteuid(), QStringLiteral("greeter")));
        QVERIFY(!ConsoleUser::forSession(::geteuid(), QStringLiteral("lock-screen")));
        QVERIFY(!ConsoleUser::forSession(::geteuid(), QString()));
        QVERIFY(!ConsoleUser::forSession(3999999999u, QStringLiteral("user")));
    }

    void currentFollowsTheActiveSessionOfSeat0() {
        char* session = nullptr;
        uid_t uid = 0;
        // sd_seat_get_active allocates the session name, which is freed right after; only a
        // non-negative return with a name counts as an active session.
        const bool hasActive = sd_seat_get_active("seat0", &session, &uid) >= 0 && session;
        std::free(session);
        const std::optional<ConsoleUser> user = ConsoleUser::current();
        // An active session may still give no user, for instance one of another class, so a uid is
        // compared only when a user comes back.
        if (!hasActive)
            QVERIFY(!user);
        else if (user)
            QCOMPARE(user->uid, quint32(uid));
    }
};

BV_TEST_MAIN(ConsoleUserTest)
#include "tst_ConsoleUser.moc"
