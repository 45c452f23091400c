#pragma once

#include <QPointer>
#include <QWidget>

class AppSettings;
class AppUninstallerViewModel;
class ContentView;
class OnboardingView;
class PermissionViewModel;
class PrivilegedHelperManager;

// The whole content of the main window: onboarding until it is completed, then the working window; and
// the window's start-up work, run again whenever onboarding completes or the system-applications
// setting changes.
class RootContainerView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize minimumContentSize{1180, 760};

    RootContainerView(AppSettings& settings, PermissionViewModel& permissionViewModel,
                      PrivilegedHelperManager& helperManager, AppUninstallerViewModel& appViewModel,
                      QWidget* parent = nullptr);

    // The start-up task's key: "true-false" for completed onboarding with system applications hidden.
    QString startupTaskKey() const;
    ContentView* contentView() const;
    OnboardingView* onboardingView() const;

Q_SIGNALS:
    // A run of the start-up task has finished its load.
    void startupTaskFinished();
    // Onboarding and the working window took each other's place.
    void contentChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseContent();
    void keyMayHaveChanged();
    void runStartupTask();
    // Once, when the window first appears: the settings file could not be read and was kept aside.
    void showUnreadableSettingsNotice();

    AppSettings& m_settings;
    PermissionViewModel& m_permissionViewModel;
    PrivilegedHelperManager& m_helperManager;
    AppUninstallerViewModel& m_appViewModel;
    QPointer<ContentView> m_content;
    QPointer<OnboardingView> m_onboarding;
    QString m_runningKey;
    bool m_hasAppeared = false;
};
