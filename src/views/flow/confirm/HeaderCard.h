#pragma once

#include "model/InstalledApp.h"
#include "views/flow/confirm/AppIconTile.h"
#include "views/flow/confirm/RemovalBadge.h"
#include "views/widgets/Surface.h"
#include "views/widgets/TextLabel.h"

namespace UninstallConfirm {

// The sheet's top card: the application's icon with the removal badge, the question and what goes.
class HeaderCard : public AppSurface {
public:
    explicit HeaderCard(QWidget* parent);

    void render(const InstalledApp& app);
    // The sheet's title, as shown.
    QString title() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppIconTile* m_tile;
    RemovalBadge* m_badge;
    TextLabel* m_title;
};

} // namespace UninstallConfirm
