#pragma once

#include "views/widgets/DecorativeGlow.h"
#include "views/widgets/Style.h"
#include "views/widgets/Surface.h"
#include "views/widgets/TextLabel.h"

#include <QResizeEvent>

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

} // namespace UninstallProgress
