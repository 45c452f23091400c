#include "AppDetailHeader.h"

#include "views/main/DetailPaneText.h"
#include "views/widgets/BusyIndicator.h"
#include "views/widgets/Button.h"
#include "views/widgets/ByteCountFormatter.h"
#include "views/widgets/Card.h"
#include "views/widgets/ElidedLabel.h"
#include "views/widgets/Style.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QGraphicsDropShadowEffect>

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

using Style::ColorRole;
using Style::TextStyle;

MetadataBadge::MetadataBadge(const QString& symbol, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(
        new SymbolLabel(symbol, Style::pointSize(TextStyle::caption2), ColorRole::secondary, this), 0,
        Qt::AlignVCenter);
    m_text = TextLabel::line({}, Style::font(TextStyle::caption), ColorRole::secondary, this);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
}

void MetadataBadge::setText(const QString& text) {
    m_text->setFullText(text);
    setAccessibleName(text);
}

QString MetadataBadge::text() const {
    return m_text->text();
}

AppIconView::AppIconView(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(64, 64);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(0.15 * 255)));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
}

void AppIconView::setIcon(const QImage& icon) {
    if (icon.cacheKey() == m_icon.cacheKey() && !m_scaled.isNull())
        return;
    m_icon = icon;
    m_scaled = QPixmap();
    update();
}

void AppIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled once per image and pixel ratio; drawing reuses it.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qRound(64 * dpr), qRound(64 * dpr));
    if (!m_icon.isNull() && (m_scaled.isNull() || m_scaled.size() != pixels)) {
        m_scaled = QPixmap::fromImage(m_icon.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
    }
    painter.setClipPath(Style::roundedRect(QRectF(rect()), 14));
    if (!m_scaled.isNull())
        painter.drawPixmap(rect(), m_scaled);
}

