#pragma once

#include <QScrollArea>

namespace UninstallProgress {

// A scroll area as tall as its content at its width, up to a limit.
class BoundedScrollArea : public QScrollArea {
public:
    BoundedScrollArea(int maximumHeight, QWidget* parent);
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

private:
    int m_limit;
};

} // namespace UninstallProgress
