#pragma once

#include "model/InstalledApp.h"
#include "views/widgets/TextLabel.h"

#include <QWidget>

class AppSurface;
class ElidedLabel;
class QProgressBar;
class BusyIndicator;
class CardShadowEffect;
class Button;
class SymbolLabel;

// The upper sections of the detail pane. Each shows what it is given and exposes its buttons; the pane
// connects them to its callbacks.

// A symbol and a text in the secondary colour (version, size, date of the application).
class MetadataBadge : public QWidget {
public:
    MetadataBadge(const QString& symbol, QWidget* parent);
    void setText(const QString& text);
    QString text() const;

private:
    TextLabel* m_text;
};

// The application's icon, stretched to 64 x 64 points on rounded corners, with a soft shadow.
class AppIconView : public QWidget {
public:
    explicit AppIconView(QWidget* parent);
    void setIcon(const QImage& icon);
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_icon;
    QPixmap m_scaled;
    qint64 m_scaledKey = 0;
};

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

// The warning card shown while the Library cannot be read.
class LibraryAccessCard : public QWidget {
    Q_OBJECT

public:
    explicit LibraryAccessCard(QWidget* parent);
    Button* grantButton() const { return m_grant; }

private:
    Button* m_grant;
};

// Status, percentage and bar of a running leftover scan.
class ScanProgressCard : public QWidget {
public:
    explicit ScanProgressCard(QWidget* parent);
    void setProgress(const QString& statusText, double fraction);
    QString percentageText() const { return m_percentage->text(); }

private:
    TextLabel* m_status;
    TextLabel* m_percentage;
    QProgressBar* m_bar;
};
