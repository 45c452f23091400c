#pragma once

#include <QLabel>

// A one-line label that truncates its text at the end when it does not fit. The full text stays the
// label's text (and so its accessible name).
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
