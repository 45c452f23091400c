#pragma once

#include "model/InstalledApp.h"
#include "views/widgets/TextLabel.h"

#include <QWidget>

class CardShadowEffect;

// Bundle identifier, path and modification date, on a card.
class AppInfoBox : public QWidget {
    Q_OBJECT

public:
    explicit AppInfoBox(QWidget* parent);
    void setApp(const InstalledApp& app);
    // Its surface and shadow, which also fade it in and out.
    CardShadowEffect* card() const { return m_card; }

private:
    CardShadowEffect* m_card;
    TextLabel* m_bundleID;
    TextLabel* m_path;
    TextLabel* m_modifiedLabel;
    TextLabel* m_modified;
};
