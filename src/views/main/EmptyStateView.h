#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The placeholder where a list or pane has nothing to show: a large symbol, a title, a message and,
// when both a title and an action are given, one prominent button. Texts are shown as given. The block
// is centred in whatever space the view is given, 28 points from its edges at least.
class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    EmptyStateView(const QString& icon, const QString& title, const QString& message,
                   std::optional<QString> actionTitle = std::nullopt, std::function<void()> action = {},
                   QWidget* parent = nullptr);

    // The button, or none when it is not shown.
    QPushButton* actionButton() const { return m_button; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the block out for a width; returns its height.
    int arrange(int width, bool apply);

    QString m_icon;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_button = nullptr;
    mutable int m_hintHeight = -1;
};
