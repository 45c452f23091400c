#include "HeaderCard.h"

#include "views/flow/UninstallConfirmSheet.h"
#include "views/flow/confirm/GradientBar.h"
#include "views/widgets/Style.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallConfirm {

HeaderCard::HeaderCard(QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 20, parent) {
    setObjectName(QStringLiteral("headerCard"));
    QVBoxLayout* column = WidgetLayout::vbox(this, 0);
    column->addWidget(new GradientBar(20, this));
    auto* row = new QWidget(this);
    // The tile's widget is larger than the tile by the room its shadow needs: margins and spacing
    // count from the tile itself.
    QHBoxLayout* rowLayout = WidgetLayout::hbox(row, 18 - 8, QMargins(22 - 8, 22 - 4, 22, 22 - 12));
    m_tile = new AppIconTile(row);
    rowLayout->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* titles = new QWidget(row);
    QVBoxLayout* titleLayout = WidgetLayout::vbox(titles, 6);
    m_title = new TextLabel(QString(), Style::systemFont(26, QFont::Bold, Style::Design::rounded),
                            ColorRole::primary, titles);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    m_title->setFit(TextLabel::Fit::linesThenElideEnd, 2);
    auto* subtitle = new TextLabel(
        UninstallConfirmSheet::tr("The app bundle and all selected leftover files below will be removed."),
        Style::font(TextStyle::callout), ColorRole::secondary, titles);
    subtitle->setObjectName(QStringLiteral("headerSubtitle"));
    titleLayout->addWidget(m_title);
    titleLayout->addWidget(subtitle);
    rowLayout->addWidget(titles, 1, Qt::AlignVCenter);
    column->addWidget(row);
    m_badge = new RemovalBadge(row);
    m_tile->installEventFilter(this);
}

QString HeaderCard::title() const {
    return m_title->fullText();
}

void HeaderCard::render(const InstalledApp& app) {
    //: Confirmation sheet title; the placeholder is the application's name
    m_title->setFullText(UninstallConfirmSheet::tr("Uninstall %1?").arg(app.name));
    m_tile->setIcon(app.icon);
}

bool HeaderCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tile && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QRect tile = m_tile->tileRect().translated(m_tile->pos());
        const int edge = m_badge->width() - 4;
        // The symbol's square sits on the tile's bottom-trailing corner, moved 6 right and 6 down; the
        // red circle reaches 2 beyond it.
        m_badge->move(tile.right() + 1 - edge + 6 - 2, tile.bottom() + 1 - edge + 6 - 2);
        m_badge->raise();
    }
    return AppSurface::eventFilter(watched, event);
}

} // namespace UninstallConfirm
