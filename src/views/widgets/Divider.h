#pragma once

#include <QWidget>

// A 1-point line across its parent in the separator colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);

protected:
    void paintEvent(QPaintEvent* event) override;
};