AppDetailHeader::AppDetailHeader(QWidget* parent)
    : QWidget(parent)
    , m_icon(new AppIconView(this)) {
    setObjectName(QStringLiteral("headerSection"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    auto* name = new ElidedLabel(Qt::ElideRight, this);
    name->setObjectName(QStringLiteral("appName"));
    name->setFont(Style::systemFont(22, QFont::Bold, Style::Design::rounded));
    Style::setForeground(name, ColorRole::primary);
    m_name = name;
    titleBlock->addWidget(m_name);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(10);
    m_version = new MetadataBadge(QStringLiteral("number"), this);
    m_version->setObjectName(QStringLiteral("versionBadge"));
    m_size = new MetadataBadge(QStringLiteral("internaldrive"), this);
    m_size->setObjectName(QStringLiteral("sizeBadge"));
    m_date = new MetadataBadge(QStringLiteral("calendar"), this);
    m_date->setObjectName(QStringLiteral("dateBadge"));
    for (MetadataBadge* badge : {m_version, m_size, m_date})
        badges->addWidget(badge, 0, Qt::AlignVCenter);
    badges->addStretch(1);
    titleBlock->addLayout(badges);
    row->addLayout(titleBlock, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto iconButton = [this, buttons](const char* objectName, const QString& symbol, const QString& help) {
        auto* button = new Button({}, Button::Kind::bordered, Button::Size::regular, this);
        button->setSymbol(symbol);
        button->setObjectName(QLatin1String(objectName));
        button->setHelp(help);
        buttons->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    m_launch = iconButton("launchButton", QStringLiteral("play.fill"), tr("Launch App"));
    m_reveal = iconButton("revealAppButton", QStringLiteral("folder"), tr("Reveal App"));
    m_info = iconButton("infoButton", QStringLiteral("info.circle"), tr("App Information"));
    row->addLayout(buttons);
}

QString AppDetailHeader::sizeText(qint64 size) {
    return size < 0 ? tr("Calculating…") : byteCountFormatter().string(size);
}

void AppDetailHeader::setApp(const InstalledApp& app) {
    m_icon->setIcon(app.icon);
    m_name->setFullText(app.name);
    m_name->setAccessibleName(app.name);
    m_version->setVisible(app.version.has_value());
    if (app.version)
        m_version->setText(QStringLiteral("v") + *app.version);
    m_size->setText(sizeText(app.size));
    m_date->setVisible(app.installedAt.has_value());
    if (app.installedAt)
        m_date->setText(DetailPaneText::abbreviatedDate(*app.installedAt));
}

AppInfoBox::AppInfoBox(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("infoSection"));
    m_card = decorateAsCard(this, AppSurfaceVariant::neutral, 12);
    QWidget* content = this;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    const QFont font = Style::font(TextStyle::callout);
    auto addRow = [&](const QString& title, const char* objectName) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        TextLabel* name = TextLabel::line(title, font, ColorRole::primary, content);
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        TextLabel* value = TextLabel::wrapping({}, font, ColorRole::secondary, content, Qt::AlignRight);
        value->setObjectName(QLatin1String(objectName));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        row->addWidget(name, 0, Qt::AlignTop);
        row->addWidget(value, 1);
        stack->addLayout(row);
        return std::pair{name, value};
    };
    m_bundleID = addRow(tr("Bundle ID"), "bundleIDValue").second;
    m_path = addRow(tr("Path"), "pathValue").second;
    std::tie(m_modifiedLabel, m_modified) = addRow(tr("Modified"), "modifiedValue");
}

void AppInfoBox::setApp(const InstalledApp& app) {
    m_bundleID->setFullText(app.bundleID);
    m_path->setFullText(app.path.toLocalFile());
    m_modifiedLabel->setVisible(app.installedAt.has_value());
    m_modified->setVisible(app.installedAt.has_value());
    if (app.installedAt)
        m_modified->setFullText(DetailPaneText::abbreviatedDateTime(*app.installedAt));
}

LibraryAccessCard::LibraryAccessCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("libraryAccessCard"));
    decorateAsCard(this, AppSurfaceVariant::warning, 14);
    QWidget* content = this;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(new SymbolLabel(QStringLiteral("lock.shield"), Style::pointSize(TextStyle::title2),
                                   ColorRole::orange, content),
                   0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(TextLabel::wrapping(tr("Library access is currently unavailable."),
                                         Style::font(TextStyle::subheadline, QFont::DemiBold),
                                         ColorRole::primary, content));
    texts->addWidget(TextLabel::wrapping(tr("Grant access to scan leftover files."),
                                         Style::font(TextStyle::caption), ColorRole::secondary, content));
    row->addLayout(texts, 1);
    m_grant = new Button(tr("Grant Access"), Button::Kind::prominent, Button::Size::small, content);
    m_grant->setObjectName(QStringLiteral("grantAccessButton"));
    row->addWidget(m_grant, 0, Qt::AlignVCenter);
}

ScanProgressCard::ScanProgressCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("scanProgressCard"));
    decorateAsCard(this, AppSurfaceVariant::neutral, 12);
    QWidget* content = this;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->addWidget(new BusyIndicator(16, content), 0, Qt::AlignVCenter);
    m_status = TextLabel::line({}, Style::font(TextStyle::caption), ColorRole::secondary, content);
    m_status->setObjectName(QStringLiteral("scanStatus"));
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_status, 1, Qt::AlignVCenter);
    m_percentage =
        TextLabel::line({}, Style::font(TextStyle::caption, std::nullopt, Style::Design::standard, true),
                        ColorRole::secondary, content);
    m_percentage->setObjectName(QStringLiteral("scanPercentage"));
    row->addWidget(m_percentage, 0, Qt::AlignVCenter);
    stack->addLayout(row);

    m_bar = new QProgressBar(content);
    m_bar->setObjectName(QStringLiteral("scanProgressBar"));
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    Style::followPalette(m_bar, [this] {
        QPalette palette = m_bar->palette();
        palette.setColor(QPalette::Highlight, Style::color(ColorRole::appAccent, this));
        m_bar->setPalette(palette);
    });
    stack->addWidget(m_bar);
}

void ScanProgressCard::setProgress(const QString& statusText, double fraction) {
    m_status->setFullText(statusText);
    m_status->setToolTip(statusText);
    m_percentage->setFullText(DetailPaneText::percentage(fraction));
    m_bar->setValue(qRound(std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0) * 1000));
    m_bar->setAccessibleName(statusText);
}
