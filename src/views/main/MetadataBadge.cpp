/*
 * Lays out a small secondary-colour symbol and one line of caption text side by side, with no
 * margins. setText replaces the text and keeps the accessible name equal to it, so the whole badge
 * is announced by its text.
 */
#include "MetadataBadge.h"

#include "views/widgets/Style.h"
#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QHBoxLayout>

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
