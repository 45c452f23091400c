#pragma once

#include <QSize>

class QDialog;
class QWidget;

// How large a sheet is: it follows its content. It grows to the content's preferred size (for content
// with wrapping text, the height that text needs at that width) as far as the screen's available area
// allows, and only grows while it is shown, so that it does not jump back and forth as the content
// changes. Its minimum is the content's: where the content wraps, the width it is shown at with the
// height it needs there (a window cannot trade height for width), else the content's minimum size.
struct SheetGeometry {
    // current: the sheet's size now (empty before it is shown). Recomputes the content's layouts first.
    static QSize fittingSize(const QWidget& content, const QSize& current, const QSize& available);
    static QSize minimumSize(const QWidget& content, int width);
    // Applies both to a sheet that shows content, on the screen of the sheet's parent.
    static void fit(QDialog& sheet, const QWidget& content);
};
