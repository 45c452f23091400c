/*
 * A scroll area that takes the height its content widget needs at the current width, capped at the
 * limit given to the constructor, so short content shows in full and longer content scrolls
 * vertically. The fixed vertical size policy with height-for-width set makes layouts ask
 * heightForWidth for the height instead of stretching the area.
 */
#include "BoundedScrollArea.h"

#include <QFrame>
#include <QSizePolicy>

namespace UninstallProgress {

BoundedScrollArea::BoundedScrollArea(int maximumHeight, QWidget* parent)
    : QScrollArea(parent)
    , m_limit(maximumHeight) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The content height comes from the widget's own heightForWidth when it has one, otherwise from
// its size hint; with no widget the area asks for no height. For example, 300 pixels of content at
// a limit of 190 gives 190.
int BoundedScrollArea::heightForWidth(int width) const {
    if (!widget())
        return 0;
    const int content =
        widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
    return std::min(content, m_limit);
}

QSize BoundedScrollArea::sizeHint() const {
    if (!widget())
        return QScrollArea::sizeHint();
    // The viewport is 0 wide until it has been laid out, so the content's preferred width is used
    // to get a height.
    const int width = viewport()->width() > 0 ? viewport()->width() : widget()->sizeHint().width();
    return {widget()->sizeHint().width(), heightForWidth(width)};
}

} // namespace UninstallProgress
