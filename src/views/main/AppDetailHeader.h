#pragma once

#include "model/InstalledApp.h"
#include "views/widgets/TextLabel.h"

#include <QWidget>

class AppIconView;
class AppSurface;
class MetadataBadge;
class ElidedLabel;
class QProgressBar;
class BusyIndicator;
class CardShadowEffect;
class Button;
class SymbolLabel;

// The upper sections of the detail pane. Each shows what it is given and exposes its buttons; the pane
// connects them to its callbacks.

// Icon, name, version/size/date badges and the launch, reveal and information buttons.
class AppDetailHeader : public QWidget {
    Q_OBJECT

public:
    explicit AppDetailHeader(QWidget* parent);
    void setApp(const InstalledApp& app);

    Button* launchButton() const { return m_launch; }
    Button* revealButton() const { return m_reveal; }
    Button* infoButton() const { return m_info; }

    // The text of the size badge: "Calculating…" while the size is not known.
    static QString sizeText(qint64 size);

private:
    AppIconView* m_icon;
    ElidedLabel* m_name;
    MetadataBadge* m_version;
    MetadataBadge* m_size;
    MetadataBadge* m_date;
    Button* m_launch;
    Button* m_reveal;
    Button* m_info;
};
