#include "ElidedLabel.h"

#include "views/widgets/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

// Keeps the whole text apart from what is shown, and shortens it again on each resize and text
// change. isElided compares the two. A copy from a shortened label puts the whole text on the
// clipboard.
ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_mode(mode) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
    // The same text returns early only when it is non-empty, so an empty text always sets the text
    // and elides.
    if (text == m_fullText && !m_fullText.isEmpty())
        return;
    m_fullText = text;
    // The size hint depends on the whole text, so the layout must ask for it again.
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_fullText) + 1, Style::lineHeight(font())};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, Style::lineHeight(font())};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(m_fullText, m_mode, width());
    // setText is called only when the shortened text differs, which avoids needless relayouts on
    // each resize.
    if (shown != text())
        setText(shown);
}

void ElidedLabel::copySelection() const {
    // When elided, copying needs any selection and copies the whole text; otherwise it needs a
    // non-empty selected text and copies only that.
    if (isElided() ? !hasSelectedText() : selectedText().isEmpty())
        return;
    QApplication::clipboard()->setText(isElided() ? m_fullText : selectedText());
}

void ElidedLabel::keyPressEvent(QKeyEvent* event) {
    // Only an elided label takes over Copy; otherwise QLabel copies its own selection.
    if (event->matches(QKeySequence::Copy) && isElided()) {
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent* event) {
    // Without a selection the stock menu stays; with one, a single Copy action goes through
    // copySelection.
    if (!hasSelectedText()) {
        QLabel::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(tr("Copy"), this, [this] { copySelection(); });
    menu.exec(event->globalPos());
}
