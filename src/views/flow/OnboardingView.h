#pragma once

#include <QImage>
#include <QWidget>

class AppSettings;
class PermissionRequestView;
class PermissionViewModel;

// The first screen of the main window: what the application does, and the Library access card. Both of
// the card's ways on complete onboarding.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    OnboardingView(AppSettings& settings, PermissionViewModel& permissionViewModel,
                   QWidget* parent = nullptr);

    PermissionRequestView* accessCard() const { return m_accessCard; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isBookmarkMode() const;
    void renderAccessCard();
    void continueOnboarding();

    AppSettings& m_settings;
    PermissionViewModel& m_permissionViewModel;
    PermissionRequestView* m_accessCard;
    // The blurred circles of the background, drawn once per colour scheme.
    QImage m_circles[2];
    bool m_circlesDark = false;
};
