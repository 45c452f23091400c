#include "SheetGeometry.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <algorithm>

namespace {

// Layouts of widgets that were hidden while their content changed keep sizes from before; the sheet is
// sized from fresh ones.
void refreshLayouts(const QWidget& content) {
    // Unpolished widgets (a sheet not yet shown) report the sizes of the default style and fonts.
    content.ensurePolished();
    for (QLayout* layout : content.findChildren<QLayout*>())
        layout->invalidate();
    if (QLayout* layout = content.layout())
        layout->activate();
}

QSize contentMinimum(const QWidget& content) {
    return content.minimumSizeHint().expandedTo(content.minimumSize());
}

} // namespace

QSize SheetGeometry::fittingSize(const QWidget& content, const QSize& current, const QSize& available) {
    refreshLayouts(content);
    const QSize minimum = contentMinimum(content).boundedTo(available);
    const QSize maximum = content.maximumSize().boundedTo(available).expandedTo(minimum);
    const QSize hint = content.sizeHint();
    const int width = std::clamp(std::max(hint.width(), current.width()), minimum.width(), maximum.width());
    const int needed = content.hasHeightForWidth() ? content.heightForWidth(width) : hint.height();
    const int height = std::clamp(std::max({needed, current.height(), minimum.height()}), minimum.height(),
                                  maximum.height());
    return {width, height};
}

QSize SheetGeometry::minimumSize(const QWidget& content, int width) {
    const QSize minimum = contentMinimum(content);
    if (!content.hasHeightForWidth())
        return minimum;
    return {std::max(width, minimum.width()), std::max(content.heightForWidth(width), minimum.height())};
}

void SheetGeometry::fit(QDialog& sheet, const QWidget& content) {
    const QWidget* anchor = sheet.parentWidget() ? sheet.parentWidget() : &sheet;
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QSize available =
        screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize wanted = fittingSize(content, sheet.isVisible() ? sheet.size() : QSize(), available);
    sheet.setMinimumSize(minimumSize(content, wanted.width()).boundedTo(wanted));
    if (wanted == sheet.size())
        return;
    // A shown sheet grows about its centre, as it was placed, not from its top-leading corner.
    const QPoint centre = sheet.geometry().center();
    const bool shown = sheet.isVisible();
    sheet.resize(wanted);
    if (shown)
        sheet.move(sheet.pos() + centre - sheet.geometry().center());
}
