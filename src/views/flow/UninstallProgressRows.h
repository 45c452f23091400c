#pragma once

#include "model/RemovalFailure.h"
#include "views/widgets/Surface.h"

#include <QColor>

class QLabel;

class Collapsible;
class PlainButton;
class SymbolLabel;
class TextLabel;

namespace Style {
class DecorativeGlow;
}

// The pieces of the progress panel's result summary.
namespace UninstallProgress {

// One figure of the summary: title, value, a detail line with a dot in the tint, a glow in the corner.
class MetricCard : public AppSurface {
public:
    MetricCard(const QString& title, const QString& value, const QString& detail, const QColor& tint,
               QWidget* parent = nullptr);
    void set(const QString& title, const QString& value, const QString& detail, const QColor& tint);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TextLabel* m_title;
    TextLabel* m_value;
    TextLabel* m_detail;
    QWidget* m_dot;
    Style::DecorativeGlow* m_glow;
};

// One item that could not be removed: its path and the reason.
class FailureRow : public AppSurface {
public:
    explicit FailureRow(const RemovalFailure& failure, QWidget* parent = nullptr);
    const RemovalFailure& failure() const { return m_failure; }

private:
    RemovalFailure m_failure;
};

// The count of protected containers the system still holds, with three steps that resolve them.
class HiddenFailureSummaryRow : public AppSurface {
public:
    explicit HiddenFailureSummaryRow(qint64 count, QWidget* parent = nullptr);
    void setCount(qint64 count);
    bool showsTips() const;

private:
    void toggleTips();

    TextLabel* m_countLine;
    PlainButton* m_disclosure;
    SymbolLabel* m_chevron;
    Collapsible* m_steps;
};

} // namespace UninstallProgress
