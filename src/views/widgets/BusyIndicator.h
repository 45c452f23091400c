#pragma once

#include <QWidget>

class QTimer;

// The spinning indicator of an activity whose end is unknown.
class BusyIndicator : public QWidget {
public:
    explicit BusyIndicator(int edge, QWidget* parent);
    QSize sizeHint() const override { return {m_edge, m_edge}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_edge;
    int m_step = 0;
    QTimer* m_timer;
};
