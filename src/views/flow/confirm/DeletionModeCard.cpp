/*
 * Shows a symbol tile beside a title and a detail line. The constructor builds the layout with
 * empty texts, and render fills all three from a DeletionMode.
 */
#include "DeletionModeCard.h"

#include "views/widgets/Style.h"
#include "views/widgets/WidgetLayout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

namespace UninstallConfirm {

DeletionModeCard::DeletionModeCard(QWidget* parent)
    : AppSurface(AppSurfaceVariant::neutral, 16, parent) {
    setObjectName(QStringLiteral("deletionModeCard"));
    QHBoxLayout* row = WidgetLayout::hbox(this, 14, QMargins(16, 16, 16, 16));
    // The tile starts tinted orange with no symbol; render sets both.
    m_icon = new RoleSymbolTile({.size = 40,
                                 .cornerRadius = 12,
                                 .symbolPointSize = Style::pointSize(TextStyle::title3),
                                 .lightOpacity = 0.08,
                                 .darkOpacity = 0.14},
                                ColorRole::orange, this);
    m_icon->setObjectName(QStringLiteral("deletionModeIcon"));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QWidget(this);
    QVBoxLayout* textLayout = WidgetLayout::vbox(texts, 3);
    m_title = new TextLabel(QString(), Style::font(TextStyle::subheadline, QFont::DemiBold),
                            ColorRole::primary, texts);
    m_title->setObjectName(QStringLiteral("deletionModeTitle"));
    m_detail = new TextLabel(QString(), Style::font(TextStyle::caption), ColorRole::secondary, texts);
    m_detail->setObjectName(QStringLiteral("deletionModeDetail"));
    textLayout->addWidget(m_title);
    textLayout->addWidget(m_detail);
    row->addWidget(texts, 1, Qt::AlignVCenter);
}

void DeletionModeCard::render(DeletionMode mode) {
    // Only moveToTrash gets the plain trash symbol in orange; any other mode gets the slashed
    // symbol in red.
    const bool trash = mode == DeletionMode::moveToTrash;
    m_icon->setSymbol(trash ? QStringLiteral("trash") : QStringLiteral("trash.slash.fill"),
                      trash ? ColorRole::orange : ColorRole::red);
    m_title->setFullText(title(mode));
    m_detail->setFullText(detail(mode));
}

} // namespace UninstallConfirm
