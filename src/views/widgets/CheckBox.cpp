/*
 * Paints the stock check box, then Style's outline over the indicator rectangle that the current
 * style reports for this box.
 */
#include "CheckBox.h"

#include "views/widgets/Style.h"

#include <QPainter>
#include <QStyleOptionButton>

CheckBox::CheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent) {}

void CheckBox::paintEvent(QPaintEvent* event) {
    // The base paint comes first so that the outline lands on top of the indicator rather than
    // under it.
    QCheckBox::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    QPainter painter(this);
    Style::paintCheckBoxOutline(painter, QRectF(style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this)),
                                this);
}
