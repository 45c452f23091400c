/*
 * Builds one row: the icon on the leading side, a title block of the name above the version, size
 * and date badges, and three bordered symbol-only buttons at the trailing end. setApp fills the
 * icon, name and badges from an InstalledApp and can be called again for each new application. The
 * buttons are only created here. The accessors hand them out for wiring elsewhere. The version and
 * date badges hide when the application lacks those values, while the size badge always shows.
 */
#include "AppDetailHeader.h"

#include "views/main/AppIconView.h"
#include "views/main/DetailPaneText.h"
#include "views/main/MetadataBadge.h"
#include "views/widgets/Accessibility.h"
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
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

using Style::ColorRole;
using Style::TextStyle;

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
    // At the leading edge of the window, over the badges, whichever way the name itself reads: a label
    // would put a right-to-left name at its far edge.
    name->setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignAbsolute |
                       Qt::AlignVCenter);
    // The name is an ElidedLabel made with ElideRight, so setFullText cuts off a long name at its
    // end instead of widening the row.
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
    // The stretch keeps the badges packed together at the leading edge instead of spread across
    // the block.
    badges->addStretch(1);
    titleBlock->addLayout(badges);
    // Stretch factor 1 gives the title block all the spare width, so the buttons keep their own
    // size at the trailing end.
    row->addLayout(titleBlock, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Each button has no title, only a symbol and help text. It is appended to the buttons row in
    // call order, which makes that order launch, reveal, information.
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
    // The information button starts reported as collapsed. AppDetailView::setInfoExpanded updates
    // it each time the box is toggled.
    Accessibility::setExpanded(m_info, false);
    row->addLayout(buttons);
}

QString AppDetailHeader::sizeText(qint64 size) {
    // A negative size means not yet measured, so -1 gives "Calculating…" while 2048 goes to the
    // byte count formatter.
    return size < 0 ? tr("Calculating…") : byteCountFormatter().string(size);
}

void AppDetailHeader::setApp(const InstalledApp& app) {
    m_icon->setIcon(app.icon);
    m_name->setFullText(app.name);
    m_name->setAccessibleName(app.name);
    m_version->setVisible(app.version.has_value());
    // The text is set only when a version exists, so "2.1" becomes "v2.1". Without one, the badge
    // is hidden instead.
    if (app.version)
        m_version->setText(QStringLiteral("v") + *app.version);
    // The size badge has no visibility switch and always shows, either a size or "Calculating…".
    m_size->setText(sizeText(app.size));
    m_date->setVisible(app.installedAt.has_value());
    if (app.installedAt)
        m_date->setText(DetailPaneText::abbreviatedDate(*app.installedAt));
}
