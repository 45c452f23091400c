#pragma once

#include "model/UninstallProgressState.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;

namespace Style {
class DecorativeGlow;
}
class TextLabel;
namespace UninstallProgress {
class HeaderCard;
class ResultSummary;
class RunningSection;
} // namespace UninstallProgress

// The sheet that follows a running uninstall and then shows its result. It keeps no state of its own:
// everything it shows comes from the progress state it is given.
class UninstallProgressView : public QWidget {
    Q_OBJECT

public:
    UninstallProgressView(UninstallProgressState state, std::function<void()> onDismiss,
                          QWidget* parent = nullptr);
    ~UninstallProgressView() override;

    // The presenter's rebuild with the newly published state.
    void setState(UninstallProgressState state);
    const UninstallProgressState& state() const { return m_state; }
    // The header's title ("Removing Files", "Uninstall Complete" ...): the sheet's name as a dialog.
    QString title() const;

    // Derived values of a state.
    static bool hasFailures(const UninstallProgressState& state);
    static QColor statusTint(const UninstallProgressState& state, const QWidget* context);
    static QString headerValue(const UninstallProgressState& state);
    static qsizetype hiddenCount(const UninstallProgressState& state);

    // The opaque green of a clean result.
    static QColor successGreen();

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();

    UninstallProgressState m_state;
    std::function<void()> m_onDismiss;

    Style::DecorativeGlow* m_backGlow = nullptr;
    Style::DecorativeGlow* m_frontGlow = nullptr;
    UninstallProgress::HeaderCard* m_header = nullptr;
    // The sections are no widgets of their own (see RunningSection); their widgets are children of the view.
    std::unique_ptr<UninstallProgress::RunningSection> m_running;
    std::unique_ptr<UninstallProgress::ResultSummary> m_result;
    TextLabel* m_statusLine = nullptr;
    QPushButton* m_doneButton = nullptr;
};
