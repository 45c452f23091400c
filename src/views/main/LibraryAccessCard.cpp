/*
 * Builds a warning-styled card with a lock symbol, two wrapping lines of text and a Grant Access
 * button. No action is connected to the button here; it is reachable through grantButton().
 */
#include "LibraryAccessCard.h"

#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Style.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

LibraryAccessCard::LibraryAccessCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("libraryAccessCard"));
    decorateAsCard(this, AppSurfaceVariant::warning, 14);
    QWidget* content = this;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    // The symbol and button are centred vertically, so they stay in the middle when the texts wrap
    // taller than them.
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
    // Stretch 1 gives the text column all spare width, which pushes the button to the right edge
    // and lets the texts wrap when the card is narrow.
    row->addLayout(texts, 1);
    m_grant = new Button(tr("Grant Access"), Button::Kind::prominent, Button::Size::small, content);
    m_grant->setObjectName(QStringLiteral("grantAccessButton"));
    row->addWidget(m_grant, 0, Qt::AlignVCenter);
}
