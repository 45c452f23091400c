/*
 * Tests AppSettings, which reads its values from a UserDefaults store kept in a plist file in a
 * temporary folder and writes changes back to it. init gives every function a fresh store object
 * and cleanup deletes the file. load() builds an AppSettings over the current store with given
 * launch arguments, so tests write raw values through m_defaults and read what loading makes of
 * them. Covered are fallbacks for missing or ill-typed entries, files that hold no store, and the
 * launch arguments that reset settings or complete onboarding. Also covered are writes from two
 * instances or two processes that must keep each other's changes and never block the caller.
 */
#include "TestSupport.h"

#include "platform/AtomicFile.h"
#include "state/AppSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>

#include <sys/stat.h>
#include <sys/wait.h>

class AppSettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Writes through the store finish later, so tests call waitForPendingChanges before reading
    // the file or a new load.
    std::shared_ptr<UserDefaults> m_defaults;

    // The default arguments are only a program name, so no launch switch applies.
    std::unique_ptr<AppSettings> load(const QStringList& arguments = {"brivane-virur"}) {
        return std::make_unique<AppSettings>(m_defaults, arguments);
    }

private Q_SLOTS:
    void init() { m_defaults = std::make_shared<UserDefaults>("test", m_dir.path() + "/defaults.plist"); }
    // Only the store file is removed; tests that make set-aside copies delete those themselves.
    void cleanup() { QFile::remove(m_dir.path() + "/defaults.plist"); }

    void defaultsWhenNothingIsStored() {
        const auto settings = load();
        QCOMPARE(settings->deletionMode(), DeletionMode::moveToTrash);
        QCOMPARE(settings->showSystemApps(), false);
        QCOMPARE(settings->hasCompletedOnboarding(), false);
        QCOMPARE(settings->excludedLeftoverPaths(), QStringList{});
    }

    // A settings file that cannot be a store: the settings start from their defaults at once (a FIFO
    // once hung the start, /dev/zero filled memory, nesting hidden from the depth check crashed the
    // parser), and loading leaves the file as it was.
    void unreadableStoreLoadsDefaults_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("level"); // one level of hidden nesting
        QTest::newRow("FIFO") << "fifo" << QByteArray();
        QTest::newRow("link to /dev/zero") << "zero" << QByteArray();
        QTest::newRow("nesting hidden in comments") << "nesting" << QByteArray("<array><!--</array>-->");
        QTest::newRow("nesting hidden in CDATA")
            << "nesting" << QByteArray("<dict><key><![CDATA[</dict>]]></key>");
        QTest::newRow("nesting hidden in processing instructions")
            << "nesting" << QByteArray("<array><?x </array>?>");
    }
    void unreadableStoreLoadsDefaults() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, level);
        const QString file = m_dir.path() + "/defaults.plist";
        // Only the nesting rows write this content. It stops after the open key x; each level
        // appended then opens one element whose closing tag sits inside a comment, CDATA section
        // or processing instruction. The real depth therefore grows with every level, and the
        // document is never closed.
        QByteArray content = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>settings.showSystemApps</key><true/>"
                             "<key>settings.deletionMode</key><string>deleteImmediately</string><key>x</key>";
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
        if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", file));
        if (kind == "nesting") {
            // With the 22-byte comment level, the file reaches 7 MiB after about 333,600 levels.
            // The loop stops at the first size over the bound, so it overshoots by less than one
            // level.
            while (content.size() < 7 * 1024 * 1024) // under the size cap of a store
                content += level;
            testsupport::writeFile(file, content);
        }

        std::unique_ptr<AppSettings> settings;
        {
            // A 1 GiB address-space limit holds for the load only. A read that kept taking
            // /dev/zero runs into it instead of into the machine's memory. The block ends before
            // the checks, so the limit is lifted for them.
            const testsupport::AddressSpaceLimit limit(qint64(1) << 30);
            settings = load();
        }
        QCOMPARE(settings->deletionMode(), DeletionMode::moveToTrash);
        QCOMPARE(settings->showSystemApps(), false);
        QCOMPARE(settings->hasCompletedOnboarding(), false);
        QCOMPARE(settings->excludedLeftoverPaths(), QStringList{});
        struct stat st;
        // lstat examines the link itself rather than /dev/zero.
        QCOMPARE(::lstat(QFile::encodeName(file).constData(), &st), 0);
        if (kind == "fifo")
            QVERIFY(S_ISFIFO(st.st_mode));
        if (kind == "zero")
            QCOMPARE(QFileInfo(file).symLinkTarget(), QString("/dev/zero"));
        // A file that was read but holds no store is kept aside whole.
        const QStringList aside = QDir(m_dir.path()).entryList({"defaults.plist.unreadable-*"}, QDir::Files);
        // Only the nesting file was read and set aside. The FIFO and the link stay where they
        // were, with no copy and no notice.
        QCOMPARE(aside.size(), kind == "nesting" ? 1 : 0);
        QCOMPARE(settings->takeUnreadableSettingsNotice().has_value(), kind == "nesting");
        if (kind == "nesting") {
            QFile stored(m_dir.path() + '/' + aside.first());
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), content);
            // Removed so the next row starts with no set-aside file.
            QVERIFY(QFile::remove(stored.fileName()));
        }
    }

    // An unreadable settings file is kept aside before anything is written, the launch arguments'
    // writes included, and the user is told once where it went; the next start reads cleanly.
    void unreadableSettingsAreSetAsideAndToldOnce_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain start") << QStringList{"brivane-virur"};
        QTest::newRow("with both launch arguments")
            << QStringList{"brivane-virur", "UITEST_RESET_SETTINGS", "UITEST_COMPLETE_ONBOARDING"};
    }
    void unreadableSettingsAreSetAsideAndToldOnce() {
        QFETCH(QStringList, arguments);
        const QString file = m_dir.path() + "/defaults.plist";
        // Everything is well formed except "R&;D", an ampersand that begins no valid entity. That
        // makes the file unparsable, so even the valid exclusion before it is not loaded.
        const QByteArray content = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                   "<key>settings.excludedLeftoverPaths</key><array><string>/keep/me</string>"
                                   "</array><key>note</key><string>R&;D</string></dict></plist>";
        testsupport::writeFile(file, content);
        const auto settings = load(arguments);
        // Waits for the writes that loading started, such as those of the launch arguments, before
        // the folder is listed.
        m_defaults->waitForPendingChanges();
        QCOMPARE(settings->excludedLeftoverPaths(), QStringList{});
        const QStringList aside = QDir(m_dir.path()).entryList({"defaults.plist.unreadable-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        const QString keptAs = m_dir.path() + '/' + aside.first();
        QFile kept(keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);

        const std::optional<QString> notice = settings->takeUnreadableSettingsNotice();
        QVERIFY(notice);
        QVERIFY2(notice->contains(keptAs) && notice->contains(file), qPrintable(*notice));
        // A second take returns nothing. A new load finds a readable file and gives no notice of
        // its own.
        QVERIFY(!settings->takeUnreadableSettingsNotice());
        QVERIFY(!load()->takeUnreadableSettingsNotice());
        // The onboarding flag written by the launch argument is in the new file, so that write
        // came after the set-aside.
        QCOMPARE(load()->hasCompletedOnboarding(), arguments.contains("UITEST_COMPLETE_ONBOARDING"));
        QVERIFY(QFile::remove(keptAs));
    }

    void deletionModeLoading_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<DeletionMode>("mode");
        QTest::newRow("delete") << QVariant("deleteImmediately") << DeletionMode::deleteImmediately;
        QTest::newRow("trash") << QVariant("moveToTrash") << DeletionMode::moveToTrash;
        // The match is case-sensitive and a number is not a mode; both fall back to moving to the
        // trash.
        QTest::newRow("unknown string") << QVariant("DeleteImmediately") << DeletionMode::moveToTrash;
        QTest::newRow("number") << QVariant(1) << DeletionMode::moveToTrash;
    }
    void deletionModeLoading() {
        QFETCH(QVariant, stored);
        QFETCH(DeletionMode, mode);
        m_defaults->setValue(AppSettings::deletionModeKey, stored);
        QCOMPARE(load()->deletionMode(), mode);
        // The fallback is not written back.
        QCOMPARE(m_defaults->value(AppSettings::deletionModeKey), stored);
    }

    void flagLoading_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("value");
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("one") << QVariant(1) << true;
        QTest::newRow("zero") << QVariant(0) << false;
        // Only true, the integer 1 and the real 1.0 read as true. 2 and the string "true" read as
        // false like a missing value.
        QTest::newRow("two") << QVariant(2) << false;
        QTest::newRow("real one") << QVariant(1.0) << true;
        QTest::newRow("string") << QVariant("true") << false;
    }
    void flagLoading() {
        QFETCH(QVariant, stored);
        QFETCH(bool, value);
        m_defaults->setValue(AppSettings::showSystemAppsKey, stored);
        m_defaults->setValue(AppSettings::hasCompletedOnboardingKey, stored);
        const auto settings = load();
        QCOMPARE(settings->showSystemApps(), value);
        QCOMPARE(settings->hasCompletedOnboarding(), value);
    }

    void excludedPathLoading_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("standardized and sorted")
            << QVariant(QVariantList{"/b", "/a/../c", "/a"}) << QStringList{"/a", "/b", "/c"};
        QTest::newRow("duplicates kept") << QVariant(QVariantList{"/x", "/x"}) << QStringList{"/x", "/x"};
        // One element that is not a string discards the whole list.
        QTest::newRow("a number empties the list") << QVariant(QVariantList{"/a", 3}) << QStringList{};
        QTest::newRow("not an array") << QVariant("/a") << QStringList{};
    }
    void excludedPathLoading() {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, paths);
        m_defaults->setValue(AppSettings::excludedLeftoverPathsKey, stored);
        QCOMPARE(load()->excludedLeftoverPaths(), paths);
    }

    void everyAssignmentNotifiesAndWrites() {
        const auto settings = load();
        QSignalSpy spy(settings.get(), &AppSettings::showSystemAppsChanged);
        settings->setShowSystemApps(false);
        // Assigning the default value still notifies, and it is still written as a bool.
        QCOMPARE(spy.count(), 1);
        m_defaults->waitForPendingChanges();
        QCOMPARE(m_defaults->value(AppSettings::showSystemAppsKey).typeId(), QMetaType::Bool);

        settings->setDeletionMode(DeletionMode::deleteImmediately);
        m_defaults->waitForPendingChanges();
        QCOMPARE(m_defaults->value(AppSettings::deletionModeKey).toString(), QString("deleteImmediately"));
        QCOMPARE(load()->deletionMode(), DeletionMode::deleteImmediately);
    }

    void addingAndRemovingExclusions() {
        const auto settings = load();
        QSignalSpy spy(settings.get(), &AppSettings::excludedLeftoverPathsChanged);
        // An empty list and a list holding only an empty path change nothing and emit nothing.
        settings->addExcludedLeftoverPaths({});
        settings->addExcludedLeftoverPaths({""});
        QCOMPARE(spy.count(), 0);

        // "/x/y/../z" standardizes to "/x/z", the same as the next path, so the stored list has
        // two entries, sorted and merged.
        settings->addExcludedLeftoverPaths({"/x/y/../z", "/x/z", "/b"});
        QCOMPARE(settings->excludedLeftoverPaths(), (QStringList{"/b", "/x/z"}));
        settings->addExcludedLeftoverPaths({"/b"});
        // Re-adding "/b" left the list unchanged yet still notified, making two notifications for
        // two calls.
        QCOMPARE(spy.count(), 2);

        // Removing a path that is not there notifies too, and the list stays.
        settings->removeExcludedLeftoverPath("/nothing");
        QCOMPARE(spy.count(), 3);
        QCOMPARE(settings->excludedLeftoverPaths(), (QStringList{"/b", "/x/z"}));
        // The removal standardizes its argument, so this removes "/x/z".
        settings->removeExcludedLeftoverPath("/x/y/../z");
        QCOMPARE(settings->excludedLeftoverPaths(), QStringList{"/b"});
        m_defaults->waitForPendingChanges();
        QCOMPARE(load()->excludedLeftoverPaths(), QStringList{"/b"});

        // A duplicate that loading kept collapses at the next addition.
        m_defaults->setValue(AppSettings::excludedLeftoverPathsKey, QVariantList{"/d", "/d"});
        const auto reloaded = load();
        reloaded->addExcludedLeftoverPaths({"/a"});
        QCOMPARE(reloaded->excludedLeftoverPaths(), (QStringList{"/a", "/d"}));
        m_defaults->waitForPendingChanges();
        QCOMPARE(m_defaults->value(AppSettings::excludedLeftoverPathsKey).toStringList(),
                 (QStringList{"/a", "/d"}));
    }

    // Two instances on one home, each with a store object of its own and loaded before the other
    // changed anything: an exclusion that one adds or removes is made to the stored list, so the other's
    // entries stay, and each instance takes the stored list back once it has written.
    void twoInstancesKeepEachOthersExclusions() {
        // A second store object on the same file, so each instance has its own view of it.
        const auto otherStore = std::make_shared<UserDefaults>("test", m_dir.path() + "/defaults.plist");
        const auto first = load();
        AppSettings second(otherStore, {});
        // Waits for both stores' pending writes, then reads the list through the first store.
        const auto stored = [&] {
            m_defaults->waitForPendingChanges();
            otherStore->waitForPendingChanges();
            return m_defaults->value(AppSettings::excludedLeftoverPathsKey).toStringList();
        };
        first->addExcludedLeftoverPaths({"/first/a", "/first/c"});
        QCOMPARE(stored(), (QStringList{"/first/a", "/first/c"}));
        second.addExcludedLeftoverPaths({"/second/b"});
        QCOMPARE(stored(), (QStringList{"/first/a", "/first/c", "/second/b"}));
        // Retried because the second instance takes the stored list back only after its own write,
        // not at once.
        QTRY_COMPARE(second.excludedLeftoverPaths(), (QStringList{"/first/a", "/first/c", "/second/b"}));
        first->removeExcludedLeftoverPath("/first/a");
        QCOMPARE(stored(), (QStringList{"/first/c", "/second/b"}));
        QTRY_COMPARE(first->excludedLeftoverPaths(), (QStringList{"/first/c", "/second/b"}));
        // Even a removal that matches nothing leads second to write and take the stored list back;
        // the list is unchanged.
        second.removeExcludedLeftoverPath("/nothing");
        QTRY_COMPARE(second.excludedLeftoverPaths(), (QStringList{"/first/c", "/second/b"}));

        // Both at once, on their own threads: nobody's addition is lost.
        first->addExcludedLeftoverPaths({"/first/d"});
        second.addExcludedLeftoverPaths({"/second/e"});
        QCOMPARE(stored(), (QStringList{"/first/c", "/first/d", "/second/b", "/second/e"}));
    }

    // While another process keeps the store's lock, an assignment returns at once with the new value; the
    // write fails once the bounded wait is over, says so, and leaves the file byte for byte.
    void heldLockNeverHoldsTheCallerUp() {
        // Written before loading, so the file exists and its bytes are known to the comparison at
        // the end.
        m_defaults->setValue(AppSettings::deletionModeKey, "deleteImmediately");
        const QString file = m_dir.path() + "/defaults.plist";
        const QByteArray before = [&] {
            QFile stored(file);
            return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
        }();
        const auto settings = load();
        // The lock file sits beside the store as a hidden file and stays held until the function
        // returns.
        const testsupport::HeldLock held(m_dir.path() + "/.defaults.plist.lock");
        QVERIFY(held.isHeld());
        QSignalSpy failed(settings.get(), &AppSettings::saveFailed);
        QElapsedTimer waited;
        waited.start();
        settings->setDeletionMode(DeletionMode::moveToTrash);
        settings->addExcludedLeftoverPaths({"/a"});
        // Half the lock's wait: catches an assignment that waits for the lock.
        QVERIFY(waited.elapsed() < AtomicFile::lockWaitMilliseconds / 2);
        QCOMPARE(settings->deletionMode(), DeletionMode::moveToTrash);
        QCOMPARE(settings->excludedLeftoverPaths(), QStringList{"/a"});
        // Waits up to ten lock waits for saveFailed; the first argument of its first emission is
        // the message.
        QVERIFY(failed.wait(10 * AtomicFile::lockWaitMilliseconds));
        QVERIFY2(failed.first().first().toString().contains("locked"),
                 qPrintable(failed.first().first().toString()));
        m_defaults->waitForPendingChanges();
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), before);
        // The list stays as changed here; nothing was read back.
        QCOMPARE(settings->excludedLeftoverPaths(), QStringList{"/a"});
    }

    void launchArguments() {
        m_defaults->setValue(AppSettings::deletionModeKey, "deleteImmediately");
        m_defaults->setValue(AppSettings::showSystemAppsKey, true);
        m_defaults->setValue(AppSettings::excludedLeftoverPathsKey, QVariantList{"/a"});

        // Completing onboarding this way leaves the other stored values as they were.
        const auto onboarded = load({"brivane-virur", "UITEST_COMPLETE_ONBOARDING"});
        QCOMPARE(onboarded->hasCompletedOnboarding(), true);
        QCOMPARE(onboarded->showSystemApps(), true);

        // Arguments must match whole; a prefixed word is ignored.
        const auto ignored = load({"brivane-virur", "XUITEST_RESET_SETTINGS"});
        QCOMPARE(ignored->deletionMode(), DeletionMode::deleteImmediately);

        const auto reset = load({"brivane-virur", "UITEST_RESET_SETTINGS"});
        m_defaults->waitForPendingChanges();
        QCOMPARE(reset->deletionMode(), DeletionMode::moveToTrash);
        QCOMPARE(reset->showSystemApps(), false);
        QCOMPARE(reset->hasCompletedOnboarding(), false);
        QCOMPARE(reset->excludedLeftoverPaths(), QStringList{});
        // A reset removes every key from the store rather than writing the defaults.
        for (const QString& key :
             {AppSettings::deletionModeKey, AppSettings::showSystemAppsKey,
              AppSettings::hasCompletedOnboardingKey, AppSettings::excludedLeftoverPathsKey})
            QVERIFY(!m_defaults->contains(key));

        // The switches count in any position. With both, onboarding ends completed, so the reset
        // comes before the completion.
        const auto both = load({"UITEST_RESET_SETTINGS", "UITEST_COMPLETE_ONBOARDING"});
        QCOMPARE(both->hasCompletedOnboarding(), true);
    }

    // Two instances saving at once, one of them thousands of single additions: neither starves the
    // other, and every change of both is in the file afterwards.
    void twoProcessesSavingAtOnceKeepEveryChange() {
        const QString file = m_dir.path() + "/defaults.plist";
        const auto writer = [&](const QString& prefix, int additions, bool settings) {
            // The parent returns the child's pid. The child builds its own store and settings over
            // the same file and never returns: _exit ends it without running the parent's cleanup,
            // with status 1 if any save failed.
            const pid_t pid = ::fork();
            if (pid != 0)
                return pid;
            {
                AppSettings instance(std::make_shared<UserDefaults>("test", file), {"brivane-virur"});
                int failures = 0;
                QObject::connect(&instance, &AppSettings::saveFailed, [&failures] { ++failures; });
                if (settings) {
                    instance.setDeletionMode(DeletionMode::deleteImmediately);
                    instance.setShowSystemApps(true);
                }
                for (int i = 0; i < additions; ++i) {
                    // Each call is a separate save of one new path, from /first/0 to /first/2999
                    // or from /second/0 to /second/999.
                    instance.addExcludedLeftoverPaths({QString("/%1/%2").arg(prefix).arg(i)});
                    // Processing events every 50 additions lets queued signals such as saveFailed
                    // reach the counter during the run.
                    if (i % 50 == 0)
                        QCoreApplication::processEvents();
                }
                // Waits for the last writes, then processes events once more so a late failure is
                // still counted.
                instance.defaults().waitForPendingChanges();
                QCoreApplication::processEvents();
                ::_exit(failures == 0 ? 0 : 1);
            }
        };
        const pid_t first = writer("first", 3000, false);
        const pid_t second = writer("second", 1000, true);
        QVERIFY(first > 0 && second > 0);
        for (const pid_t pid : {first, second}) {
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a save failed");
        }
        const auto settings = load();
        // 3000 plus 1000 distinct paths make 4000, so neither process lost an addition of the
        // other.
        QCOMPARE(settings->excludedLeftoverPaths().size(), 4000);
        QVERIFY(settings->excludedLeftoverPaths().contains("/first/2999"));
        QVERIFY(settings->excludedLeftoverPaths().contains("/second/999"));
        QCOMPARE(settings->deletionMode(), DeletionMode::deleteImmediately);
        QCOMPARE(settings->showSystemApps(), true);
    }
};

BV_TEST_MAIN(AppSettingsTest)
#include "tst_AppSettings.moc"
