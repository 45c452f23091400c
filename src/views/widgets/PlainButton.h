#pragma once

#include <QAbstractButton>

// A button whose label is its own laid-out children; only the label is drawn. The whole rectangle reacts
// to clicks, the empty space between the children included.
class PlainButton : public QAbstractButton {
public:
    explicit PlainButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};
