#pragma once

#include "model/DeletionMode.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QStringList>

#include <memory>

// The user's four preferences, each kept in the user defaults and written on every assignment. Writes
// go to the store's own thread, in order, so that the main thread never waits for the file's lock; a
// write that fails leaves the file as it was and is reported through saveFailed.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showSystemApps READ showSystemApps WRITE setShowSystemApps NOTIFY showSystemAppsChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
                   hasCompletedOnboardingChanged)
    Q_PROPERTY(QStringList excludedLeftoverPaths READ excludedLeftoverPaths WRITE setExcludedLeftoverPaths
                   NOTIFY excludedLeftoverPathsChanged)

public:
    static inline const QString deletionModeKey = QStringLiteral("settings.deletionMode");
    static inline const QString showSystemAppsKey = QStringLiteral("settings.showSystemApps");
    static inline const QString hasCompletedOnboardingKey = QStringLiteral("settings.hasCompletedOnboarding");
    static inline const QString excludedLeftoverPathsKey = QStringLiteral("settings.excludedLeftoverPaths");

    // Applies the launch arguments to the store, then loads from it.
    AppSettings(std::shared_ptr<UserDefaults> defaults, const QStringList& arguments,
                QObject* parent = nullptr);
    // Waits for the writes still under way.
    ~AppSettings() override;

    DeletionMode deletionMode() const { return m_deletionMode; }
    bool showSystemApps() const { return m_showSystemApps; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    QStringList excludedLeftoverPaths() const { return m_excludedLeftoverPaths; }

    void setDeletionMode(DeletionMode mode);
    void setShowSystemApps(bool value);
    void setHasCompletedOnboarding(bool value);
    void setExcludedLeftoverPaths(const QStringList& paths);

    // Both change the list as stored, which another instance may have changed meanwhile, and take the
    // stored result back once it is written; until then the list shows the change made here. Changes
    // made while an earlier one waits for the file join it, and each costs in proportion to its paths:
    // a save standardizes and sorts the stored list once, however many changes it carries.
    void addExcludedLeftoverPaths(const QStringList& paths);
    void removeExcludedLeftoverPath(const QString& path);

    UserDefaults& defaults() const { return *m_defaults; }

    // When the settings file could not be read at start-up, what the user is to be told: that the
    // settings start from their defaults, and where the old file was kept. Given once; none afterwards.
    std::optional<QString> takeUnreadableSettingsNotice();

Q_SIGNALS:
    void deletionModeChanged();
    void showSystemAppsChanged();
    void hasCompletedOnboardingChanged();
    void excludedLeftoverPathsChanged();
    // A write was refused or failed; the message says why, for the user.
    void saveFailed(const QString& message);

private:
    struct ExclusionChanges;

    void applyUITestOverrides(const QStringList& arguments, bool& reset, bool& completeOnboarding);
    bool loadFlag(const QString& key) const;
    void write(UserDefaults::Edit edit, std::shared_ptr<ExclusionChanges> changes = {});
    void changeExclusions(bool adding, const QStringList& paths);
    void assignExcludedLeftoverPaths(const QStringList& paths);

    std::shared_ptr<UserDefaults> m_defaults;
    // The changes of the list not yet taken up by the store's thread: later ones join them.
    std::shared_ptr<ExclusionChanges> m_waitingExclusionChanges;
    int m_exclusionEditsUnderWay = 0; // the stored list is taken back once the last of them is written
    bool m_lastExclusionEditTakesBack = false;
    DeletionMode m_deletionMode = DeletionMode::moveToTrash;
    bool m_showSystemApps = false;
    bool m_hasCompletedOnboarding = false;
    QStringList m_excludedLeftoverPaths;
    std::optional<QString> m_unreadableSettingsNotice;
};
