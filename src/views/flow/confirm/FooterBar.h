#pragma once

#include "views/widgets/Button.h"
#include "views/widgets/TextLabel.h"

#include <QWidget>

#include <functional>

namespace UninstallConfirm {

// The bar along the sheet's bottom: the space the uninstall frees, Cancel and Uninstall.
class FooterBar : public QWidget {
public:
    FooterBar(std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent);

    void render(qint64 totalSize, bool canConfirm);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_bar;
    TextLabel* m_size;
    Button* m_uninstall;
};

} // namespace UninstallConfirm
