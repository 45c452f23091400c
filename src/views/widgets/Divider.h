#pragma once

#include <QWidget>

// A 1-point line across its parent in the separator colour; a separator to assistive technology.
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);

protected:
    void paintEvent(QPaintEvent* event) override;
};
