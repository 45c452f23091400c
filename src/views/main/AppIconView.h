#pragma once

#include <QWidget>

class IconShadowEffect;

// The application's icon, stretched to 64 x 64 points on rounded corners, with a soft shadow.
class AppIconView : public QWidget {
public:
    explicit AppIconView(QWidget* parent);
    void setIcon(const QImage& icon);
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void prepare();

    IconShadowEffect* m_shadow;
    QImage m_icon;
    QPixmap m_scaled;
};
