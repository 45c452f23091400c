#pragma once

#include "model/DeletionMode.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QStringList>

#include <memory>

// The user's four preferences, each kept in the user defaults and written on every assignment.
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

    DeletionMode deletionMode() const { return m_deletionMode; }
    bool showSystemApps() const { return m_showSystemApps; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    QStringList excludedLeftoverPaths() const { return m_excludedLeftoverPaths; }

    void setDeletionMode(DeletionMode mode);
    void setShowSystemApps(bool value);
    void setHasCompletedOnboarding(bool value);
    void setExcludedLeftoverPaths(const QStringList& paths);

    void addExcludedLeftoverPaths(const QStringList& paths);
    void removeExcludedLeftoverPath(const QString& path);

    UserDefaults& defaults() const { return *m_defaults; }

Q_SIGNALS:
    void deletionModeChanged();
    void showSystemAppsChanged();
    void hasCompletedOnboardingChanged();
    void excludedLeftoverPathsChanged();

private:
    void applyUITestOverrides(const QStringList& arguments);
    bool loadFlag(const QString& key) const;

    std::shared_ptr<UserDefaults> m_defaults;
    DeletionMode m_deletionMode = DeletionMode::moveToTrash;
    bool m_showSystemApps = false;
    bool m_hasCompletedOnboarding = false;
    QStringList m_excludedLeftoverPaths;
};
