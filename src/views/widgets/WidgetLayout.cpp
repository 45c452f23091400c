/*
 * Builds the small pieces views are made of: a row holding a symbol and a one-line text, spaced
 * box layouts, a mask that trims a child to its parent's rounded outline, a progress setter that
 * holds back the bar's repaint, and a first-focus helper that walks the Tab chain. The functions
 * share no state. The row builder lays out its two labels with hbox, the only place one helper
 * here calls another.
 */
#include "WidgetLayout.h"

#include "views/widgets/SymbolLabel.h"
#include "views/widgets/TextLabel.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QProgressBar>
#include <QRegion>
#include <QVBoxLayout>

namespace WidgetLayout {

QWidget* symbolWithText(const QString& symbol, const QString& text, const QFont& font, Style::ColorRole role,
                        QWidget* parent, TextLabel** textOut) {
    auto* row = new QWidget(parent);
    QHBoxLayout* layout = hbox(row, 6);
    auto* icon = new SymbolLabel(symbol, Style::pixelSize(font), role, row);
    auto* label = new TextLabel(text, font, role, row);
    // The text stays on one line beside the symbol. Its stretch factor of 1 against the icon's 0
    // gives any spare width to the text.
    label->setWordWrap(false);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    if (textOut)
        *textOut = label;
    return row;
}

void clipToParentShape(QWidget* widget, qreal radius) {
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return;
    // The parent's rect is moved into the widget's own coordinates. For a widget at (10, 4) in a
    // 200×100 parent that is (-10, -4, 200, 100), so the mask covers exactly the part of the
    // widget that lies over the card.
    const QPainterPath shape =
        Style::roundedRect(QRectF(parent->rect()).translated(-QPointF(widget->pos())), radius);
    widget->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void setProgressValue(QProgressBar* bar, int value) {
    // The earlier state is put back rather than forced on, so a bar whose caller had already
    // frozen updates stays frozen.
    const bool updates = bar->updatesEnabled();
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(updates);
}

QHBoxLayout* hbox(QWidget* owner, int spacing, const QMargins& margins) {
    auto* layout = new QHBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

QVBoxLayout* vbox(QWidget* owner, int spacing, const QMargins& margins) {
    auto* layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

} // namespace WidgetLayout

bool WidgetLayout::focusFirstControl(QWidget* within) {
    const QWidget* current = within->window()->focusWidget();
    // Focus that already sits on a visible widget inside `within` is left where it is, and nothing
    // is moved.
    if (current && current != within && within->isAncestorOf(current) && current->isVisible())
        return false;
    // The focus chain runs through the whole window and loops back, so the walk starts after
    // `within`, stops on returning to it or on a null link, and skips widgets that lie outside it.
    for (QWidget* next = within->nextInFocusChain(); next && next != within;
         next = next->nextInFocusChain()) {
        if (!within->isAncestorOf(next))
            continue;
        // A scrolling area or a line of text is a stop for reading, not a control to open on.
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(within) && next->isEnabled() &&
            !qobject_cast<QAbstractScrollArea*>(next) && !qobject_cast<QLabel*>(next)) {
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}
