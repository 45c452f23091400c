#pragma once

#include <QPaintEvent>
#include <QWidget>

namespace UninstallConfirm {

// The application's icon on its tile, 68 x 68.
class AppIconTile : public QWidget {
public:
    explicit AppIconTile(QWidget* parent);
    void setIcon(const QImage& icon);
    QRect tileRect() const { return QRect(8, 4, 68, 68); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_icon;
    QImage m_shadow;
};

} // namespace UninstallConfirm
