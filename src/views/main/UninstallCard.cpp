/*
 * Lays out the destructive card that offers the uninstall: a title and a wrapping explanation on
 * the left, and a prominent red trash button on the right. The card only builds the button. Its
 * owner reaches it through uninstallButton and connects the click.
 */
#include "UninstallCard.h"

#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Style.h"
#include "views/widgets/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using Style::ColorRole;
using Style::TextStyle;

UninstallCard::UninstallCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("uninstallCard"));
    decorateAsCard(this, AppSurfaceVariant::destructive, 14);
    QWidget* content = this;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 16, 16, 16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(TextLabel::wrapping(
        tr("Uninstall"), Style::font(TextStyle::subheadline, QFont::DemiBold), ColorRole::primary, content));
    texts->addWidget(TextLabel::wrapping(tr("Remove the app bundle and all selected leftover files."),
                                         Style::font(TextStyle::caption), ColorRole::secondary, content));
    // Stretch 1 gives the texts all spare width to wrap in, while the button keeps its own width.
    row->addLayout(texts, 1);
    m_uninstall = new Button(tr("Uninstall App"), Button::Kind::prominent, Button::Size::regular, content);
    m_uninstall->setSymbol(QStringLiteral("trash"));
    m_uninstall->setTint(ColorRole::red);
    m_uninstall->setObjectName(QStringLiteral("uninstallButton"));
    row->addWidget(m_uninstall, 0, Qt::AlignVCenter);
}
