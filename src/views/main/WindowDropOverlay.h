#pragma once

#include <QImage>
#include <QWidget>

class QPropertyAnimation;
class QSequentialAnimationGroup;

// The cue that covers the main window while a drag it accepts is over it: a translucent veil, a dashed
// accent frame and a pulsing symbol with the invitation to drop. It only draws: every pointer and drag
// event passes through to the widgets beneath, which receive the drop. Keep it the size of its parent
// (it follows the parent's resizes itself).
class WindowDropOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal fade READ fade WRITE setFade)
    Q_PROPERTY(qreal pulse READ pulse WRITE setPulse)

public:
    explicit WindowDropOverlay(QWidget* parent);

    bool isTargeted() const { return m_isTargeted; }
    void setTargeted(bool targeted);
    // Drives the symbol's pulse; true while the overlay is shown.
    bool animating() const { return m_animating; }

    qreal fade() const { return m_fade; }
    void setFade(qreal value);
    // 0 is the small, dimmed state (scale 0.96, opacity 0.7), 1 the large one (1.08, 1.0).
    qreal pulse() const { return m_pulse; }
    void setPulse(qreal value);
    qreal symbolScale() const { return 0.96 + (1.08 - 0.96) * m_pulse; }
    qreal symbolOpacity() const { return 0.7 + (1.0 - 0.7) * m_pulse; }
    // The dashed frame's rectangle: 24 points inside every edge.
    QRectF frameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAnimating(bool value);

    // A blurred copy of what lies beneath, taken as the overlay appears: the material's blur.
    QImage m_behind;
    bool m_isTargeted = false;
    bool m_animating = false;
    qreal m_fade = 0;
    qreal m_pulse = 0;
    QPropertyAnimation* m_fadeAnimation;
    QSequentialAnimationGroup* m_pulseAnimation;
};
