#pragma once

#include <QPaintEvent>
#include <QWidget>

namespace UninstallConfirm {

// The removal badge over the tile's bottom-trailing corner.
class RemovalBadge : public QWidget {
public:
    explicit RemovalBadge(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace UninstallConfirm
