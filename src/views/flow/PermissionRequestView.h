#pragma once

#include "views/widgets/TextLabel.h"

#include <QWidget>

#include <functional>

class Button;

// The onboarding card that explains how the Library is reached and offers the way on: asking for the
// folder in bookmark mode, continuing in direct mode. It starts nothing itself.
class PermissionRequestView : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        bool requiresUserGrantedAccess = false;
        bool hasLibraryAccess = false;
        bool isRequestingAccess = false;
        std::function<void()> onGrantAccess;
        std::function<void()> onSkip;
    };

    explicit PermissionRequestView(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);

    Button* mainButton() const { return m_mainButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();

    Inputs m_inputs;
    TextLabel* m_explanation;
    QWidget* m_pickerHints;
    Button* m_mainButton;
    Button* m_skipButton;
};
