#pragma once

#include "views/flow/progress/HeaderState.h"
#include "views/widgets/SymbolLabel.h"

#include <QGraphicsDropShadowEffect>
#include <QPaintEvent>
#include <QVariantAnimation>
#include <QWidget>

namespace UninstallProgress {

// The round badge of the header: the state's gradient with its symbol in white.
class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent);

    SymbolLabel* symbol() const { return m_symbol; }

    void render(HeaderState state, const QColor& tint);

    // Half a turn while running, none otherwise; only a change animates.
    void setRunning(bool running, bool animated);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QGraphicsDropShadowEffect* m_shadow;
    SymbolLabel* m_symbol;
    QVariantAnimation* m_rotation;
    HeaderState m_state = HeaderState::running;
};

} // namespace UninstallProgress
